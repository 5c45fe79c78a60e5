#include "Ferrowind/Map/Views/SunburstRenderer.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <numeric>
#include <vector>

#include <QFontMetricsF>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

#include "SablemereCore/Scan/ScanTree.hpp"

namespace ferrowind {

using sablemere::NodeID;
using sablemere::SunburstSector;

namespace {

QColor withAlpha(QColor color, double alpha) {
    color.setAlphaF(static_cast<float>(std::clamp(color.alphaF() * alpha, 0.0, 1.0)));
    return color;
}

QPointF pointAt(QPointF center, double radius, double fraction) {
    const double theta = sablemere::SunburstGeometry::angle(fraction);
    return {center.x() + radius * std::cos(theta), center.y() + radius * std::sin(theta)};
}

constexpr double stillScanningStrength = 0.45;
constexpr double changesFactor = 0.08;
constexpr double legendFactor = 0.18;
constexpr double nodeHoverFactor = 0.4;

/// `color` as it looks over the opaque `backdrop`, opaque itself.
QColor mixedOver(const QColor& color, const QColor& backdrop) {
    if (color.alpha() == 255) return color;
    const QColor under = backdrop.toRgb();
    const QColor over = color.toRgb();
    const double alpha = over.alphaF();
    const auto mix = [alpha](int top, int bottom) {
        return static_cast<int>(std::lround(bottom + (top - bottom) * alpha));
    };
    return QColor(mix(over.red(), under.red()), mix(over.green(), under.green()), mix(over.blue(), under.blue()));
}

}  // namespace

QPainterPath SunburstRenderer::segmentPath(QPointF center, double innerRadius, double outerRadius, double start,
                                           double end) {
    QPainterPath path;
    path.setFillRule(Qt::WindingFill);
    const QRectF outer(center.x() - outerRadius, center.y() - outerRadius, 2 * outerRadius, 2 * outerRadius);
    const QRectF inner(center.x() - innerRadius, center.y() - innerRadius, 2 * innerRadius, 2 * innerRadius);
    // Qt counts degrees counter-clockwise from three o'clock; a fraction grows clockwise from twelve.
    const double sweep = 360 * (end - start);
    path.moveTo(pointAt(center, outerRadius, start));
    path.arcTo(outer, 90 - 360 * start, -sweep);
    path.arcTo(inner, 90 - 360 * end, sweep);
    path.closeSubpath();
    return path;
}

QColor SunburstRenderer::qColor(const HSBColor& color, double opacity) {
    const auto unit = [](double v) { return static_cast<float>(std::isfinite(v) ? std::clamp(v, 0.0, 1.0) : 0.0); };
    // QColor wants a hue below 1; a full turn is the same hue as none.
    const float hue = unit(color.hue) >= 1.0f ? 0.0f : unit(color.hue);
    return QColor::fromHsvF(hue, unit(color.saturation), unit(color.brightness), unit(color.opacity * opacity));
}

bool SunburstRenderer::holds(NodeID node) const {
    return tree && node.rawValue >= 0 && node.rawValue < tree->nodeCount();
}

QColor SunburstRenderer::fill(NodeID node, std::int64_t depth) const {
    const int d = static_cast<int>(std::min<std::int64_t>(depth, 64));
    return qColor(paint ? paint->color(node, d) : MapPaint::neutral(d, isDark));
}

double SunburstRenderer::emphasis(NodeID node, double strength, const std::optional<sablemere::ColorGroup>& hoveredOwner,
                                  const std::optional<NodeID>& hoveredNode) const {
    if (changes) return changesFactor;
    if (!hover) return strength;
    if (const auto* category = hover->as<HoverTarget::Category>()) {
        const auto group = paint ? paint->group(node) : std::nullopt;
        return group && *group == category->group ? strength : legendFactor;
    }
    if (hoveredNode) {
        const NodeID hovered = *hoveredNode;
        if (node == hovered || tree->isAncestor(node, hovered) || tree->isAncestor(hovered, node)) return strength;
        if (hoveredOwner && paint && paint->group(node) == hoveredOwner) return strength;
        return nodeHoverFactor * strength;
    }
    return strength;
}

void SunburstRenderer::drawUnaccounted(QPainter& painter, const QPainterPath& path, double opacity,
                                       const std::optional<QColor>& backdrop) const {
    const double white = isDark ? 0.26 : 0.87;

    // The hatching: lines 7 points apart rising at 45 degrees over the grey. One tile of a 7-point square holds
    // one line and repeats seamlessly, so a single fill draws it at the cost of a plain fill, however large the
    // sector; the tile holds the grey too, so that the fill is opaque and stays on this thread.
    const qreal ratio = painter.device() ? painter.device()->devicePixelRatioF() : 1.0;
    QPixmap tile(QSize(7, 7) * ratio);
    tile.setDevicePixelRatio(ratio);
    tile.fill(QColor::fromRgbF(white, white, white));
    {
        QPainter tilePainter(&tile);
        tilePainter.setRenderHint(QPainter::Antialiasing);
        tilePainter.setPen(QPen(withAlpha(style.primary, increasedContrast ? 0.3 : 0.1), 1));
        for (int shift = -7; shift <= 7; shift += 7) tilePainter.drawLine(QPointF(shift, 7), QPointF(shift + 7, 0));
    }
    // Faded over a known backdrop, the tile itself is faded over it and stays opaque.
    const bool premixed = opacity < 1 && backdrop;
    if (premixed) {
        QPixmap faded(tile.size());
        faded.setDevicePixelRatio(ratio);
        faded.fill(*backdrop);
        QPainter fadedPainter(&faded);
        fadedPainter.setOpacity(opacity);
        fadedPainter.drawPixmap(0, 0, tile);
        fadedPainter.end();
        tile = std::move(faded);
    }
    QBrush hatch(tile);
    const QRectF box = path.boundingRect();
    hatch.setTransform(QTransform::fromTranslate(box.left(), box.bottom()));
    painter.save();
    if (!premixed) painter.setOpacity(painter.opacity() * opacity);
    painter.fillPath(path, hatch);
    painter.restore();
}

void SunburstRenderer::drawUnaccountedMark(QPainter& painter, const SunburstSector& sector) const {
    const double inner = geometry.centerRadius;
    const double outer = geometry.centerRadius +
                         geometry.ringThickness * static_cast<double>(std::max<std::int64_t>(geometry.ringCount - 1, 0)) +
                         geometry.ringThickness;
    const double mid = (inner + outer) / 2;
    const double size = std::min(outer - inner, (sector.end - sector.start) * 2 * std::numbers::pi * mid);
    if (!(size >= 32)) return;
    const QPointF at = pointAt({geometry.centerX, geometry.centerY}, mid, (sector.start + sector.end) / 2);
    const QString mark = showsLock ? QStringLiteral("? ") : QStringLiteral("?");
    const QFontMetricsF metrics(style.markFont);
    const double textWidth = metrics.horizontalAdvance(mark);
    const double lockSize = showsLock ? 10 : 0;
    const double width = textWidth + lockSize;
    const double left = at.x() - width / 2;
    painter.save();
    painter.setFont(style.markFont);
    painter.setPen(withAlpha(style.primary, 0.5));
    const QRectF textBox(left, at.y() - metrics.height() / 2, textWidth, metrics.height());
    painter.drawText(textBox, Qt::AlignLeft | Qt::AlignVCenter, mark);
    if (showsLock && !style.lock.isNull()) {
        painter.setOpacity(painter.opacity() * 0.5);
        style.lock.paint(&painter, QRectF(left + textWidth, at.y() - lockSize / 2, lockSize, lockSize).toAlignedRect());
    }
    painter.restore();
}

namespace {

/// A transparent image over part of the painter's device, and where it is put down.
struct Layer {
    QImage image;
    QPointF origin;
};

/// Where the painter's origin lies on its device, in whole device pixels; none when the painter's state would make
/// drawing aligned to device pixels differ from drawing on the painter itself (a scaled or rotated transform, a
/// shift by part of a pixel, another composition mode).
std::optional<QPoint> wholePixelShift(const QPainter& painter) {
    const QPaintDevice* device = painter.device();
    if (!device || painter.compositionMode() != QPainter::CompositionMode_SourceOver ||
        painter.worldTransform().type() > QTransform::TxTranslate) {
        return std::nullopt;
    }
    const double ratio = device->devicePixelRatioF();
    const QPointF shift(painter.worldTransform().dx() * ratio, painter.worldTransform().dy() * ratio);
    const QPoint whole(static_cast<int>(std::lround(shift.x())), static_cast<int>(std::lround(shift.y())));
    if (std::abs(shift.x() - whole.x()) > 1e-6 || std::abs(shift.y() - whole.y()) > 1e-6) return std::nullopt;
    return whole;
}

/// A transparent layer over `area` at the painter's pixel density, placed on whole device pixels so that it is
/// put down without resampling; none when the painter's state would make one layer differ from drawing on the
/// painter itself (see wholePixelShift).
std::optional<Layer> layerOver(const QPainter& painter, const QRectF& area) {
    if (!wholePixelShift(painter)) return std::nullopt;
    const double ratio = painter.device()->devicePixelRatioF();
    const QRectF pixels(area.topLeft() * ratio, area.size() * ratio);
    const int left = static_cast<int>(std::floor(pixels.left()));
    const int top = static_cast<int>(std::floor(pixels.top()));
    const int width = static_cast<int>(std::ceil(pixels.right())) - left;
    const int height = static_cast<int>(std::ceil(pixels.bottom())) - top;
    if (width <= 0 || height <= 0) return std::nullopt;
    Layer layer{QImage(width, height, QImage::Format_ARGB32_Premultiplied), QPointF(left / ratio, top / ratio)};
    if (layer.image.isNull()) return std::nullopt;
    layer.image.setDevicePixelRatio(ratio);
    layer.image.fill(Qt::transparent);
    return layer;
}

/// Draws shapes of one translucent colour inside `area`: `draw(painter, colour)` draws them opaque into a
/// transparent layer, which is put down once at the colour's opacity. The raster engine hands each translucent
/// fill to its thread pool and waits, while an opaque fill and the putting down of an image stay on this
/// thread; where the shapes overlap they blend once, as a single outline would.
template <typename Draw>
void drawTranslucent(QPainter& painter, const QRectF& area, const QColor& color, const Draw& draw) {
    std::optional<Layer> layer;
    if (color.alpha() < 255) layer = layerOver(painter, area);
    if (!layer) {
        draw(painter, color);
        return;
    }
    {
        QPainter layerPainter(&layer->image);
        layerPainter.setRenderHints(painter.renderHints());
        layerPainter.translate(-layer->origin);
        QColor opaque = color;
        opaque.setAlpha(255);
        draw(layerPainter, opaque);
    }
    painter.save();
    painter.setOpacity(painter.opacity() * color.alphaF());
    painter.drawImage(layer->origin, layer->image);
    painter.restore();
}

/// Rounded rectangles of one translucent colour. Filled whole, each would be an antialiased fill, which the raster
/// engine hands to its thread pool once it covers enough rows, and drawn through a layer, each would still be one.
/// Here a rectangle is snapped to device pixels instead: its straight parts are plain fills a few dozen rows high,
/// which stay on this thread, and its corners are the quarters of one disc drawn once into a small image.
class RoundedBackgrounds {
public:
    RoundedBackgrounds(QPainter& painter, const QColor& color, double radius)
        : painter_(painter), color_(color), radius_(radius) {
        const std::optional<QPoint> shift = wholePixelShift(painter);
        if (!shift) return;
        ratio_ = painter.device()->devicePixelRatioF();
        shift_ = QPointF(*shift);
        corner_ = static_cast<int>(std::lround(radius * ratio_));
        if (corner_ < 1 || corner_ > 64) return;
        disc_ = QImage(2 * corner_, 2 * corner_, QImage::Format_ARGB32_Premultiplied);
        if (disc_.isNull()) return;
        disc_.fill(Qt::transparent);
        {
            QPainter discPainter(&disc_);
            discPainter.setRenderHint(QPainter::Antialiasing);
            discPainter.setPen(Qt::NoPen);
            discPainter.setBrush(color);
            discPainter.drawEllipse(QRectF(0, 0, 2 * corner_, 2 * corner_));
        }
        disc_.setDevicePixelRatio(ratio_);
    }

