#include "app_icon.h"

#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

namespace kestrel {

static QPixmap DrawIcon(int size)
{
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

QIcon ProgramIcon()
{
    QIcon icon;
    for (int size : {16, 24, 32, 48, 64, 128})
        icon.addPixmap(DrawIcon(size));
    return icon;
}

} // namespace kestrel
