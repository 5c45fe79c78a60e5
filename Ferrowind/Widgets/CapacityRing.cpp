/*
 * Draws a capacity ring as a faint full circle with an arc for the used share over it, and leaves
 * the painter's state as it was.
 */
#include "Ferrowind/Widgets/CapacityRing.hpp"

#include <cmath>

#include <QPainter>

#include "Ferrowind/Widgets/Theme.hpp"

namespace ferrowind {

double CapacityRing::share(double fraction) {
    if (std::isnan(fraction) || fraction < 0) return 0;
    return std::min(fraction, 1.0);
}

void CapacityRing::paint(QPainter& painter, const QRectF& frame, double fraction, const Theme& theme) {
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    // The pen is centred on the outline, so half its 2.5 width, 1.25, must fit inside the frame.
    const QRectF ring = frame.adjusted(1.5, 1.5, -1.5, -1.5);
    QColor track = theme.primary();
    track.setAlphaF(0.12);
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(track, 2.5));
    painter.drawEllipse(ring);
    const double s = share(fraction);
    if (s > 0) {
        painter.setPen(QPen(theme.secondary(), 2.5, Qt::SolidLine, Qt::RoundCap));
        // Qt counts sixteenths of a degree, counter-clockwise from three o'clock.
        painter.drawArc(ring, 90 * 16, -static_cast<int>(std::lround(s * 360 * 16)));
    }
    painter.restore();
}

}  // namespace ferrowind
