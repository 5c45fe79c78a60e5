#pragma once
#include <QColor>
#include <QRectF>
#include <QString>

class QPainter;

namespace ferrowind {

/// The number the application gives a mounted disk, drawn in a thin circle.
struct DiskNumberBadge {
    /// Draws the badge centred in a square of `size` pixels at `centre`.
    static void paint(QPainter& painter, QPointF centre, double size, int number, const QColor& color);
    /// "Disk 3", whatever the drawing.
    static QString accessibleName(int number);
};

}  // namespace ferrowind
