#pragma once
#include <memory>
#include <optional>
#include <vector>

#include <QColor>
#include <QFont>
#include <QIcon>
#include <QPointF>

#include "Ferrowind/Map/ChangeOverlay.hpp"
#include "Ferrowind/Map/HoverTarget.hpp"
#include "Ferrowind/HistoryViews/MapChanges.hpp"
#include "Ferrowind/Map/MapPaint.hpp"
#include "SablemereCore/Maps/SunburstGeometry.hpp"
#include "SablemereCore/Maps/SunburstLayout.hpp"

class QPainter;
class QPainterPath;

namespace sablemere {
class ScanTree;
}

namespace ferrowind {

/// Draws the map: the centre disc, the rings of a layout with the volume's unaccounted and free space, the
/// emphasis that follows the pointer or the legend, the change overlay and the hover and selection
/// outlines. A plain value built for each paint; it keeps nothing and touches no model, so it can draw
/// into an image as well as a widget.
struct SunburstRenderer {
    /// The appearance's semantic colours and the fonts of the two texts the map draws.
    struct Style {
        QColor primary = Qt::black;
        QColor accent = QColor(0, 122, 255);
        QColor controlBackground = Qt::white;
        QColor windowBackground = QColor(236, 236, 236);
        QColor systemRed = QColor(255, 59, 48);
        QColor systemGreen = QColor(52, 199, 89);
        /// The opaque colour the map is drawn over, when the caller knows it. Where the lines between sectors
        /// hide the sectors' edges (at high pixel density), a dimmed sector is then filled with its colour
        /// already mixed over it, which is opaque and costs far less than blending.
        std::optional<QColor> backdrop;
        /// The "?" of the unaccounted sector (20 points, semibold).
        QFont markFont;
        /// The change badges (caption 2, semibold).
        QFont badgeFont;
        /// The lock beside the "?" when some places were unreadable (drawn 10 points high).
        QIcon lock;
    };

    std::shared_ptr<const sablemere::ScanTree> tree;
    std::shared_ptr<const sablemere::SunburstLayout> layout;
    sablemere::SunburstGeometry geometry;
    std::optional<HoverTarget> hover;
    std::optional<sablemere::NodeID> selection;
    bool isDark = false;
    bool increasedContrast = false;
    bool showsLock = false;
    std::optional<MapPaint> paint;
    std::optional<MapChanges> changes;
    Style style;
    /// The badge texts of the change overlay.
    ChangeOverlay::TextOf badgeText;

    void draw(QPainter& painter) const;

    /// A ring segment from fraction `start` to `end`: the outer arc clockwise, the inner arc back.
    static QPainterPath segmentPath(QPointF center, double innerRadius, double outerRadius, double start, double end);
    static QColor qColor(const HSBColor& color, double opacity = 1);

private:
    bool holds(sablemere::NodeID node) const;
    double emphasis(sablemere::NodeID node, double strength, const std::optional<sablemere::ColorGroup>& hoveredOwner,
                    const std::optional<sablemere::NodeID>& hoveredNode) const;
    QColor fill(sablemere::NodeID node, std::int64_t depth) const;
    /// The hatched grey of unaccounted space at `opacity`: mixed over `backdrop` when one is given, else at the
    /// painter's opacity times `opacity`.
    void drawUnaccounted(QPainter& painter, const QPainterPath& path, double opacity,
                         const std::optional<QColor>& backdrop) const;
    void drawUnaccountedMark(QPainter& painter, const sablemere::SunburstSector& sector) const;
    /// The change overlay over the rings, but for the pieces marked in `drawnWithRings` (by index), whose
    /// sectors and bands the rings already hold.
    void drawChanges(const MapChanges& changes, const std::vector<bool>& drawnWithRings, QPainter& painter,
                     QPointF center) const;
    /// A piece's band. `sharp` when the piece's outline, drawn later, hides every edge that an aliased fill
    /// gets wrong along the sector's outline.
    void drawBand(QPainter& painter, const sablemere::ChangeProjection::Piece& piece, QPointF center, bool sharp) const;
};

}  // namespace ferrowind
