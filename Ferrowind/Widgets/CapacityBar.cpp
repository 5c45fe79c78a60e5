/*
 * Draws a capacity bar as two capsules, a faint track over the whole frame and the tinted fill on
 * top. The painter's state is saved and restored, so callers get it back unchanged.
 */
#include "Ferrowind/Widgets/CapacityBar.hpp"

#include <cmath>

#include <QGuiApplication>
#include <QPainter>

#include "Ferrowind/Widgets/Theme.hpp"

namespace ferrowind {

double CapacityBar::fillWidth(double fraction, double width) {
    const double filled = fraction * width;
    // NaN needs its own test because `NaN < 0` is false; 0 / 0 for a disk of size zero would give
    // it.
    if (std::isnan(filled) || filled < 0) return 0;
    return filled;
}

void CapacityBar::paint(QPainter& painter, const QRectF& frame, double fraction, const QColor& tint,
                        const Theme& theme) {
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    QColor track = theme.primary();
    track.setAlphaF(0.10);
    const double radius = frame.height() / 2;
    painter.setBrush(track);
    painter.drawRoundedRect(frame, radius, radius);
    const double filled = fillWidth(fraction, frame.width());
    if (filled > 0) {
        painter.setBrush(tint);
        QRectF fill = frame;
        fill.setWidth(filled);
        // Right to left, a quarter of a bar 100 wide covers 75 to 100.
        if (QGuiApplication::layoutDirection() == Qt::RightToLeft) fill.moveRight(frame.right());
        painter.drawRoundedRect(fill, radius, radius);
    }
    painter.restore();
}

}  // namespace ferrowind
