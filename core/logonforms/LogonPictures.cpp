/*
 * Paints the emblem at run time, with its sizes derived from the side asked for.
 */
#include "core/logonforms/LogonPictures.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

QPixmap LogonEmblem(int side)
{
    QPixmap pm(side, side);
    // A new pixmap has undefined content, so it is cleared before painting.
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF r(2, 2, side - 4, side - 4);
    QLinearGradient g(r.topLeft(), r.bottomRight());
    g.setColorAt(0, QColor(0x5b, 0x8c, 0xcf));
    g.setColorAt(1, QColor(0x2f, 0x55, 0x8a));
    QPainterPath path;
    // For a side of 120 the corner radius is 20 and the letter 60 pixels high.
    path.addRoundedRect(r, side / 6.0, side / 6.0);
    p.fillPath(path, g);
    QFont f;
    f.setBold(true);
    f.setPixelSize(side / 2);
    p.setFont(f);
    p.setPen(Qt::white);
    p.drawText(r, Qt::AlignCenter, QStringLiteral("T"));
    return pm;
}
