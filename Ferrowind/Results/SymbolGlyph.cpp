/*
 * Draws the glyphs as vector shapes with QPainter, in place or as icons. paintSymbol moves and
 * scales the painter so that a 16-unit square sits in the middle of the target rectangle, then
 * drawOn16 strokes and fills the shape in those units. symbolIcon runs the same path over a set of
 * transparent pixmaps, so an icon and a directly painted glyph have the same shape.
 */
#include "Ferrowind/Results/SymbolGlyph.hpp"

#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

namespace ferrowind {

namespace {

// Every glyph is drawn on a 16 × 16 grid and scaled to its rectangle.
void drawOn16(QPainter& p, SymbolGlyph symbol, const QColor& tint) {
    // The width is in grid units and scales with the glyph: at 24 pixels the factor is 1.5 and the
    // line is 2.1 pixels wide.
    QPen pen(tint, 1.4, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    p.setPen(pen);
    p.setBrush(Qt::NoBrush);
    switch (symbol) {
    case SymbolGlyph::warning: {
        QPainterPath triangle;
        triangle.moveTo(8, 1.8);
        triangle.lineTo(14.8, 14);
        triangle.lineTo(1.2, 14);
        triangle.closeSubpath();
        p.drawPath(triangle);
        p.drawLine(QPointF(8, 6), QPointF(8, 9.6));
        p.setBrush(tint);
        // The dot is filled without a pen; with one, half the line width would be added to its
        // radius, 0.7 on top of 0.9.
        p.setPen(Qt::NoPen);
        p.drawEllipse(QPointF(8, 11.8), 0.9, 0.9);
        break;
    }
    case SymbolGlyph::folderQuestion: {
        QPainterPath folder;
        folder.moveTo(1.5, 3.5);
        folder.lineTo(6, 3.5);
        folder.lineTo(7.5, 5);
        folder.lineTo(14.5, 5);
        folder.lineTo(14.5, 13.5);
        folder.lineTo(1.5, 13.5);
        folder.closeSubpath();
        p.drawPath(folder);
        QPainterPath mark;
        mark.moveTo(6.6, 8);
        mark.cubicTo(6.6, 6.4, 9.6, 6.4, 9.6, 8);
        mark.cubicTo(9.6, 9.2, 8, 9.2, 8, 10.4);
        p.drawPath(mark);
        p.setBrush(tint);
        p.setPen(Qt::NoPen);
        p.drawEllipse(QPointF(8, 12), 0.7, 0.7);
        break;
    }
    case SymbolGlyph::appDashed:
        pen.setStyle(Qt::DashLine);
        // Qt measures dashes in pen widths, so 1.6 is 2.24 grid units here, and the round caps
        // lengthen each dash by half a width at both ends.
        pen.setDashPattern({1.6, 1.6});
        p.setPen(pen);
        p.drawRoundedRect(QRectF(2, 2, 12, 12), 3, 3);
        break;
    case SymbolGlyph::handRaised: {
        QPainterPath hand;
        hand.moveTo(4.5, 9);
        hand.lineTo(4.5, 4.5);
        hand.moveTo(6.8, 8);
        hand.lineTo(6.8, 2.5);
        hand.moveTo(9.2, 8);
        hand.lineTo(9.2, 3);
        hand.moveTo(11.5, 8.5);
        hand.lineTo(11.5, 4.5);
        // Back to the foot of the first finger: the curve runs from there to the foot of the last
        // one and closes the palm.
        hand.moveTo(4.5, 9);
        hand.cubicTo(4.5, 14.5, 11.5, 15.5, 11.5, 8.5);
        p.drawPath(hand);
        break;
    }
    case SymbolGlyph::lock:
        p.drawRoundedRect(QRectF(3, 7, 10, 7.5), 1.5, 1.5);
        // Qt counts arc angles in sixteenths of a degree, anticlockwise from three o'clock, so 0
        // to 180 * 16 is the upper half of the ellipse.
        p.drawArc(QRectF(5, 2.2, 6, 8), 0, 180 * 16);
        break;
    case SymbolGlyph::personKey:
        p.drawEllipse(QPointF(6, 4.8), 2.4, 2.4);
        p.drawArc(QRectF(1.6, 8.6, 8.8, 8), 0, 180 * 16);
        p.drawEllipse(QPointF(12, 8.5), 1.6, 1.6);
        p.drawLine(QPointF(12, 10.1), QPointF(12, 14.5));
        p.drawLine(QPointF(12, 13), QPointF(13.5, 13));
        break;
    case SymbolGlyph::externalDrive:
        p.drawRoundedRect(QRectF(1.5, 5, 13, 7), 1.8, 1.8);
        p.setBrush(tint);
        p.setPen(Qt::NoPen);
        p.drawEllipse(QPointF(11.8, 8.5), 0.9, 0.9);
        break;
    case SymbolGlyph::hourglass: {
        QPainterPath glass;
        glass.moveTo(4, 2);
        glass.lineTo(12, 2);
        glass.lineTo(8, 8);
        glass.lineTo(12, 14);
        glass.lineTo(4, 14);
        glass.lineTo(8, 8);
        glass.closeSubpath();
        p.drawPath(glass);
        break;
    }
    case SymbolGlyph::containsSelection:
        p.drawEllipse(QPointF(8, 8), 6, 6);
        p.setBrush(tint);
        p.setPen(Qt::NoPen);
        p.drawEllipse(QPointF(8, 8), 2.4, 2.4);
        break;
    case SymbolGlyph::reveal: {
        p.setBrush(tint);
        p.setPen(Qt::NoPen);
        p.drawEllipse(QPointF(8, 8), 7, 7);
        // The lens is drawn in white over the tinted disc, so the disc has to come first.
        QPen cut(Qt::white, 1.5, Qt::SolidLine, Qt::RoundCap);
        p.setPen(cut);
        p.setBrush(Qt::NoBrush);
        p.drawEllipse(QPointF(7.2, 7.2), 2.6, 2.6);
        p.drawLine(QPointF(9.1, 9.1), QPointF(11.2, 11.2));
        break;
    }
    case SymbolGlyph::checkmark:
        pen.setWidthF(1.8);
        p.setPen(pen);
        p.drawPolyline(QPolygonF({QPointF(3, 8.5), QPointF(6.5, 12), QPointF(13, 4)}));
        break;
    case SymbolGlyph::copy:
        p.drawRoundedRect(QRectF(5.5, 5.5, 8, 9), 1.5, 1.5);
        p.drawPolyline(QPolygonF({QPointF(3, 11), QPointF(2.5, 11), QPointF(2.5, 1.8), QPointF(10, 1.8),
                                  QPointF(10, 3)}));
        break;
    }
}

}  // namespace

void paintSymbol(QPainter& painter, SymbolGlyph symbol, const QRectF& rect, const QColor& tint) {
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    const qreal side = std::min(rect.width(), rect.height());
    // Centres the square: a 30 × 20 rectangle gives a side of 20 and an offset of 5 from the left.
    // The move comes before the scaling so that it is measured in the caller's units.
    painter.translate(rect.center().x() - side / 2, rect.center().y() - side / 2);
    painter.scale(side / 16.0, side / 16.0);
    drawOn16(painter, symbol, tint);
    painter.restore();
}

QIcon symbolIcon(SymbolGlyph symbol, const QColor& tint) {
    QIcon icon;
    for (const int size : {12, 16, 18, 22, 24, 32, 48, 64}) {
        QPixmap pixmap(size, size);
        pixmap.fill(Qt::transparent);
        QPainter painter(&pixmap);
        paintSymbol(painter, symbol, QRectF(0, 0, size, size), tint);
        // Painting has to end before the pixmap is handed to the icon.
        painter.end();
        icon.addPixmap(pixmap);
    }
    return icon;
}

}  // namespace ferrowind
