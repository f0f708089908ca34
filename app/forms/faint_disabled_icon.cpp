// SPDX-License-Identifier: MIT
#include "faint_disabled_icon.h"

#include <QImage>
#include <QPixmap>
#include <QWidget>

namespace kestrel {

// Rebuilds an icon at sizes from 16 to 48 pixels, keeping its normal and active pictures and
// deriving the disabled one from the normal pixels. StandardIcon passes the widget style's picture
// through the same steps. A size for which the icon gives no picture is skipped.
QIcon WithFaintDisabledLook(const QIcon &icon) {
    QIcon result;
    for (const int side : {16, 22, 24, 32, 48}) {
        const QPixmap normal = icon.pixmap(QSize(side, side));
        if (normal.isNull()) continue;
        QImage faint = normal.toImage().convertToFormat(QImage::Format_ARGB32);
        for (int y = 0; y < faint.height(); ++y) {
            auto *line = reinterpret_cast<QRgb *>(faint.scanLine(y));
            for (int x = 0; x < faint.width(); ++x) {
                // A light grey at a third of the opacity: still recognisable, plainly inactive.
                const int grey = 170 + qGray(line[x]) * 70 / 255;
                // Black becomes grey 170 and white 240; an opaque alpha of 255 falls to 85, and a
                // transparent pixel stays transparent.
                line[x] = qRgba(grey, grey, grey, qAlpha(line[x]) / 3);
            }
        }
        result.addPixmap(normal, QIcon::Normal);
        result.addPixmap(icon.pixmap(QSize(side, side), QIcon::Active), QIcon::Active);
        result.addPixmap(QPixmap::fromImage(faint), QIcon::Disabled);
    }
    return result;
}

QIcon StandardIcon(const QWidget *widget, QStyle::StandardPixmap picture) {
    return WithFaintDisabledLook(widget->style()->standardIcon(picture));
}

} // namespace kestrel
