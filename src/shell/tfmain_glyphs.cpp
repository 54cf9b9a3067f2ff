/*
 * Paints the main window's button icons with QPainter at run time instead of loading image files.
 * glyphIcon makes a transparent square pixmap at pixel ratios 1 and 2, turns on antialiasing and
 * hands the painter to drawGlyph. drawGlyph picks one draw function for each Glyph value. Each
 * function paints in the same logical 16 by 16 coordinates, so one drawing serves both pixmaps.
 */
#include "shell/tfmain_glyphs.h"

#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QPolygonF>

namespace klusvel {

namespace {

// Logical side of every glyph in device-independent pixels; all coordinates below lie between 0
// and 16.
constexpr int kSize = 16;

void drawExit(QPainter &p)
{
    // An open door with an arrow leaving it.
    p.setPen(QPen(QColor(90, 60, 30), 1.2));
    p.setBrush(QColor(200, 160, 110));
    // The .5 offsets put 1-pixel outlines on pixel centres, so with antialiasing they stay one
    // pixel wide instead of blurring over two.
    p.drawRect(QRectF(2.5, 1.5, 7, 13));
    p.setPen(QPen(QColor(180, 20, 20), 2.0, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(QPointF(6, 8), QPointF(14, 8));
    p.drawLine(QPointF(11, 5), QPointF(14, 8));
    p.drawLine(QPointF(11, 11), QPointF(14, 8));
}

void drawTrash(QPainter &p)
{
    p.setPen(QPen(QColor(60, 60, 60), 1.0));
    p.setBrush(QColor(170, 170, 170));
    QPolygonF bin{{QPointF(3.5, 4.5), QPointF(12.5, 4.5), QPointF(11.5, 14.5), QPointF(4.5, 14.5)}};
    p.drawPolygon(bin);
    p.drawRect(QRectF(2.5, 2.5, 11, 2));
    p.drawRect(QRectF(6.5, 1, 3, 1.5));
    p.drawLine(QPointF(6.5, 6.5), QPointF(6.5, 12.5));
    p.drawLine(QPointF(9.5, 6.5), QPointF(9.5, 12.5));
}

void drawReset(QPainter &p)
{
    // A circular arrow.
    p.setPen(QPen(QColor(30, 90, 170), 2.0, Qt::SolidLine, Qt::RoundCap));
    p.setBrush(Qt::NoBrush);
    // Angles are in sixteenths of a degree: the arc starts at 60° and sweeps 280°, leaving an 80°
    // gap at the top right where the triangle below sits as the arrowhead.
    p.drawArc(QRectF(3, 3, 10, 10), 60 * 16, 280 * 16);
    // The arrowhead is filled only, so the pen is switched off.
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(30, 90, 170));
    p.drawPolygon(QPolygonF{{QPointF(9, 0.5), QPointF(13.5, 3.5), QPointF(9, 6.5)}});
}

void drawFilter(QPainter &p)
{
    // A funnel.
    p.setPen(QPen(QColor(40, 40, 40), 1.0));
    p.setBrush(QColor(240, 200, 60));
    p.drawPolygon(QPolygonF{{QPointF(1.5, 2.5), QPointF(14.5, 2.5), QPointF(9.5, 8.5), QPointF(9.5, 14.5),
                             QPointF(6.5, 12.5), QPointF(6.5, 8.5)}});
}

void drawArrow(QPainter &p, bool down)
{
    const QColor colour = down ? QColor(20, 130, 40) : QColor(30, 90, 170);
    p.setPen(Qt::NoPen);
    p.setBrush(colour);
    // Down puts the shaft above a triangle pointing to y 13; up mirrors it, with the triangle
    // pointing to y 2.
    if (down) {
        p.drawRect(QRectF(6, 1, 4, 7));
        p.drawPolygon(QPolygonF{{QPointF(2, 7), QPointF(14, 7), QPointF(8, 13)}});
    } else {
        p.drawRect(QRectF(6, 7, 4, 7));
        p.drawPolygon(QPolygonF{{QPointF(2, 8), QPointF(14, 8), QPointF(8, 2)}});
    }
    p.setBrush(QColor(80, 80, 80));
    // The bar is the edge the arrow points at: the bottom for download, the top for upload.
    p.drawRect(QRectF(2, down ? 14 : 0.5, 12, 1.5));
}

void drawSelectAll(QPainter &p)
{
    p.setPen(QPen(QColor(60, 60, 60), 1.0));
    p.setBrush(Qt::white);
    for (int i = 0; i < 3; ++i)
        p.drawRect(QRectF(1.5, 1.5 + i * 5, 4, 3));
    p.setPen(QPen(QColor(20, 130, 40), 1.6));
    for (int i = 0; i < 3; ++i)
        p.drawLine(QPointF(7, 3 + i * 5), QPointF(14, 3 + i * 5));
}

void drawMail(QPainter &p)
{
    p.setPen(QPen(QColor(60, 60, 60), 1.0));
    p.setBrush(QColor(250, 240, 200));
    p.drawRect(QRectF(1.5, 3.5, 13, 9));
    // The flap is an open polyline from both top corners to the middle, so it draws no fill.
    p.drawPolyline(QPolygonF{{QPointF(1.5, 3.5), QPointF(8, 9), QPointF(14.5, 3.5)}});
}

void drawDelete(QPainter &p)
{
    p.setPen(QPen(QColor(190, 20, 20), 2.4, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(QPointF(3.5, 3.5), QPointF(12.5, 12.5));
    p.drawLine(QPointF(12.5, 3.5), QPointF(3.5, 12.5));
}

void drawGlyph(QPainter &p, Glyph glyph)
{
    switch (glyph) {
    case Glyph::Exit:
        drawExit(p);
        break;
    case Glyph::Trash:
        drawTrash(p);
        break;
    case Glyph::Reset:
        drawReset(p);
        break;
    case Glyph::Filter:
        drawFilter(p);
        break;
    case Glyph::Download:
        drawArrow(p, true);
        break;
    case Glyph::Upload:
        drawArrow(p, false);
        break;
    case Glyph::SelectAll:
        drawSelectAll(p);
        break;
    case Glyph::Mail:
        drawMail(p);
        break;
    case Glyph::Delete:
        drawDelete(p);
        break;
    }
}

} // namespace

QIcon glyphIcon(Glyph glyph)
{
    // Drawn at the normal size and at twice it, so a HiDPI screen shows a sharp glyph.
    QIcon icon;
    for (const int ratio : {1, 2}) {
        QPixmap pixmap(kSize * ratio, kSize * ratio);
        // The ratio makes the 32-pixel pixmap take the 16 logical units, so drawGlyph's
        // coordinates fill it at double detail.
        pixmap.setDevicePixelRatio(ratio);
        // A new QPixmap's content is undefined; without this fill, stray pixels would show around
        // the glyph.
        pixmap.fill(Qt::transparent);
        QPainter p(&pixmap);
        p.setRenderHint(QPainter::Antialiasing);
        drawGlyph(p, glyph);
        // The painter must be ended before the pixmap is added; QIcon later chooses the pixmap
        // that fits the screen's ratio.
        p.end();
        icon.addPixmap(pixmap);
    }
    return icon;
}

} // namespace klusvel
