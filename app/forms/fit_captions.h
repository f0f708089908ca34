// SPDX-License-Identifier: MIT
// Captions of a window laid out at fixed places (the tag editor keeps its own geometry) that are
// longer in a translation than the space its form gives them.
#pragma once

class QWidget;

namespace kestrel {

// A label too narrow for its text grows to the right into its field (the buddy beside it gives up
// that much of its width); a button too narrow for its caption draws it in a smaller font, down to
// 9 pixels. Whatever fits is left exactly as it was.
void FitFixedCaptions(QWidget *window);

} // namespace kestrel
