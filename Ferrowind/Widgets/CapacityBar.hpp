#pragma once
#include <QColor>
#include <QRectF>

class QPainter;

namespace ferrowind {

class Theme;

/// A thin capsule that fills from the leading edge with the used share of a disk, in the caller's tint.
struct CapacityBar {
    /// The filled width: `fraction` × `width`, 0 when that is negative or not a number.
    static double fillWidth(double fraction, double width);
    static void paint(QPainter& painter, const QRectF& frame, double fraction, const QColor& tint, const Theme& theme);
};

}  // namespace ferrowind
