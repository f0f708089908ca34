#include "app_icon.h"

#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

namespace kestrel {

static QPixmap DrawIcon(int size) {
    QPixmap pixmap(size, size);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.scale(size / 64.0, size / 64.0);
    // A dark green tile (the colour of the tag editor's name box) with a white note on a sound wave.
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
    return pixmap;
}

static QPixmap DrawWave(int size) {
    QPixmap pixmap(size, size);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.scale(size / 32.0, size / 32.0);
    QPainterPath wave;
    wave.moveTo(2, 16);
    // A few periods whose height swells and fades, as a sound does.
    const double heights[] = {3, 7, 11, 12, 9, 5, 2};
    double x = 2;
    double sign = 1;
    for (double height : heights) {
        wave.cubicTo(x + 1, 16 - sign * height, x + 3, 16 - sign * height, x + 4, 16);
        x += 4;
        sign = -sign;
    }
    painter.setPen(QPen(QColor(29, 119, 87), 2.2, Qt::SolidLine, Qt::RoundCap));
    painter.drawPath(wave);
    painter.setPen(QPen(QColor(40, 90, 170), 1.4));
    painter.drawLine(QPointF(2, 16), QPointF(30, 16));
    return pixmap;
}

QIcon WaveIcon() {
    QIcon icon;
    for (int size : {16, 24, 32, 48})
        icon.addPixmap(DrawWave(size));
    return icon;
}

QIcon ProgramIcon() {
    QIcon icon;
    for (int size : {16, 24, 32, 48, 64, 128})
        icon.addPixmap(DrawIcon(size));
    return icon;
}

} // namespace kestrel
