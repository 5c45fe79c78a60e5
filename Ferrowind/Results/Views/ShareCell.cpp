/*
 * Draws a percentage at the right end of a cell with a small segmented bar to its left, and
 * chooses the bar's segments. The painting takes the widths from barParts() and looks up their
 * colours by the index kept in each part. The width hint adds up the same three measures that the
 * painting lays out, so the two must change together.
 */
#include "Ferrowind/Results/Views/ShareCell.hpp"

#include <algorithm>

#include <QFontMetrics>
#include <QPainter>
#include <QPainterPath>
#include <QPalette>

#include "Ferrowind/Widgets/ItemStyle.hpp"
#include "SablemereCore/Platform/Saturating.hpp"

namespace ferrowind {

// Bytes of 60, 25, 10 and 5 total 100: the first three are kept, the last is under a tenth. They
// share 30 - 2 = 28 points by their own total of 95, giving about 17.7, 7.4 and 2.9.
std::vector<ShareCell::BarPart> ShareCell::barParts(std::span<const PaintPart> composition) {
    std::int64_t total = 0;
    for (const auto& part : composition) total = sablemere::saturatingAdd(total, part.bytes);
    if (composition.empty() || total < 1) return {};

    std::size_t largest = 0;
    for (std::size_t i = 1; i < composition.size(); ++i) {
        if (composition[i].bytes > composition[largest].bytes) largest = i;
    }
    std::vector<std::size_t> kept{largest};
    for (std::size_t i = 0; i < composition.size(); ++i) {
        if (i != largest && static_cast<double>(composition[i].bytes) / static_cast<double>(total) >= 0.1) {
            kept.push_back(i);
        }
    }
    // The sort starts after the first entry, so the cut to three cannot drop the largest part.
    // Ties stay in composition order.
    std::stable_sort(kept.begin() + 1, kept.end(),
                     [&](std::size_t a, std::size_t b) { return composition[a].bytes > composition[b].bytes; });
    if (kept.size() > 3) kept.resize(3);
    std::sort(kept.begin(), kept.end());

    double keptTotal = 0;
    for (const auto i : kept) keptTotal += static_cast<double>(composition[i].bytes);
    const double room = barWidth - static_cast<double>(kept.size() - 1);
    std::vector<BarPart> parts;
    parts.reserve(kept.size());
    for (const auto i : kept) {
        const double share = keptTotal > 0 ? static_cast<double>(composition[i].bytes) / keptTotal : 0;
        parts.push_back({i, std::max(1.0, share * room)});
    }
    return parts;
}

void ShareCell::paint(QPainter& painter, const QRect& rect, const QPalette& palette) const {
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    const QFontMetrics metrics(painter.font());
    const int textWidth = std::max(shareMinimumWidth, metrics.horizontalAdvance(share));
    const QRect textRect(rect.right() - textWidth + 1, rect.top(), textWidth, rect.height());
    painter.setPen(ItemStyle::secondaryColor(palette));
    painter.drawText(textRect, Qt::AlignRight | Qt::AlignVCenter, share);

    // The added half cancels the half in barHeight / 2, so the top edge falls on a whole pixel: a
    // rect from 0 with height 25 has its bar from 10 to 15.
    const QRectF bar(textRect.left() - 6 - barWidth, rect.center().y() - barHeight / 2.0 + 0.5, barWidth, barHeight);
    if (isMeasured && bar.left() >= rect.left()) {
        QPainterPath capsule;
        capsule.addRoundedRect(bar, barHeight / 2.0, barHeight / 2.0);
        painter.setClipPath(capsule);
        const auto parts = barParts(composition);
        if (parts.empty()) {
            QColor track = palette.color(QPalette::WindowText);
            track.setAlphaF(0.1);
            painter.fillRect(bar, track);
        }
        double x = bar.left();
        for (const auto& part : parts) {
            painter.fillRect(QRectF(x, bar.top(), part.width, bar.height()), ItemStyle::color(composition[part.part].color));
            // The extra point is the gap that barParts() left out of the widths.
            x += part.width + 1;
        }
    }
    painter.restore();
}

int ShareCell::widthHint(const QFontMetrics& metrics) const {
    return barWidth + 6 + std::max(shareMinimumWidth, metrics.horizontalAdvance(share));
}

}  // namespace ferrowind