    /// Draws one rectangle with corners of the radius given; one too small for its corners is filled whole.
    void draw(const QRectF& rect) {
        const auto device = [&](double at, double shift) { return static_cast<int>(std::lround(at * ratio_ + shift)); };
        const int left = device(rect.left(), shift_.x());
        const int right = device(rect.right(), shift_.x());
        const int top = device(rect.top(), shift_.y());
        const int bottom = device(rect.bottom(), shift_.y());
        const int c = corner_;
        if (disc_.isNull() || right - left < 2 * c || bottom - top < 2 * c) {
            painter_.save();
            painter_.setPen(Qt::NoPen);
            painter_.setBrush(color_);
            painter_.drawRoundedRect(rect, radius_, radius_);
            painter_.restore();
            return;
        }
        const auto at = [&](int x, int y) { return QPointF(x - shift_.x(), y - shift_.y()) / ratio_; };
        const auto box = [&](int x, int y, int width, int height) {
            return QRectF(at(x, y), QSizeF(width, height) / ratio_);
        };
        painter_.fillRect(box(left + c, top, right - left - 2 * c, c), color_);
        painter_.fillRect(box(left, top + c, right - left, bottom - top - 2 * c), color_);
        painter_.fillRect(box(left + c, bottom - c, right - left - 2 * c, c), color_);
        painter_.drawImage(at(left, top), disc_, QRectF(0, 0, c, c));
        painter_.drawImage(at(right - c, top), disc_, QRectF(c, 0, c, c));
        painter_.drawImage(at(left, bottom - c), disc_, QRectF(0, c, c, c));
        painter_.drawImage(at(right - c, bottom - c), disc_, QRectF(c, c, c, c));
    }

private:
    QPainter& painter_;
    QColor color_;
    double radius_;
    double ratio_ = 1;
    QPointF shift_;
    int corner_ = 0;
    QImage disc_;
};

/// The lines between sectors. Stroking each sector's outline costs a curve stroker and an outline fill per
/// sector once the line is wider than a device pixel. The lines are collected instead and drawn together: each
/// ring boundary as thin bands, one per run of arcs that meet, and the straight sides between sectors as lines,
/// which the raster engine draws directly. A side that two neighbours share, or that continues into the next
/// ring, is drawn once, as the arcs of a ring boundary are.
class Separators {
public:
    Separators(QPen pen, QPointF center) : pen_(std::move(pen)), center_(center) { pen_.setCapStyle(Qt::SquareCap); }

