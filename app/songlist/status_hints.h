// SPDX-License-Identifier: MIT
// The main window's hints: each control carries "short|long" text, of which the status line shows
// the long part while the mouse is over the control, and the icon buttons show it as their tooltip.
#pragma once

#include <QString>

namespace kestrel {

// The long part of a hint: the text after the bar, or the whole text when it has none.
QString LongHint(const QString &hint);

// The tooltip made of a hint: its long part without the blanks around it and without the full
// stop that ends a status line's sentence.
QString ToolTipOfHint(const QString &hint);

// What the status line shows over no control with a hint.
QString IdleStatusText();

} // namespace kestrel
