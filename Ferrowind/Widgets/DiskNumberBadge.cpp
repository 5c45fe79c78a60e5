/*
 * Draws a number and a ring around it straight onto a caller's painter, whose state is the same
 * again afterwards.
 */
#include "Ferrowind/Widgets/DiskNumberBadge.hpp"

#include <algorithm>
#include <cmath>

#include <QPainter>

#include "Ferrowind/Platform/LocalizedText.hpp"
#include "Ferrowind/Widgets/Theme.hpp"

namespace ferrowind {

void DiskNumberBadge::paint(QPainter& painter, QPointF centre, double size, int number, const QColor& color) {
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF frame(centre.x() - size / 2, centre.y() - size / 2, size, size);
    QFont font = Theme::font(Theme::TextStyle::body, Theme::Weight::semibold);
    // A size of 20 gives 11 pixels; at least 1, as Qt refuses a pixel size of 0.
    font.setPixelSize(std::max(1, static_cast<int>(std::lround(size * 0.55))));
    painter.setFont(font);
    painter.setPen(color);
    painter.drawText(frame, Qt::AlignCenter, QString::fromStdString(groupedNumber(number)));
    painter.setPen(QPen(color, 1));
    painter.setBrush(Qt::NoBrush);
    // The pen reaches half a pixel to either side of the ellipse, so this inset keeps the ring
    // inside the frame.
    painter.drawEllipse(frame.adjusted(0.5, 0.5, -0.5, -0.5));
    painter.restore();
}

QString DiskNumberBadge::accessibleName(int number) {
    return QString::fromStdString(localized("Disk %1", {std::to_string(number)}));
}

}  // namespace ferrowind