    /// Records the outline of the sector `path` between the radii `inner` and `outer`. A line no wider than a
    /// device pixel is stroked at once, which the raster engine does directly; so is a translucent line, which
    /// would darken where two pieces cross.
    void add(QPainter& painter, const QPainterPath& path, double inner, double outer, double start, double end) {
        const double ratio = painter.device() ? painter.device()->devicePixelRatioF() : 1.0;
        if (pen_.color().alpha() < 255 || pen_.widthF() * ratio <= 1) {
            painter.strokePath(path, pen_);
            return;
        }
        // Neighbouring rings reach a shared radius along different sums: snapped, they meet on one circle.
        inner = std::round(inner * 1e6) / 1e6;
        outer = std::round(outer * 1e6) / 1e6;
        arcs_.push_back({inner, start, end});
        arcs_.push_back({outer, start, end});
        // A full turn is the same side as none.
        sides_.push_back({start >= 1 ? start - 1 : start, inner, outer});
        sides_.push_back({end >= 1 ? end - 1 : end, inner, outer});
    }

    /// Whether these lines, drawn over the edges of fills, hide every pixel that an aliased fill gets wrong: an
    /// aliased edge strays at most half a pixel's diagonal, so an opaque line that reaches that far to either
    /// side covers the stray pixels, and leaves beside itself the colours an antialiased fill would. Aliased
    /// fills cost a fraction of antialiased ones at high pixel density, where the lines are wide enough.
    bool hidesEdges(const QPainter& painter) const {
        const QPaintDevice* device = painter.device();
        return device && pen_.color().alpha() == 255 && painter.worldTransform().type() <= QTransform::TxTranslate &&
               pen_.widthF() / 2 * device->devicePixelRatioF() >= std::numbers::sqrt2 / 2;
    }

