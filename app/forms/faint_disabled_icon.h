// SPDX-License-Identifier: MIT
// Icons whose disabled picture is clearly fainter than the style's own: the themes' generated
// disabled pictures of the coloured arrows and of the trash can differ from the enabled ones by
// little more than a shade of grey.
#pragma once

#include <QIcon>
#include <QStyle>

class QWidget;

namespace kestrel {

QIcon WithFaintDisabledLook(const QIcon &icon);

// The style's picture, with the faint disabled look.
QIcon StandardIcon(const QWidget *widget, QStyle::StandardPixmap picture);

} // namespace kestrel
