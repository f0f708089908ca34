// SPDX-License-Identifier: MIT
#include "app_icon.h"

#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <functional>

namespace kestrel {

// An icon drawn at several sizes from one drawing made on a square of `design` units.
static QIcon Painted(std::initializer_list<int> sizes, double design,
                     const std::function<void(QPainter &)> &draw) {
    QIcon icon;
    for (int size : sizes) {
        QPixmap pixmap(size, size);
        pixmap.fill(Qt::transparent);
        QPainter painter(&pixmap);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.scale(size / design, size / design);
        draw(painter);
        painter.end();
        icon.addPixmap(pixmap);
    }
    return icon;
}

QIcon WaveIcon() {
    return Painted({16, 24, 32, 48}, 32, [](QPainter &painter) {
        QPainterPath wave;
        wave.moveTo(2, 16);
        // A few half-waves whose height swells and fades, as a sound does.
        double x = 2;
        double sign = 1;
        for (double height : {3, 7, 11, 12, 9, 5, 2}) {
            wave.cubicTo(x + 1, 16 - sign * height, x + 3, 16 - sign * height, x + 4, 16);
            x += 4;
            sign = -sign;
        }
        painter.setPen(QPen(QColor(29, 119, 87), 2.2, Qt::SolidLine, Qt::RoundCap));
        painter.drawPath(wave);
        painter.setPen(QPen(QColor(40, 90, 170), 1.4));
        painter.drawLine(QPointF(2, 16), QPointF(30, 16));
    });
}

QIcon ProgramIcon() {
    return Painted({16, 24, 32, 48, 64, 128}, 64, [](QPainter &painter) {
        // A dark green tile (the colour of the tag editor's name box) with a white pair of notes.
        painter.setPen(Qt::NoPen);
        painter.setBrush(QColor(29, 119, 87));
        painter.drawRoundedRect(QRectF(2, 2, 60, 60), 12, 12);
        painter.setBrush(Qt::white);
        painter.drawEllipse(QRectF(14, 38, 14, 11));
        painter.drawEllipse(QRectF(36, 34, 14, 11));
        painter.drawRect(QRectF(25, 14, 3, 30));
        painter.drawRect(QRectF(47, 10, 3, 30));
        QPainterPath beam;
        beam.moveTo(25, 14);
        beam.lineTo(50, 10);
        beam.lineTo(50, 17);
        beam.lineTo(25, 21);
        beam.closeSubpath();
        painter.drawPath(beam);
    });
}

} // namespace kestrel