    /// Draws the lines recorded so far.
    void draw(QPainter& painter) {
        const double halfWidth = pen_.widthF() / 2;
        std::sort(arcs_.begin(), arcs_.end(), [](const Arc& a, const Arc& b) {
            return a.radius != b.radius ? a.radius < b.radius : a.start < b.start;
        });
        const QBrush brush(pen_.color());
        // A run starts where the one before it on its circle ended, so that no stretch is drawn twice: where an
        // arc ends, its sector's side covers the seam.
        double circle = -1;
        double drawnTo = 0;
        for (std::size_t i = 0; i < arcs_.size();) {
            Arc run = mergedRun(i);
            if (run.radius == circle) run.start = std::max(run.start, drawnTo);
            circle = run.radius;
            if (!(run.end > run.start)) continue;
            drawnTo = run.end;
            painter.fillPath(SunburstRenderer::segmentPath(center_, std::max(run.radius - halfWidth, 0.0),
                                                           run.radius + halfWidth, run.start, run.end),
                             brush);
        }
        std::sort(sides_.begin(), sides_.end(), [](const Side& a, const Side& b) {
            return a.fraction != b.fraction ? a.fraction < b.fraction : a.inner < b.inner;
        });
        lines_.clear();
        for (std::size_t i = 0; i < sides_.size();) {
            Side run = sides_[i++];
            // Sums of shares reach one angle along different paths; a billionth of a turn is far below a pixel.
            while (i < sides_.size() && sides_[i].fraction - run.fraction <= 1e-9 &&
                   sides_[i].inner <= run.outer + 1e-6) {
                run.outer = std::max(run.outer, sides_[i].outer);
                ++i;
            }
            lines_.emplace_back(pointAt(center_, run.inner, run.fraction), pointAt(center_, run.outer, run.fraction));
        }
        painter.save();
        painter.setPen(pen_);
        painter.drawLines(lines_.data(), static_cast<int>(lines_.size()));
        painter.restore();
        arcs_.clear();
        sides_.clear();
    }

private:
    struct Arc {
        double radius;
        double start;
        double end;
    };
    struct Side {
        double fraction;
        double inner;
        double outer;
    };

