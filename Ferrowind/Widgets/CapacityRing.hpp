#pragma once
#include <QRectF>

class QPainter;

namespace ferrowind {

class Theme;

/// A ring that fills clockwise from twelve o'clock with the used share of a disk; one colour, no thresholds.
struct CapacityRing {
    /// The share drawn: below 0 or not a number is 0, above 1 is 1.
    static double share(double fraction);
    static void paint(QPainter& painter, const QRectF& frame, double fraction, const Theme& theme);
};

}  // namespace ferrowind
