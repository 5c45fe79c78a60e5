/*
 * Draws sunburst maps into images off screen and compares single pixels with colours worked out
 * from the same paint. rendererFor() ties a fixture's tree, layout and paint to a canvas's
 * geometry; a test then sets the hover, selection, changes or style, draws, and samples sector
 * middles or edges. The canvas keeps its last picture, so it has to be rendered again after a
 * change to the renderer and before sampling. Expected colours are computed with over(), which
 * assumes an opaque background. Tests at other pixel densities or offsets draw into images of
 * their own, and some compare two drawings with each other.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numbers>

#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>

#include "Ferrowind/Map/Views/SunburstRenderer.hpp"
#include "tests/Ferrowind/Map/Views/MapTestSupport.hpp"
#include "tests/SablemereCore/Maps/FakeOwnerIndex.hpp"
#include "SablemereCore/Maps/ColorMap.hpp"
#include "SablemereCore/Platform/Calendar.hpp"
#include "SablemereCore/Scan/ScanTree.hpp"

using namespace ferrowind;
using namespace ferrowind::maptest;
using namespace sablemere;
using namespace sablemere::handmade;

namespace {

const QColor background = Qt::white;

struct Canvas {
    SunburstGeometry geometry{4, 400, 400, 34, 10};
    QImage image{400, 400, QImage::Format_ARGB32_Premultiplied};

    // The application object is made first, since drawing text needs one. Filling the image wipes
    // the previous drawing, so one canvas serves several renders in a test.
    QImage render(const SunburstRenderer& renderer) {
        application();
        image.fill(background);
        QPainter painter(&image);
        renderer.draw(painter);
        return image;
    }
    // Rounds to the nearest whole pixel, which is right only while one point is one pixel, as in
    // this image.
    QColor at(QPointF point) const { return image.pixelColor(point.toPoint()); }
};

// The layout is built for the canvas's own geometry. Sampling uses that geometry as well, so
// giving the renderer another one would make the tests look in the wrong places.
SunburstRenderer rendererFor(const MapFixture& fixture, const Canvas& canvas,
                             std::optional<VolumeCapacity> capacity = {}) {
    SunburstRenderer renderer;
    renderer.tree = fixture.tree;
    renderer.geometry = canvas.geometry;
    renderer.layout = fixture.layout(canvas.geometry, capacity);
    renderer.paint = fixture.paint();
    // Sizes in pixels, not in typographic points, keep the text independent of the screen's
    // resolution.
    renderer.style.markFont.setPixelSize(20);
    renderer.style.badgeFont.setPixelSize(11);
    return renderer;
}

/// Every node sector sampled in its middle, against the palette's colour at the opacity `expected` gives.
void expectNodeFills(const Canvas& canvas, const SunburstRenderer& renderer,
                     const std::function<double(NodeID)>& expected, std::optional<NodeID> hovered = {}) {
    // Guards against a loop that checks nothing. The default fixture has five nodes below its
    // root: "Films", its two films, "shot.jpg" and "clip.mp4".
    int sampled = 0;
    for (const auto& ring : renderer.layout->rings) {
        for (const auto& sector : ring) {
            const auto node = sector.node();
            // Sectors that stand for no single node, such as free or unaccounted space, have no
            // palette colour of their own here.
            if (!node) continue;
            QColor want = over(background, SunburstRenderer::qColor(renderer.paint->color(*node, int(sector.ring))),
                               expected(*node));
            // The hovered segment is veiled in white at 0.3.
            if (node == hovered) want = over(want, QColor::fromRgbF(1, 1, 1, 0.3), 1);
            // The veil goes on after the dimming. A channel at 100 becomes 100 × 0.7 + 255 × 0.3,
            // about 147. Without a hovered node the comparison above is false for each sector, as
            // an empty optional equals no node.
            const QColor got = canvas.at(middle(canvas.geometry, sector));
            EXPECT_TRUE(near(got, want)) << renderer.tree->name(*node) << ": " << describe(got) << " want " << describe(want);
            ++sampled;
        }
    }
    EXPECT_GE(sampled, 5);
}

// The reference points into the layout, which must outlive it. A node without a sector throws, so
// the test fails there instead of going on with something invalid.
const SunburstSector& sectorOf(const SunburstLayout& layout, NodeID node) {
    for (const auto& ring : layout.rings) {
        for (const auto& sector : ring) {
            if (sector.node() == node) return sector;
        }
    }
    throw std::logic_error("no sector");
}

/// The map of `renderer` on an image at pixel density `ratio`, drawn through a painter shifted by `shift`.
QImage renderAt(const SunburstRenderer& renderer, double ratio, QPointF shift) {
    application();
    // Large enough for the 400-point map and its shift, rounded up to whole pixels: a ratio of 1.5
    // with a shift of (10, 4) gives 615 by 606.
    QImage image(int(std::ceil((400 + shift.x()) * ratio)), int(std::ceil((400 + shift.y()) * ratio)),
                 QImage::Format_ARGB32_Premultiplied);
    // Set before the painter is made, so the painter works in points and scales to the pixels
    // itself.
    image.setDevicePixelRatio(ratio);
    image.fill(background);
    QPainter painter(&image);
    painter.translate(shift);
    renderer.draw(painter);
    return image;
}

// The inverse of renderAt(): add the shift, scale, then round down to the pixel that contains the
// point. At a ratio of 2 and a shift of 13, x = 100.4 gives 226.8 and so pixel 226.
QColor pixelAt(const QImage& image, double ratio, QPointF shift, QPointF at) {
    const QPointF device = (at + shift) * ratio;
    return image.pixelColor(int(std::floor(device.x())), int(std::floor(device.y())));
}

// The largest difference in one channel, not the sum. Alpha is left out, as the images start from
// an opaque fill.
int difference(const QColor& a, const QColor& b) {
    return std::max({std::abs(a.red() - b.red()), std::abs(a.green() - b.green()), std::abs(a.blue() - b.blue())});
}

}  // namespace

TEST(SunburstRenderer, FillsEachSectorWithThePaletteColour) {
    const MapFixture fixture;
    Canvas canvas;
    canvas.render(rendererFor(fixture, canvas));
    expectNodeFills(canvas, rendererFor(fixture, canvas), [](NodeID) { return 1.0; });
}

TEST(SunburstRenderer, StillScanningFoldersAreLighter) {
    auto rows = MapFixture::defaultRows();
    // Row 1 is "Films", which becomes NodeID 1. Just the folder carries the flag, so its two films
    // are expected at full strength.
    rows[1].flags = NodeFlags::stillScanning;
    const MapFixture fixture(rows);
    Canvas canvas;
    auto renderer = rendererFor(fixture, canvas);
    canvas.render(renderer);
    expectNodeFills(canvas, renderer, [](NodeID node) { return node == NodeID{1} ? 0.45 : 1.0; });

    // Under a hover of an unrelated node it drops to 0.45 × 0.4; under the legend an unrelated one is 0.18.
    renderer.hover = HoverTarget::node(NodeID{4});
    canvas.render(renderer);
    // The two factors multiply for "Films", 0.45 × 0.4 = 0.18, while its films, which aren't
    // flagged, take the hover's 0.4 alone.
    expectNodeFills(
        canvas, renderer,
        [](NodeID node) {
            if (node == NodeID{4}) return 1.0;
            return node == NodeID{1} ? 0.45 * 0.4 : 0.4;
        },
        NodeID{4});
}

TEST(SunburstRenderer, LegendHoverDimsOtherGroups) {
    const MapFixture fixture;
    Canvas canvas;
    auto renderer = rendererFor(fixture, canvas);
    renderer.hover = HoverTarget::category(ColorGroup::content(ContentCategory::video));
    canvas.render(renderer);
    // The strength is decided by each node's category in the content map, so folders are judged by
    // the same rule as files.
    expectNodeFills(canvas, renderer, [&](NodeID node) {
        return fixture.content->category(node) == ContentCategory::video ? 1.0 : 0.18;
    });
}

TEST(SunburstRenderer, NodeHoverKeepsItsBranchAndItsOwnersPlaces) {
    // "clip.mp4" belongs to the same application as the films; "shot.jpg" to another.
    const MapFixture fixture;
    // The second list gives an owner for each node by its index: node 4, "shot.jpg", has owner 1
    // and all others owner 0.
    const FakeOwnerIndex owners{{{"app:player", "Player"}, {"app:viewer", "Viewer"}}, {0, 0, 0, 0, 1, 0}};
    // A fixed zone and date keep the map the same wherever and whenever the test runs.
    const Calendar utc = Calendar::utc();
    const auto map = std::make_shared<ColorMap>(*fixture.tree, ColorMode::owner, fixture.content, nullptr,
                                                utc.date({2024, 6, 15, 10, 0, 0}), utc, &owners);
    Canvas canvas;
    auto renderer = rendererFor(fixture, canvas);
    renderer.paint = MapPaint{fixture.tree, ColorMode::owner, fixture.content, map, false};
    renderer.hover = HoverTarget::node(NodeID{2});  // a.mp4
    canvas.render(renderer);
    const QColor veil = QColor::fromRgbF(1, 1, 1, 0.3);
    for (const auto& ring : renderer.layout->rings) {
        for (const auto& sector : ring) {
            // Read without a check: no volume capacity is given, and the fixture's files are large
            // enough to get sectors of their own, so each sector here stands for a node.
            const NodeID node = *sector.node();
            // Everything but "shot.jpg" shares the hovered film's owner, so it alone dims.
            // "clip.mp4" stays bright although it lies outside "Films".
            const bool bright = node != NodeID{4};
            QColor want = over(background, SunburstRenderer::qColor(renderer.paint->color(node, int(sector.ring))),
                               bright ? 1.0 : 0.4);
            if (node == NodeID{2}) want = over(want, veil, 1);
            const QColor got = canvas.at(middle(canvas.geometry, sector));
            EXPECT_TRUE(near(got, want)) << fixture.tree->name(node) << ": " << describe(got) << " want " << describe(want);
        }
    }

    // In the content mode only the branch stays bright: "clip.mp4" dims although it is a film too.
    renderer.paint = fixture.paint();
    // The layout and hover are the same as before and the paint alone has changed, so the dimming
    // of "clip.mp4" comes from the colour mode.
    canvas.render(renderer);
    const QColor clip = canvas.at(middle(canvas.geometry, sectorOf(*renderer.layout, NodeID{5})));
    EXPECT_TRUE(near(clip, over(background, SunburstRenderer::qColor(renderer.paint->color(NodeID{5}, 0)), 0.4)))
        << describe(clip);
}

TEST(SunburstRenderer, TranslucentMapsLandWhereThePainterStands) {
    // A dimmed map is drawn the same on a dense display and through a shifted painter, as a window's child is.
    const MapFixture fixture;
    Canvas canvas;
    auto renderer = rendererFor(fixture, canvas);
    renderer.hover = HoverTarget::category(ColorGroup::content(ContentCategory::video));
    struct Case {
        double ratio;
        QPointF shift;
    };
    // The cases cover a dense display without a shift, the same with one, a fractional density,
    // and a shift at one pixel a point. Dimming drawn through a layer that ignored the density or
    // the shift would land beside its sector in one of them.
    for (const auto& [ratio, shift] : {Case{2, {0, 0}}, Case{2, {13, 7}}, Case{1.5, {10, 4}}, Case{1, {3, 11}}}) {
        const QImage image = renderAt(renderer, ratio, shift);
        int sampled = 0;
        for (const auto& ring : renderer.layout->rings) {
            for (const auto& sector : ring) {
                const NodeID node = *sector.node();
                const double strength = fixture.content->category(node) == ContentCategory::video ? 1.0 : 0.18;
                const QColor want =
                    over(background, SunburstRenderer::qColor(renderer.paint->color(node, int(sector.ring))), strength);
                // The shift is added before scaling, as the painter does: the point (200, 100)
                // under a shift of (13, 7) at a ratio of 2 lies at pixel (426, 214).
                const QColor got = image.pixelColor(((middle(canvas.geometry, sector) + shift) * ratio).toPoint());
                EXPECT_TRUE(near(got, want)) << ratio << " " << fixture.tree->name(node) << ": " << describe(got)
                                             << " want " << describe(want);
                ++sampled;
            }
        }
        EXPECT_GE(sampled, 5);
        // Nothing lands outside the map's square: the corner keeps the background.
        EXPECT_TRUE(near(image.pixelColor(1, 1), background)) << ratio;
    }
}

TEST(SunburstRenderer, DimmedMapsOverAKnownBackdropLookAsIfBlended) {
    // Told the opaque colour beneath it, the renderer fills dimmed sectors, small objects and the faded hatching
    // with their colours mixed over it instead of blending them through a layer where the lines between sectors
    // hide the fills' edges; the picture must not change. Where they do not (one pixel a point), it blends.
    application();
    // The tree is built to hold all that can be dimmed at once: a folder still being scanned, and
    // 200 files of one byte that are too small for sectors of their own. With 12000 bytes of
    // capacity and 4000 free, 8000 are used and 1200 found, which leaves 6800 unaccounted for and
    // hatched.
    auto rows = MapFixture::defaultRows();
    rows[1].flags = NodeFlags::stillScanning;
    for (int i = 0; i < 200; ++i) rows.push_back(file(0, "tiny" + std::to_string(i), 1));
    const MapFixture fixture(rows);
    Canvas canvas;
    const QColor backdrop(40, 60, 90);
    // Gives a fresh renderer per case, so that a hover or change set in one doesn't carry over to
    // the next. The layout is rebuilt from the same input each time, so the fractions taken from
    // one fit them all.
    const auto base = [&] {
        auto renderer = rendererFor(fixture, canvas, VolumeCapacity{12000, 4000});
        renderer.style.windowBackground = backdrop;
        return renderer;
    };
    MapChanges changes;
    // Held in a variable because `shot` refers into it; the renderer that base() returned is gone
    // after this line.
    const auto layout = base().layout;
    const SunburstSector& shot = sectorOf(*layout, NodeID{4});
    changes.projection.pieces.push_back({NodeID{4}, 0, shot.end - shot.span() / 3, shot.end, 100, shot.start});
    struct Case {
        const char* name;
        std::function<void(SunburstRenderer&)> set;
    };
    const std::vector<Case> cases{
        {"still scanning", [](SunburstRenderer&) {}},
        {"legend hover",
         [](SunburstRenderer& r) { r.hover = HoverTarget::category(ColorGroup::content(ContentCategory::video)); }},
        {"node hover", [](SunburstRenderer& r) { r.hover = HoverTarget::node(NodeID{4}); }},
        {"changes", [&](SunburstRenderer& r) { r.changes = changes; }},
    };
    const auto render = [&](const SunburstRenderer& renderer, double ratio) {
        QImage image(int(400 * ratio), int(400 * ratio), QImage::Format_ARGB32_Premultiplied);
        image.setDevicePixelRatio(ratio);
        // The fill has to be the very colour that the mixing renderer is told of below, or the two
        // pictures would differ by right.
        image.fill(backdrop);
        QPainter painter(&image);
        renderer.draw(painter);
        return image;
    };
    for (const auto& [name, set] : cases) {
        for (const double ratio : {1.0, 2.0, 3.0}) {
            auto blended = base();
            set(blended);
            // Copied after the case has been applied, so the two renderers differ in the backdrop
            // alone.
            auto mixed = blended;
            mixed.style.backdrop = backdrop;
            const QImage want = render(blended, ratio);
            const QImage got = render(mixed, ratio);
            // Only the faint edge where a line meets the centre disc may differ by a few levels.
            int off = 0;
            // Two measures, since neither is enough alone: the worst pixel bounds how visible a
            // difference is, and the number of pixels off by more than 2 bounds how far it
            // spreads.
            int worst = 0;
            for (int y = 0; y < want.height(); ++y) {
                for (int x = 0; x < want.width(); ++x) {
                    const int d = difference(want.pixelColor(x, y), got.pixelColor(x, y));
                    off += d > 2;
                    worst = std::max(worst, d);
                }
            }
            // At one pixel a point both renderers blend, so the pictures must be identical. At a
            // ratio of 2 the image has 640,000 pixels, of which at most 640 may be off.
            EXPECT_LE(worst, ratio == 1 ? 0 : 6) << name << " at " << ratio;
            EXPECT_LE(off, want.width() * want.height() / 1000) << name << " at " << ratio;
        }
    }
}

TEST(SunburstRenderer, SeparatorsRunAlongEverySideAndRingEdgeAsThinAsBefore) {
    // The lines are drawn together for the whole map, not per sector: each side and each ring edge still gets its
    // line, in place and no wider than the 0.75-point line, on a dense display and through a shifted painter.
    const MapFixture fixture;
    Canvas canvas;
    auto renderer = rendererFor(fixture, canvas);
    // The separators are drawn in the window's background colour. Pure blue on a white image makes
    // them easy to tell from the sectors' fills and from the unpainted canvas.
    const QColor line(0, 0, 255);
    renderer.style.windowBackground = line;
    const auto distance = [](const QColor& a, const QColor& b) {
        return std::abs(a.red() - b.red()) + std::abs(a.green() - b.green()) + std::abs(a.blue() - b.blue());
    };
    struct Case {
        double ratio;
        QPointF shift;
    };
    for (const auto& [ratio, shift] : {Case{2, {0, 0}}, Case{3, {5, 2}}}) {
        QImage image(int((400 + shift.x()) * ratio), int((400 + shift.y()) * ratio), QImage::Format_ARGB32_Premultiplied);
        image.setDevicePixelRatio(ratio);
        image.fill(background);
        {
            // The inner scope ends the painter, and with it the drawing, before pixels are read.
            QPainter painter(&image);
            painter.translate(shift);
            renderer.draw(painter);
        }
        const auto pixel = [&, shift = shift, ratio = ratio](QPointF at) {
            const QPointF device = (at + shift) * ratio;
            return image.pixelColor(int(std::floor(device.x())), int(std::floor(device.y())));
        };
        const auto g = canvas.geometry;
        int sampled = 0;
        for (const auto& ring : renderer.layout->rings) {
            for (const auto& sector : ring) {
                const QColor fill = SunburstRenderer::qColor(renderer.paint->color(*sector.node(), int(sector.ring)));
                const double mid = g.innerRadius(sector.ring) + g.ringThickness / 2;
                // At a radius of 100, for instance, 2 / 628.3 is about 0.0032 of the circle.
                const double across = 2 / (2 * std::numbers::pi * mid);  // 2 points along the arc at `mid`
                struct Point {
                    const char* where;
                    QPointF at;
                    bool onLine;
                };
                // Four points lie on the sector's outline and two lie 2 points inside it, well
                // past half the width of a 0.75-point line. The first four find a missing or
                // displaced line, the last two one that is too wide.
                for (const auto& [where, at, onLine] :
                     {Point{"start side", pointAt(g, mid, sector.start), true}, Point{"end side", pointAt(g, mid, sector.end), true},
                      Point{"inner edge", pointAt(g, g.innerRadius(sector.ring), (sector.start + sector.end) / 2), true},
                      Point{"outer edge", pointAt(g, g.outerRadius(sector.ring), (sector.start + sector.end) / 2), true},
                      Point{"inside the start side", pointAt(g, mid, sector.start + across), false},
                      Point{"inside the outer edge", pointAt(g, g.outerRadius(sector.ring) - 2, (sector.start + sector.end) / 2), false}}) {
                    const QColor got = pixel(at);
                    // A thin line may cover its pixel only in part, so the pixel has to be nearer
                    // to the line's colour than to the fill, not equal to it.
                    if (onLine) {
                        EXPECT_LT(distance(got, line), distance(got, fill))
                            << ratio << " " << fixture.tree->name(*sector.node()) << " " << where << ": " << describe(got);
                    } else {
                        EXPECT_TRUE(near(got, fill))
                            << ratio << " " << fixture.tree->name(*sector.node()) << " " << where << ": " << describe(got);
                    }
                }
                ++sampled;
            }
        }
        EXPECT_GE(sampled, 5);
    }
}

TEST(SunburstRenderer, StaleHoverAndSelectionAreNone) {
    const MapFixture fixture;
    Canvas canvas;
    auto renderer = rendererFor(fixture, canvas);
    // The tree has six nodes, so this one doesn't exist. Were it taken as a hover, everything
    // would dim as unrelated; full strength shows that it was ignored, and so was the selection.
    renderer.hover = HoverTarget::node(NodeID{4000});
    renderer.selection = NodeID{4000};
    canvas.render(renderer);
    expectNodeFills(canvas, renderer, [](NodeID) { return 1.0; });
}

TEST(SunburstRenderer, CentreDiscAndItsTint) {
    const MapFixture fixture;
    Canvas canvas;
    auto renderer = rendererFor(fixture, canvas);
    renderer.style.controlBackground = QColor(250, 250, 250);
    const QPointF center(canvas.geometry.centerX, canvas.geometry.centerY);
    canvas.render(renderer);
    EXPECT_TRUE(near(canvas.at(center), QColor(250, 250, 250)));
    // The tint is black at 0.08 over the disc: 250 × 0.92 = 230 in each channel.
    renderer.hover = HoverTarget::center();
    canvas.render(renderer);
    EXPECT_TRUE(near(canvas.at(center), over(QColor(250, 250, 250), Qt::black, 0.08))) << describe(canvas.at(center));
    // Nothing else dims.
    expectNodeFills(canvas, renderer, [](NodeID) { return 1.0; });
}

TEST(SunburstRenderer, ChangesFadeTheMapAndDrawTheirBands) {
    const MapFixture fixture;
    Canvas canvas;
    auto renderer = rendererFor(fixture, canvas);
    const SunburstSector& shot = sectorOf(*renderer.layout, NodeID{4});
    MapChanges changes;
    // "shot.jpg" grew by a third of its size: the band covers the last third of its sector.
    changes.projection.pieces.push_back({NodeID{4}, 0, shot.end - shot.span() / 3, shot.end, 100, shot.start});
    // The three are set together to check which one wins. With changes shown, unchanged nodes fade
    // to 0.08 instead of taking the hover's dimming, yet the hovered film still gets its veil.
    renderer.changes = changes;
    renderer.selection = NodeID{4};
    renderer.hover = HoverTarget::node(NodeID{2});
    canvas.render(renderer);
    for (const auto& ring : renderer.layout->rings) {
        for (const auto& sector : ring) {
            const NodeID node = *sector.node();
            if (node == NodeID{4}) continue;
            QColor want = over(background, SunburstRenderer::qColor(renderer.paint->color(node, int(sector.ring))), 0.08);
            if (node == NodeID{2}) want = over(want, QColor::fromRgbF(1, 1, 1, 0.3), 1);  // the hover stays on top
            const QColor got = canvas.at(middle(canvas.geometry, sector));
            EXPECT_TRUE(near(got, want)) << fixture.tree->name(node) << ": " << describe(got) << " want " << describe(want);
        }
    }
    const auto g = canvas.geometry;
    const double mid = g.innerRadius(0) + g.ringThickness / 2;
    // A quarter of the way in lies within the first two thirds, which the band leaves free. There
    // the changed sector shows its plain colour, without fading.
    const QColor unchangedPart = canvas.at(pointAt(g, mid, shot.start + shot.span() / 4));
    EXPECT_TRUE(near(unchangedPart, SunburstRenderer::qColor(renderer.paint->color(NodeID{4}, 0)))) << describe(unchangedPart);
    // A sixth before the end is the middle of the band, as far from both of its sides as possible.
    EXPECT_TRUE(near(canvas.at(pointAt(g, mid, shot.end - shot.span() / 6)), renderer.style.systemRed));
    // The selection outline lies over the band.
    const QColor edge = canvas.at(pointAt(g, g.outerRadius(0) - 1, shot.end - shot.span() / 6));
    EXPECT_TRUE(near(edge, renderer.style.accent, 40)) << describe(edge);
}

TEST(SunburstRenderer, SelectionWithoutASectorHasNoOutline) {
    // Many tiny files merge into small objects; the selected one has no sector of its own.
    std::vector<Row> rows{folder(-1, "root"), file(0, "big.mp4", 1'000'000)};
    for (int i = 0; i < 200; ++i) rows.push_back(file(0, "tiny" + std::to_string(i), 1));
    const MapFixture fixture(rows);
    Canvas canvas;
    auto renderer = rendererFor(fixture, canvas);
    // Magenta, so that a count of nearby colours over the whole image finds the outline and
    // nothing else of the map.
    renderer.style.accent = QColor(255, 0, 255);
    // The root is node 0 and "big.mp4" node 1, so the small files start at 2 and node 150 is
    // "tiny148".
    renderer.selection = NodeID{150};
    canvas.render(renderer);
    int accent = 0;
    for (int y = 0; y < canvas.image.height(); ++y) {
        for (int x = 0; x < canvas.image.width(); ++x) accent += near(canvas.image.pixelColor(x, y), QColor(255, 0, 255), 40);
    }
    EXPECT_EQ(accent, 0);
    // The counterpart: with the same renderer and accent, a node that has a sector does get its
    // outline, so the count of zero wasn't due to a selection that is never drawn. The big file
    // fills nearly the whole circle, so the fraction 0.3 lies inside it.
    renderer.selection = NodeID{1};
    canvas.render(renderer);
    const QColor edge = canvas.at(pointAt(canvas.geometry, canvas.geometry.outerRadius(0) - 1, 0.3));
    EXPECT_TRUE(near(edge, QColor(255, 0, 255), 30)) << describe(edge);
}

TEST(SunburstRenderer, VolumeSectorsReachTheEdgeWithAMarkFrom32Points) {
    // A scan that found 1000 bytes of a volume with 4000 used and 2000 free.
    const MapFixture fixture;
    Canvas canvas;
    auto renderer = rendererFor(fixture, canvas, VolumeCapacity{6000, 2000});
    canvas.render(renderer);
    const SunburstSector* unaccounted = nullptr;
    const SunburstSector* available = nullptr;
    // Volume sectors are looked up in the innermost ring, where the layout lists them; drawing
    // them out to the edge is the renderer's part. The pointers stay valid while the renderer
    // holds the layout.
    for (const auto& sector : renderer.layout->rings[0]) {
        if (std::holds_alternative<SunburstSector::Unaccounted>(sector.content)) unaccounted = &sector;
        if (std::holds_alternative<SunburstSector::Available>(sector.content)) available = &sector;
    }
    ASSERT_TRUE(unaccounted && available);
    const auto g = canvas.geometry;
    // The fixture's tree is two levels deep. With more than two rings the last one holds no node
    // sectors, so what is painted there comes from the volume sectors.
    ASSERT_GT(g.ringCount, 2);
    const double outerMid = g.innerRadius(g.ringCount - 1) + g.ringThickness / 2;
    // Grey (and its hatching, at most 0.1 black) out in the last ring, beyond the layout's two rings.
    const QColor grey = canvas.at(pointAt(g, outerMid, unaccounted->start + 0.013));
    EXPECT_GE(grey.red(), 195);
    EXPECT_LE(grey.red(), 224);
    // The dashed outline of the free space runs along the outer edge.
    int dashes = 0;
    // Samples along the arc in steps of a thousandth of the circle, keeping 0.01 away from the
    // sector's sides so that their lines don't count. The free space is 2000 of 6000 bytes, which
    // makes about 313 samples; some fall in the gaps between dashes, hence the low limit.
    for (double f = available->start + 0.01; f < available->end - 0.01; f += 0.001) {
        dashes += canvas.at(pointAt(g, g.outerRadius(g.ringCount - 1) - 0.5, f)).red() < 235;
    }
    EXPECT_GT(dashes, 10);
    // The mark: "?" in primary at 0.5, far darker than the hatching.
    const auto darkest = [&](QPointF at) {
        int least = 255;
        for (int dy = -8; dy <= 8; ++dy) {
            for (int dx = -8; dx <= 8; ++dx) least = std::min(least, canvas.image.pixelColor(at.toPoint() + QPoint(dx, dy)).red());
        }
        return least;
    };
    // Halfway between the centre disc and the outer edge, which is where the mark is looked for
    // and where the sector's width is measured.
    const double markRadius = (g.centerRadius + g.outerRadius(g.ringCount - 1)) / 2;
    const QPointF mark = pointAt(g, markRadius, (unaccounted->start + unaccounted->end) / 2);
    EXPECT_LT(darkest(mark), 160);

    // A thin unaccounted sector keeps its hatching but has no mark.
    auto thin = rendererFor(fixture, canvas, VolumeCapacity{1000 + 30 + 100000, 100000});
    canvas.render(thin);
    for (const auto& sector : thin.layout->rings[0]) {
        if (!std::holds_alternative<SunburstSector::Unaccounted>(sector.content)) continue;
        // 30 bytes of a capacity of 101,030 are about 0.0003 of the circle, less than half a point
        // of arc at this radius. The assertion confirms that the case really lies below the 32
        // points a mark needs.
        ASSERT_LT(sector.span() * 2 * std::numbers::pi * markRadius, 32);
        EXPECT_GT(darkest(pointAt(g, markRadius, (sector.start + sector.end) / 2)), 160);
    }
}

TEST(SunburstRenderer, DegenerateSizesDrawWithoutFault) {
    const MapFixture fixture;
    // Covers no area at all, a sliver far higher than wide, and two squares on either side of 200
    // points. There is nothing to compare: the test passes if layout and drawing come through
    // without failing.
    for (auto [w, h] : {std::pair{0.0, 0.0}, std::pair{1.0, 300.0}, std::pair{199.0, 199.0}, std::pair{200.0, 200.0}}) {
        SunburstRenderer renderer;
        renderer.tree = fixture.tree;
        renderer.geometry = SunburstGeometry(4, w, h, 34, 10);
        renderer.layout = fixture.layout(renderer.geometry);
        renderer.paint = fixture.paint();
        // At least one pixel each way, since an image without area is null and can't be painted
        // on. The geometry still gets the true size, zero included.
        QImage image(std::max(1, int(w)), std::max(1, int(h)), QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::white);
        QPainter painter(&image);
        renderer.draw(painter);
    }
}

TEST(SunburstRenderer, ChangedSectorsKeepTheirColourAndAnAntialiasedBandAtEveryDensity) {
    // "shot.jpg" grew by 37 % of its size. Its band's start side lies inside the sector, away from any outline: there
    // the map must match an antialiased fill of the band over the sector at every density and offset, and with the
    // outlines of increased contrast, whichever way the sector and its band are drawn.
    const MapFixture fixture;
    Canvas canvas;
    auto renderer = rendererFor(fixture, canvas);
    const SunburstSector& shot = sectorOf(*renderer.layout, NodeID{4});
    // The band is measured back from the sector's end, so the part that didn't change lies first,
    // between shot.start and here.
    const double start = shot.end - shot.span() * 0.37;
    MapChanges changes;
    changes.projection.pieces.push_back({NodeID{4}, 0, start, shot.end, 111, shot.start});
    renderer.changes = changes;
    const QColor colour = SunburstRenderer::qColor(renderer.paint->color(NodeID{4}, 0));
    const auto g = canvas.geometry;
    const QPointF center(g.centerX, g.centerY);
    const double inner = g.innerRadius(0), outer = g.outerRadius(0), mid = (inner + outer) / 2;
    struct Case {
        double ratio;
        QPointF shift;
        bool increasedContrast;
    };
    for (const auto& [ratio, shift, contrast] : {Case{1, {0, 0}, false}, Case{2, {0, 0}, false}, Case{2, {13, 7}, false},
                                                 Case{3, {5, 2}, false}, Case{1.5, {10, 4}, false}, Case{2, {0, 0}, true}}) {
        renderer.increasedContrast = contrast;
        const QImage image = renderAt(renderer, ratio, shift);
        // The same size, density and background as the map's image, so that pixelAt() reads both
        // at the same place.
        QImage reference(image.size(), QImage::Format_ARGB32_Premultiplied);
        reference.setDevicePixelRatio(ratio);
        reference.fill(background);
        {
            QPainter painter(&reference);
            painter.setRenderHint(QPainter::Antialiasing);
            painter.translate(shift);
            // The sector goes first and the band over it, both antialiased, so that the pixels
            // along the band's side mix the two colours. No separators are drawn here, which is
            // why the comparison below keeps away from the outline.
            painter.fillPath(SunburstRenderer::segmentPath(center, inner, outer, shot.start, shot.end), colour);
            painter.fillPath(SunburstRenderer::segmentPath(center, inner, outer, start, shot.end), renderer.style.systemRed);
        }
        const auto label = [ratio = ratio, contrast = contrast] {
            return std::to_string(ratio) + (contrast ? " increased contrast" : "");
        };
        // The middles of the unchanged part and of the band, away from all edges, have to show
        // their colours unmixed. In increased contrast this holds too.
        EXPECT_TRUE(near(pixelAt(image, ratio, shift, pointAt(g, mid, (shot.start + start) / 2)), colour)) << label();
        EXPECT_TRUE(near(pixelAt(image, ratio, shift, pointAt(g, mid, (start + shot.end) / 2)), renderer.style.systemRed))
            << label();
        // Across the start side, from three device pixels before it to three past it, clear of the arcs.
        const double theta = SunburstGeometry::angle(start);
        // A vector of length one along the arc, at right angles to the radius at the band's start.
        // Multiplied by d / ratio it moves by device pixels: d = 3 at a ratio of 2 is 1.5 points.
        const QPointF across(-std::sin(theta), std::cos(theta));
        int worst = 0, blended = 0;
        // Steps of half a device pixel along the radius, so no pixel on the way is skipped at any
        // density. The 3 points left out at both ends keep clear of the ring's arcs and their
        // lines.
        for (double r = inner + 3; r <= outer - 3; r += 0.5 / ratio) {
            for (double d = -3; d <= 3; d += 0.5) {
                const QPointF at = pointAt(g, r, start) + across * (d / ratio);
                const QColor want = pixelAt(reference, ratio, shift, at);
                worst = std::max(worst, difference(pixelAt(image, ratio, shift, at), want));
                // Counts reference samples that differ clearly from both colours. Requiring more
                // than 10 below proves that the samples crossed an antialiased side and not flat
                // colour, where any way of drawing would match.
                blended += difference(want, colour) > 20 && difference(want, renderer.style.systemRed) > 20;
            }
        }
        EXPECT_LE(worst, 8) << label();
        EXPECT_GT(blended, 10) << label();
    }
}

TEST(SunburstRenderer, BadgesLieOnTheirTranslucentBackgrounds) {
    // Two badges of different widths on two rings: each background is the window's colour at 0.85 over the map
    // beneath, within its rectangle only, at every density and offset.
    application();
    const MapFixture fixture;
    Canvas canvas;
    auto renderer = rendererFor(fixture, canvas);
    renderer.style.windowBackground = QColor(0, 0, 255);
    const SunburstSector& films = sectorOf(*renderer.layout, NodeID{1});
    const SunburstSector& film = sectorOf(*renderer.layout, NodeID{2});
    MapChanges changes;
    // The two changes differ in length and in sign, and the second is marked as uncertain, so the
    // texts and with them the rectangles differ in width.
    changes.projection.pieces.push_back({NodeID{1}, 0, films.end - films.span() / 2, films.end, 150'000'000, films.start});
    changes.projection.pieces.push_back({NodeID{2}, 1, film.end - film.span() / 2, film.end, -5, film.start});
    changes.labels[NodeID{1}] = {150'000'000, false};
    changes.labels[NodeID{2}] = {-5, true};
    renderer.changes = changes;
    const auto text = [](const MapChanges::Label& label) {
        return ChangeOverlay::BadgeText{label.isUncertain ? "≈ " : "", label.bytes > 0 ? "▲" : "▼",
                                        " " + std::to_string(std::abs(label.bytes)), label.bytes > 0};
    };
    const QFontMetricsF metrics(renderer.style.badgeFont);
    // The expected rectangles are worked out here with the text function that the renderer gets
    // below and with its badge font. If the renderer's way of measuring changes, this measuring
    // has to change with it, or the samples will miss the badges.
    const auto badges = ChangeOverlay::placeBadges(
        changes.projection.pieces, changes.labels, canvas.geometry, text, [&](const ChangeOverlay::BadgeText& t) {
            return metrics.boundingRect(QRectF(0, 0, 300, 40), Qt::AlignLeft | Qt::AlignTop,
                                        QString::fromStdString(t.lead + t.arrow + t.amount)).size();
        });
    ASSERT_EQ(badges.size(), 2u);
    // With equal widths the test couldn't tell a background of the right size from one that took
    // over the other badge's.
    ASSERT_NE(badges[0].rect.width(), badges[1].rect.width());
    struct Case {
        double ratio;
        QPointF shift;
    };
    for (const auto& [ratio, shift] : {Case{1, {0, 0}}, Case{2, {0, 0}}, Case{2, {13, 7}}, Case{1.5, {10, 4}}}) {
        // Without a badgeText function the map is drawn with its bands but no badges. This picture
        // is what the backgrounds are blended over, and what must remain outside them.
        const QImage beneath = renderAt(renderer, ratio, shift);
        auto withBadges = renderer;
        withBadges.badgeText = text;
        const QImage image = renderAt(withBadges, ratio, shift);
        for (const auto& badge : badges) {
            const double y = badge.rect.center().y();
            // The padding left and right of the text, and a point and a half outside the rectangle.
            for (const double x : {badge.rect.left() + 2, badge.rect.right() - 2}) {
                const QPointF at(x, y);
                // A red channel of 200 beneath becomes 200 × 0.15 = 30, because the window's
                // colour here has no red. The tolerance is 3, a little wider than usual.
                const QColor want = over(pixelAt(beneath, ratio, shift, at), renderer.style.windowBackground, 0.85);
                EXPECT_TRUE(near(pixelAt(image, ratio, shift, at), want, 3))
                    << ratio << " at " << x << ": " << describe(pixelAt(image, ratio, shift, at)) << " want " << describe(want);
            }
            for (const QPointF at : {QPointF(badge.rect.left() - 1.5, y), QPointF(badge.rect.right() + 1.5, y),
                                     QPointF(badge.rect.center().x(), badge.rect.top() - 1.5)}) {
                // Exact equality, with no tolerance: drawing a badge must not change a pixel
                // beyond its rectangle, not even by rounding.
                EXPECT_EQ(pixelAt(image, ratio, shift, at), pixelAt(beneath, ratio, shift, at)) << ratio;
            }
        }
    }
}