    /// The antialiased fill of a long thin band costs the raster engine more than that of its parts: a run is
    /// closed at the first arc's end past this share of a turn.
    static constexpr double longestRun = 1.0 / 16;

    /// The arcs from `i` on that lie on one circle and overlap or touch, as one, up to about `longestRun`; `i`
    /// moves past them.
    Arc mergedRun(std::size_t& i) const {
        Arc run = arcs_[i++];
        while (i < arcs_.size() && arcs_[i].radius == run.radius && arcs_[i].start <= run.end + 1e-12 &&
               run.end - run.start < longestRun) {
            run.end = std::max(run.end, arcs_[i].end);
            ++i;
        }
        return run;
    }

    QPen pen_;
    QPointF center_;
    std::vector<Arc> arcs_;
    std::vector<Side> sides_;
    std::vector<QLineF> lines_;
};

/// The change pieces found by the sector they lie on.
class PieceIndex {
public:
    using Piece = sablemere::ChangeProjection::Piece;

    explicit PieceIndex(const std::vector<Piece>& pieces) : pieces_(pieces), order_(pieces.size()) {
        std::iota(order_.begin(), order_.end(), std::size_t{0});
        std::sort(order_.begin(), order_.end(), [&](std::size_t a, std::size_t b) { return key(pieces_[a]) < key(pieces_[b]); });
    }

    /// The index of the piece whose segment is `sector` of `node`.
    std::optional<std::size_t> find(NodeID node, const SunburstSector& sector) const {
        const std::pair<std::int64_t, double> wanted(sector.ring, sector.start);
        auto it = std::lower_bound(order_.begin(), order_.end(), wanted,
                                   [&](std::size_t index, const auto& k) { return key(pieces_[index]) < k; });
        for (; it != order_.end() && key(pieces_[*it]) == wanted; ++it) {
            if (pieces_[*it].node == node && pieces_[*it].end == sector.end) return *it;
        }
        return std::nullopt;
    }

private:
    static std::pair<std::int64_t, double> key(const Piece& piece) { return {piece.ring, piece.segmentStart}; }

