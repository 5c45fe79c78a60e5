#pragma once
#include <cstdint>
#include <span>
#include <vector>

#include <QMetaType>
#include <QString>

#include "Ferrowind/Map/PaintPart.hpp"

class QPainter;
class QPalette;
class QRect;
class QFontMetrics;

namespace ferrowind {

/// A share as a percentage with a tiny bar of what the item is made of.
struct ShareCell {
    /// A bar segment: which part of the composition, and how wide.
    struct BarPart {
        std::size_t part = 0;
        double width = 0;

        friend bool operator==(const BarPart&, const BarPart&) = default;
    };

    static constexpr int barWidth = 30;
    static constexpr int barHeight = 5;
    static constexpr int shareMinimumWidth = 52;

    QString share;
    bool isMeasured = true;
    /// What the item is made of, in the colour mode's order.
    std::vector<PaintPart> composition;

    /// At most three segments: the largest part and the parts of a tenth or more, in composition order,
    /// sharing the bar's width less 1-point gaps, each at least 1 point wide.
    static std::vector<BarPart> barParts(std::span<const PaintPart> composition);

    /// Draws the cell right-aligned in `rect`.
    void paint(QPainter& painter, const QRect& rect, const QPalette& palette) const;
    int widthHint(const QFontMetrics& metrics) const;

    friend bool operator==(const ShareCell&, const ShareCell&) = default;
};

}  // namespace ferrowind

Q_DECLARE_METATYPE(ferrowind::ShareCell)