    const std::vector<Piece>& pieces_;
    std::vector<std::size_t> order_;
};

}  // namespace

void SunburstRenderer::draw(QPainter& painter) const {
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    const QPointF center(geometry.centerX, geometry.centerY);
    const double r = std::max(geometry.centerRadius, 0.0);
    const QRectF disc(center.x() - r, center.y() - r, 2 * r, 2 * r);

    painter.setPen(Qt::NoPen);
    painter.setBrush(style.controlBackground);
    painter.drawEllipse(disc);
    if (hover && hover->is<HoverTarget::Center>()) {
        drawTranslucent(painter, disc, withAlpha(style.primary, 0.08), [&](QPainter& p, const QColor& tint) {
            p.setPen(Qt::NoPen);
            p.setBrush(tint);
            p.drawEllipse(disc);
        });
    }
    drawTranslucent(painter, disc.adjusted(-1, -1, 1, 1), withAlpha(style.primary, increasedContrast ? 0.6 : 0.12),
                    [&](QPainter& p, const QColor& line) {
                        p.setBrush(Qt::NoBrush);
                        p.setPen(QPen(line, 1));
                        p.drawEllipse(disc);
                    });

    if (!layout || !tree) {
        painter.restore();
        return;
    }

    const QPen separator = increasedContrast ? QPen(withAlpha(style.primary, 0.75), 1.5) : QPen(style.windowBackground, 0.75);

    // A hover or selection of a node that is not in this tree (a preview replaced under the pointer) is none.
    std::optional<NodeID> hoveredNode;
    std::optional<sablemere::ColorGroup> hoveredOwner;
    if (hover) {
        if (const auto* node = hover->as<HoverTarget::Node>(); node && holds(node->id)) {
            hoveredNode = node->id;
            if (paint) {
                auto group = paint->group(node->id);
                if (group && group->kind() == sablemere::ColorGroup::Kind::owner) hoveredOwner = std::move(group);
            }
        }
    }
    // No node has a negative id, so that stands for no selection.
    const NodeID selected = selection && holds(*selection) ? *selection : NodeID{-1};

    std::vector<QPainterPath> hoveredPaths;
    std::optional<QPainterPath> selectedPath;
    const double availableFill = isDark ? 0.05 : 0.03;
    const auto strengthOf = [&](NodeID node) {
        return tree->flags(node).contains(sablemere::NodeFlags::stillScanning) ? stillScanningStrength : 1.0;
    };

    // Qt's raster engine hands every batch of a translucent fill's spans to its thread pool and waits for them,
    // which on a map of a few hundred sectors costs far more than the filling. When some sector is translucent
    // the rings go into a transparent layer instead: there each fill replaces what lies beneath (the seams
    // are drawn over by the separators), and the layer is blended once. Blending the layer gives the pixels
    // that blending each fill would.
    bool translucent = changes.has_value() || (hover && hover->is<HoverTarget::Category>()) || hoveredNode.has_value();
    for (const auto& ring : layout->rings) {
        for (const SunburstSector& sector : ring) {
            if (translucent) break;
            if (const NodeID* node = std::get_if<NodeID>(&sector.content); node && holds(*node)) {
                translucent = strengthOf(*node) < 1;
            }
        }
    }
    const double outermost =
        geometry.innerRadius(std::max<std::int64_t>(geometry.ringCount - 1, 0)) + geometry.ringThickness + 2;
    Separators separators(separator, center);
    // Every node, small-objects and unaccounted sector gets a separator all around.
    const bool sharpFills = separators.hidesEdges(painter);
    // Under lines that hide every fill's edges, a dimmed fill shows only its inside, which is its colour over the
    // backdrop when that is known: filled with that mix, opaque, it needs no layer.
    const std::optional<QColor> backdrop =
        sharpFills && style.backdrop && style.backdrop->alpha() == 255 ? style.backdrop : std::nullopt;
    std::optional<Layer> layer;
    if (translucent && !backdrop && outermost > 0 && painter.opacity() >= 1) {
        layer = layerOver(painter, QRectF(center.x() - outermost, center.y() - outermost, 2 * outermost, 2 * outermost));
    }
    std::optional<QPainter> layerPainter;
    if (layer) {
        layerPainter.emplace(&layer->image);
        layerPainter->setRenderHints(painter.renderHints());
        layerPainter->translate(-layer->origin);
    }
    QPainter& rings = layer ? *layerPainter : painter;
    // A sector's own fill replaces the layer's pixels: nothing of another sector lies under it but the seams.
    const auto fillSector = [&](const QPainterPath& path, const QColor& color) {
        if (layer) rings.setCompositionMode(QPainter::CompositionMode_Source);
        if (sharpFills) rings.setRenderHint(QPainter::Antialiasing, false);
        rings.fillPath(path, backdrop ? mixedOver(color, *backdrop) : color);
        if (sharpFills) rings.setRenderHint(QPainter::Antialiasing);
        if (layer) rings.setCompositionMode(QPainter::CompositionMode_SourceOver);
    };
    // A changed sector whose outline would be the rings' own separator is drawn here, in full colour with its band,
    // before the separators: the overlay then needs no second fill and outline of it.
    std::optional<PieceIndex> pieceIndex;
    std::vector<bool> drawnWithRings;
    if (changes && separator == QPen(style.windowBackground, 0.75)) {
        pieceIndex.emplace(changes->projection.pieces);
        drawnWithRings.assign(changes->projection.pieces.size(), false);
    }
    std::vector<const SunburstSector*> marks;
    const auto separate = [&](const QPainterPath& path, double inner, double outer, const SunburstSector& sector) {
        separators.add(rings, path, inner, outer, sector.start, sector.end);
    };

    for (const auto& ring : layout->rings) {
        for (const SunburstSector& sector : ring) {
            const bool volume = sector.isVolumeSector();
            const std::int64_t outerRing = volume ? std::max(geometry.ringCount - 1, sector.ring) : sector.ring;
            const double inner = geometry.innerRadius(sector.ring);
            const double outer = geometry.innerRadius(outerRing) + geometry.ringThickness;
            const QPainterPath path = segmentPath(center, inner, outer, sector.start, sector.end);

            if (const NodeID* node = std::get_if<NodeID>(&sector.content)) {
                if (!holds(*node)) continue;
                QColor color = fill(*node, sector.ring);
                const std::optional<std::size_t> piece = pieceIndex ? pieceIndex->find(*node, sector) : std::nullopt;
                if (piece && color.alpha() == 255) {
                    fillSector(path, color);
                    drawBand(rings, changes->projection.pieces[*piece], center, sharpFills);
                    drawnWithRings[*piece] = true;
                } else {
                    color.setAlphaF(static_cast<float>(emphasis(*node, strengthOf(*node), hoveredOwner, hoveredNode)));
                    fillSector(path, color);
                }
                separate(path, inner, outer, sector);
                if (hoveredNode == *node) hoveredPaths.push_back(path);
                if (selected == *node) selectedPath = path;
            } else if (const auto* small = std::get_if<SunburstSector::SmallObjects>(&sector.content)) {
                double factor = 1;
                if (changes) factor = changesFactor;
                else if (hover && hover->is<HoverTarget::Category>()) factor = legendFactor;
                else if (hoveredNode) factor = nodeHoverFactor;
                fillSector(path, qColor(MapPaint::neutral(static_cast<int>(std::min<std::int64_t>(sector.ring, 64)), isDark), factor));
                separate(path, inner, outer, sector);
                if (hover) {
                    if (const auto* target = hover->as<HoverTarget::SmallObjects>();
                        target && target->parent == small->parent && target->range == small->range) {
                        hoveredPaths.push_back(path);
                    }
                }
            } else if (std::holds_alternative<SunburstSector::Unaccounted>(sector.content)) {
                rings.save();
                if (sharpFills) rings.setRenderHint(QPainter::Antialiasing, false);
                drawUnaccounted(rings, path, changes ? changesFactor : 1.0, backdrop);
                rings.restore();
                separate(path, inner, outer, sector);
                marks.push_back(&sector);
                if (hover && hover->is<HoverTarget::Unaccounted>()) hoveredPaths.push_back(path);
            } else {
                // The free space's dashes lie over the lines of the sectors drawn before it and under the others.
                separators.draw(rings);
                rings.save();
                if (changes) rings.setOpacity(rings.opacity() * changesFactor);
                const QRectF box = path.boundingRect().adjusted(-1, -1, 1, 1);
                drawTranslucent(rings, box, withAlpha(style.primary, availableFill),
                                [&](QPainter& p, const QColor& color) { p.fillPath(path, color); });
                drawTranslucent(rings, box, withAlpha(style.primary, increasedContrast ? 0.75 : 0.3),
                                [&](QPainter& p, const QColor& color) {
                                    QPen dashed(color, 1, Qt::CustomDashLine, Qt::FlatCap, Qt::MiterJoin);
                                    dashed.setMiterLimit(10);
                                    dashed.setDashPattern({4, 3});
                                    dashed.setDashOffset(0);
                                    p.strokePath(path, dashed);
                                });
                rings.restore();
                if (hover && hover->is<HoverTarget::Available>()) hoveredPaths.push_back(path);
            }
        }
    }
    separators.draw(rings);
    if (layer) {
        layerPainter.reset();
        painter.drawImage(layer->origin, layer->image);
    }
    // The "?" is drawn on the painter itself, so that its text is laid out for the device it lands on.
    for (const SunburstSector* sector : marks) {
        painter.save();
        if (changes) painter.setOpacity(painter.opacity() * changesFactor);
        drawUnaccountedMark(painter, *sector);
        painter.restore();
    }

    if (changes) drawChanges(*changes, drawnWithRings, painter, center);

    const QColor hoveredFill = QColor::fromRgbF(1, 1, 1, isDark ? 0.16 : 0.3);
    const QColor hoveredOutline = withAlpha(style.primary, 0.7);
    for (const QPainterPath& path : hoveredPaths) {
        const QRectF box = path.boundingRect();
        drawTranslucent(painter, box, hoveredFill, [&](QPainter& p, const QColor& veil) { p.fillPath(path, veil); });
        drawTranslucent(painter, box.adjusted(-1, -1, 1, 1), hoveredOutline, [&](QPainter& p, const QColor& line) {
            p.strokePath(path, QPen(line, 1.5));
        });
    }
    if (selectedPath) painter.strokePath(*selectedPath, QPen(style.accent, 3));
    painter.restore();
}

void SunburstRenderer::drawBand(QPainter& painter, const sablemere::ChangeProjection::Piece& piece, QPointF center,
                                bool sharp) const {
    const double inner = geometry.innerRadius(piece.ring);
    const double outer = inner + geometry.ringThickness;
    const double start = ChangeOverlay::bandStart(piece, geometry);
    const QColor color = piece.change > 0 ? style.systemRed : style.systemGreen;
    const double ratio = painter.device() ? painter.device()->devicePixelRatioF() : 1.0;
    // An antialiased fill costs the raster engine several times an aliased fill and an antialiased line. Where the
    // outline hides the fill's other edges, only the band's start side, inside the sector, shows an edge of its
    // own: the band is filled aliased from a little past that side, where no pixel of the fill is crossed by it
    // (the gap is over half a pixel's diagonal at the inner arc), and the side is an antialiased line lying
    // inside the band along it, wide enough to cover every pixel up to the aliased fill's at the outer arc.
    const double clearance = 0.75 / ratio;
    const double sinGap = inner > 0 ? clearance / inner : 1;
    const double lineWidth = outer * sinGap + clearance;
    const double turn = 2 * std::numbers::pi * (piece.end - start);
    const bool sideOnOutline = start <= piece.segmentStart;
    const bool roomForLine = sinGap < 1 && inner * std::sin(std::min(turn, std::numbers::pi / 2)) >= lineWidth + 1 / ratio;
    if (!sharp || (!sideOnOutline && !roomForLine)) {
        painter.fillPath(segmentPath(center, inner, outer, start, piece.end), color);
        return;
    }
    const double gap = sideOnOutline ? 0 : std::asin(sinGap) / (2 * std::numbers::pi);
    painter.setRenderHint(QPainter::Antialiasing, false);
    painter.fillPath(segmentPath(center, inner, outer, start + gap, piece.end), color);
    painter.setRenderHint(QPainter::Antialiasing);
    if (sideOnOutline) return;
    const double theta = sablemere::SunburstGeometry::angle(start);
    // Clockwise, towards the band's end.
    const QPointF inward = QPointF(-std::sin(theta), std::cos(theta)) * (lineWidth / 2);
    const QPen previous = painter.pen();
    painter.setPen(QPen(color, lineWidth, Qt::SolidLine, Qt::FlatCap));
    painter.drawLine(pointAt(center, inner, start) + inward, pointAt(center, outer, start) + inward);
    painter.setPen(previous);
}

void SunburstRenderer::drawChanges(const MapChanges& changes, const std::vector<bool>& drawnWithRings,
                                   QPainter& painter, QPointF center) const {
    const auto& pieces = changes.projection.pieces;
    const auto& labels = changes.labels;
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    Separators outlines(QPen(style.windowBackground, 0.75), center);
    for (std::size_t i = 0; i < pieces.size(); ++i) {
        const auto& piece = pieces[i];
        if (!holds(piece.node) || (i < drawnWithRings.size() && drawnWithRings[i])) continue;
        const double inner = geometry.innerRadius(piece.ring);
        const double outer = inner + geometry.ringThickness;
        const QPainterPath segment = segmentPath(center, inner, outer, piece.segmentStart, piece.end);
        const bool sharp = outlines.hidesEdges(painter);
        painter.setRenderHint(QPainter::Antialiasing, !sharp);
        painter.fillPath(segment, fill(piece.node, piece.ring));
        painter.setRenderHint(QPainter::Antialiasing);
        drawBand(painter, piece, center, sharp);
        outlines.add(painter, segment, inner, outer, piece.segmentStart, piece.end);
    }
    outlines.draw(painter);
    if (!badgeText || labels.empty()) {
        painter.restore();
        return;
    }

    const QFontMetricsF metrics(style.badgeFont);
    const auto measure = [&](const ChangeOverlay::BadgeText& text) {
        const QString whole = QString::fromStdString(text.lead + text.arrow + text.amount);
        return metrics.boundingRect(QRectF(0, 0, 300, 40), Qt::AlignLeft | Qt::AlignTop, whole).size();
    };
    const auto badges = ChangeOverlay::placeBadges(pieces, labels, geometry, badgeText, measure);
    painter.setFont(style.badgeFont);
    RoundedBackgrounds backgrounds(painter, withAlpha(style.windowBackground, 0.85), 4);
    for (const auto& badge : badges) {
        backgrounds.draw(badge.rect);
        const QString lead = QString::fromStdString(badge.text.lead);
        const QString arrow = QString::fromStdString(badge.text.arrow);
        const QString amount = QString::fromStdString(badge.text.amount);
        double x = badge.rect.left() + 4;
        const QRectF line(x, badge.rect.top() + 1, badge.rect.width() - 8, badge.rect.height() - 2);
        const auto run = [&](const QString& text, const QColor& color) {
            if (text.isEmpty()) return;
            painter.setPen(color);
            const double advance = metrics.horizontalAdvance(text);
            painter.drawText(QRectF(x, line.top(), advance + 1, line.height()), Qt::AlignLeft | Qt::AlignVCenter, text);
            x += advance;
        };
        run(lead, style.primary);
        run(arrow, badge.text.grew ? style.systemRed : style.systemGreen);
        run(amount, style.primary);
    }
    painter.restore();
}

}  // namespace ferrowind
