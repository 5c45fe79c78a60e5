// Benchmark of the views.
// Painting the map of a five-million-node tree at 1320 × 800, at device pixel ratio 1 and 2: once per
// colour mode (the owner mode with long owner keys, since the palette hashes the key on every call), under
// a node hover, a legend hover and a change overlay of 200 pieces; and one hover step of the pointer (hit
// test, the model's write, the repaint of the map and the hover card). The layout comes from the
// navigator's cache: a paint's cost follows the sectors drawn, never the tree's nodes. The processor time is
// the whole process's, so that work Qt hands to its own threads counts too.
#include <benchmark/benchmark.h>

#include <array>
#include <memory>
#include <random>
#include <string>

#include <QApplication>
#include <QMouseEvent>
#include <QImage>
#include <QPainter>

#include "Ferrowind/Map/Views/HoverCard.hpp"
#include "Ferrowind/Map/MapModel.hpp"
#include "Ferrowind/Map/Views/SunburstRenderer.hpp"
#include "Ferrowind/Map/Views/SunburstView.hpp"
#include "Ferrowind/Map/HoverCardContent.hpp"
#include "Ferrowind/Model/Navigator.hpp"
#include "SablemereCore/Maps/BucketMap.hpp"
#include "SablemereCore/Maps/ColorMap.hpp"
#include "SablemereCore/Maps/ContentMap.hpp"
#include "SablemereCore/Maps/OwnerMapping.hpp"
#include "SablemereCore/Platform/Calendar.hpp"
#include "SablemereCore/Scan/ByteFormat.hpp"
#include "SablemereCore/Scan/ScanCoverage.hpp"
#include "SablemereCore/Scan/ScanTree.hpp"
#include "SablemereCore/Scan/TreeBuilder.hpp"
#include "SyntheticTree.hpp"

namespace ferrowind {
namespace {

using namespace sablemere;

constexpr std::int32_t kNodes = 5'000'000;
// The file names pick an entry with % 12, so that number has to change together with this list: a
// larger one would read past its end.
constexpr std::array<std::string_view, 12> kExtensions{"jpg", "png", "mp4", "mp3", "pdf", "txt",
                                                       "js",  "json", "o",  "zip", "log", "dat"};
// The date and the time zone are fixed, so file ages, and the colours derived from them, do not
// depend on when or where the benchmark runs. The order matters too, as now is computed from
// calendar when the program starts.
const Calendar calendar = Calendar::utc();
const Date now = calendar.date({2024, 6, 15, 10, 0, 0});

// Creates the application on the first call and returns the same one later, so any benchmark can
// run first or alone. QApplication keeps references to argc and argv, which is why they are
// static. It is never deleted, so its end cannot clash with the destruction of other static
// objects.
QApplication& application() {
    static int argc = 1;
    static char name[] = "map_view";
    static char* argv[] = {name, nullptr};
    static QApplication* app = [] {
        qputenv("QT_QPA_PLATFORM", "offscreen");
        return new QApplication(argc, argv);
    }();
    return *app;
}

std::shared_ptr<const ScanTree> makeTree() {
    TreeBuilder builder("home", NodeKind::directory, std::nullopt, kNodes);
    std::int32_t serial = 0;
    // The remainder spreads the dates over the three years before now, which are 94,608,000
    // seconds. A pick of 86,400 gives exactly one day before.
    const auto dateOf = [&](std::uint64_t pick) { return now.addingSeconds(-static_cast<double>(pick % (3 * 365 * 86400))); };
    bench::growSyntheticTree(builder, kNodes, [&](NodeID parent, std::uint64_t pick, bool folder) {
        // One pick in twenty becomes hidden, folders and files alike. The attributes read the pick
        // from different bit positions, so they do not all change together.
        const bool hidden = (pick >> 40) % 20 == 0;
        if (folder) {
            return builder.append(parent, "folder " + std::to_string(++serial), NodeKind::directory, std::nullopt,
                                  std::nullopt, std::nullopt, dateOf(pick >> 8), dateOf(pick >> 16), hidden);
        }
        const auto bytes = static_cast<std::int64_t>((pick >> 24) % 2'000'000);
        // The logical size is up to 4,095 bytes below the size on disk, which gives the mode that
        // compares the two something to show. For small files it can fall below zero: 1,000 bytes
        // less 3,000 gives -2,000, which the append below raises to 0.
        const auto logical = bytes - static_cast<std::int64_t>((pick >> 50) % 4096);
        const std::string name = "file " + std::to_string(++serial) + "." + std::string(kExtensions[(pick >> 8) % 12]);
        return builder.append(parent, name, NodeKind::file, bytes, std::max<std::int64_t>(logical, 0), std::nullopt,
                              dateOf(pick >> 12), dateOf(pick >> 20), hidden);
    });
    return builder.finish(FileURL::directory("/home"), ScanCoverage::whole(), true);
}

/// 64 owners with keys of 200 characters, one per subtree below the root's children.
class LongKeyOwnerMap final : public OwnerMapping {
public:
    // Owners and groups are filled in the same order as the bucket numbers, so index i means the
    // same owner in all three.
    explicit LongKeyOwnerMap(const ScanTree& tree) : map_(tree, 64, 63, bucketsOf(tree)) {
        for (int i = 0; i < 64; ++i) {
            // The number at the end keeps the keys distinct, because the fill letter repeats after
            // 26. Owners 0 and 26 are both filled with "a" and differ only in the last characters,
            // so comparing them has to read nearly the whole key.
            owners_.push_back({"app:org.example." + std::string(180, char('a' + i % 26)) + std::to_string(i),
                               "Application " + std::to_string(i)});
            groups_.push_back(ColorGroup::owner(owners_.back()));
        }
    }
    const std::vector<ColorGroup>& groups() const override { return groups_; }
    const BucketMap& buckets() const override { return map_; }
    const std::vector<OwnerIdentity>& owners() const override { return owners_; }

private:
    // Gives each child of the root the next bucket in turn, starting again at 0 after 64 children,
    // and lets everything below inherit it. One pass is enough only because a parent's row comes
    // before those of its children; otherwise a child would copy the initial 63. Row 0, the root,
    // keeps that 63.
    static std::vector<std::int32_t> bucketsOf(const ScanTree& tree) {
        std::vector<std::int32_t> buckets(static_cast<std::size_t>(tree.nodeCount()), 63);
        const auto& parents = tree.parents();
        std::int32_t next = 0;
        for (std::size_t row = 1; row < buckets.size(); ++row) {
            const auto parent = static_cast<std::size_t>(parents[row]);
            buckets[row] = parent == 0 ? (next++ % 64) : buckets[parent];
        }
        return buckets;
    }

    std::vector<OwnerIdentity> owners_;
    std::vector<ColorGroup> groups_;
    BucketMap map_;
};

class LongKeyOwners final : public OwnerMapMaker {
public:
    std::shared_ptr<const OwnerMapping> ownerMapping(const ScanTree& tree) const override {
        return std::make_shared<LongKeyOwnerMap>(tree);
    }
};

// The order of the members matters: content is built from *tree, so tree has to be declared first.
// mapRoot stands below the constructor but still gets its initial value before the constructor's
// body runs.
struct Scene {
    std::shared_ptr<const ScanTree> tree = makeTree();
    std::shared_ptr<const ContentMap> content = std::make_shared<ContentMap>(*tree);
    // One map per colour mode, in the order of kAllColorModes. rendererFor looks a map up by the
    // numeric value of the mode, so that order and the values of the enum have to agree.
    std::array<std::shared_ptr<const ColorMap>, 7> maps;
    SunburstGeometry geometry{4, 1320, 800, 34, 10};
    std::shared_ptr<const SunburstLayout> layout;
    Navigator navigator;

    Scene() {
        // Local to the constructor, so the colour maps may use the pointer they are given only
        // while they are being built.
        const LongKeyOwners owners;
        for (std::size_t i = 0; i < maps.size(); ++i) {
            maps[i] = std::make_shared<ColorMap>(*tree, kAllColorModes[i], content, nullptr, now, calendar, &owners);
        }
        // The lambda captures this, so the scene must stay at its address. It does, as the static
        // object in scene().
        navigator.setTreeProvider([this] { return tree; });
        // The synthetic tree puts nearly all of its bytes into one folder per level, so its root draws a few
        // sectors only. The map is shown where the user would end up: down the largest folders to the folder
        // whose rings hold the most sectors.
        NodeID root = NodeID::root;
        // Goes down through the first child of each folder, at most 64 levels, and keeps the
        // layout with the most sectors. The comparison is strict, so a tie keeps the upper folder:
        // with counts of 5, 40 and 40 the second level wins. The first pass always stores its
        // candidate, as there is no layout yet.
        for (int depth = 0; depth < 64 && tree->childCount(root) > 0; ++depth) {
            auto candidate = navigator.layout(geometry, root, std::nullopt);
            if (!layout || candidate->sectorCount() > layout->sectorCount()) {
                layout = std::move(candidate);
                mapRoot = root;
            }
            root = tree->children(root)[0];
        }
        // Asks again for the chosen folder, so that the navigator's latest layout is the one the
        // benchmarks use and not the deepest candidate tried.
        layout = navigator.layout(geometry, mapRoot, std::nullopt);
    }
    NodeID mapRoot = NodeID::root;
};

// The application is created first, so it exists while the scene is built. The five million nodes
// are made once, on the first call, and shared by all benchmarks here.
Scene& scene() {
    application();
    static Scene shared;
    return shared;
}

// Returns a renderer by value. Callers set the hover, the selection or the changes on their own
// copy, while the tree, layout and colour map behind it stay shared.
SunburstRenderer rendererFor(ColorMode mode) {
    Scene& s = scene();
    SunburstRenderer renderer;
    renderer.tree = s.tree;
    renderer.layout = s.layout;
    renderer.geometry = s.geometry;
    renderer.paint = MapPaint{s.tree, mode, s.content, s.maps[static_cast<std::size_t>(mode)], false};
    renderer.showsLock = true;
    // The view fills its background before the map, as the loop below fills the image.
    renderer.style.backdrop = QColor(Qt::white);
    // Pixel sizes instead of point sizes keep the text the same size whatever resolution the
    // screen reports.
    renderer.style.markFont.setPixelSize(20);
    renderer.style.badgeFont.setPixelSize(11);
    // The sign is carried by the arrow, so the amount is formatted without it. An uncertain label
    // of -2,000 bytes gives "≈ ", "▼" and the text for 2,000. Zero would count as a fall, but the
    // overlay below never passes it.
    renderer.badgeText = [](const MapChanges::Label& label) {
        return ChangeOverlay::BadgeText{label.isUncertain ? "≈ " : "", label.bytes > 0 ? "▲" : "▼",
                                        " " + ByteFormat::string(label.bytes < 0 ? -label.bytes : label.bytes),
                                        label.bytes > 0};
    };
    return renderer;
}

void paintBenchmark(benchmark::State& state, const SunburstRenderer& renderer) {
    application();
    const double ratio = static_cast<double>(state.range(0));
    // At ratio 2 the image has 2640 × 1600 pixels. The device pixel ratio set next lets the
    // painter keep working in 1320 × 800 units, so the same geometry serves both sizes.
    QImage image(int(1320 * ratio), int(800 * ratio), QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(ratio);
    for (auto _ : state) {
        // Each pass starts from the same white image, so translucent edges do not build up over
        // earlier passes. The fill is part of the measured time, as it is in the view.
        image.fill(Qt::white);
        QPainter painter(&image);
        renderer.draw(painter);
    }
    // The counters describe the load and not the speed: a changed time means something only if
    // these numbers stayed the same.
    state.counters["sectors"] = static_cast<double>(renderer.layout->sectorCount());
    state.counters["rings"] = static_cast<double>(renderer.layout->rings.size());
    state.counters["nodes"] = static_cast<double>(renderer.tree->nodeCount());
    state.counters["depth"] = static_cast<double>(renderer.tree->depth(scene().mapRoot));
}

// The renderer is complete before paintBenchmark enters its timed loop, so building the scene on
// the first call is not measured.
void BM_Paint(benchmark::State& state, ColorMode mode) { paintBenchmark(state, rendererFor(mode)); }
// The arguments 1 and 2 are the device pixel ratios that paintBenchmark reads through
// state.range(0).
BENCHMARK_CAPTURE(BM_Paint, contentType, ColorMode::contentType)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime();
BENCHMARK_CAPTURE(BM_Paint, owner, ColorMode::owner)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime();
BENCHMARK_CAPTURE(BM_Paint, lastModified, ColorMode::lastModified)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime();
BENCHMARK_CAPTURE(BM_Paint, created, ColorMode::created)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime();
BENCHMARK_CAPTURE(BM_Paint, caches, ColorMode::caches)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime();
BENCHMARK_CAPTURE(BM_Paint, hiddenFromFinder, ColorMode::hiddenFromFinder)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime();
BENCHMARK_CAPTURE(BM_Paint, onDiskVsSize, ColorMode::onDiskVsSize)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime();

/// A node of the second ring, so that its branch and the places of its owner stay bright.
NodeID hoveredNode() {
    // Takes the first sector of the second ring that stands for a node and passes over those that
    // do not. With fewer than two rings, at(1) throws; with no such sector, the root is returned.
    const auto& rings = scene().layout->rings;
    for (const auto& sector : rings.at(1)) {
        if (const auto node = sector.node()) return *node;
    }
    return NodeID::root;
}

void BM_PaintNodeHover(benchmark::State& state) {
    auto renderer = rendererFor(ColorMode::owner);
    renderer.hover = HoverTarget::node(hoveredNode());
    // The layout is fixed, so both calls give the same node and the selection lies on the hovered
    // sector.
    renderer.selection = hoveredNode();
    paintBenchmark(state, renderer);
}
BENCHMARK(BM_PaintNodeHover)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime();

void BM_PaintLegendHover(benchmark::State& state) {
    auto renderer = rendererFor(ColorMode::contentType);
    // A category is hovered here instead of a node, so the target is a whole colour group that may
    // be spread across the map.
    renderer.hover = HoverTarget::category(ColorGroup::content(ContentCategory::photos));
    paintBenchmark(state, renderer);
}
BENCHMARK(BM_PaintLegendHover)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime();

void BM_PaintChangeOverlay(benchmark::State& state) {
    auto renderer = rendererFor(ColorMode::contentType);
    MapChanges changes;
    std::int64_t serial = 0;
    for (const auto& ring : scene().layout->rings) {
        for (const auto& sector : ring) {
            const auto node = sector.node();
            // Every drawn folder changed: as many pieces as the overlay may meet on one screen.
            if (!node || changes.projection.pieces.size() >= 200) continue;
            ++serial;
            // Growth and shrinkage alternate, so both kinds of mark are painted: a sector of 1,200
            // bytes gives +400 on an odd turn and -300 on an even one. Very small sectors round to
            // 0, which is replaced by 1 below so that every piece is a real change.
            const std::int64_t change = serial % 2 ? sector.bytes / 3 : -sector.bytes / 4;
            // The piece covers the last 30 percent of its sector: one that runs from 0.20 to 0.30
            // gets a piece from 0.27 to 0.30.
            changes.projection.pieces.push_back({*node, sector.ring, sector.end - sector.span() * 0.3, sector.end,
                                                 change == 0 ? 1 : change, sector.start});
            // The label repeats the amount of the piece, and every fifth one is marked uncertain,
            // so the longer badge text is painted too.
            changes.labels[*node] = {change == 0 ? 1 : change, serial % 5 == 0};
        }
    }
    // Read before the move on the next line, which empties the list. It reports the true number,
    // which is below 200 if the layout has fewer suitable sectors.
    state.counters["pieces"] = static_cast<double>(changes.projection.pieces.size());
    renderer.changes = std::move(changes);
    paintBenchmark(state, renderer);
}
BENCHMARK(BM_PaintChangeOverlay)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime();

/// One pointer move: hit test against the cached layout, the new target, and the repaint of the map.
void BM_HoverStep(benchmark::State& state) {
    application();
    auto renderer = rendererFor(ColorMode::owner);
    const SunburstGeometry& g = renderer.geometry;
    // The fixed seed repeats the same sequence of random numbers in every run, so results can be
    // compared.
    std::mt19937 random(3);
    // The points fill a square of 780 units around the centre. Its corners lie further out than
    // its sides, so some moves may hit nothing.
    std::uniform_real_distribution<double> x(g.centerX - 390, g.centerX + 390), y(g.centerY - 390, g.centerY + 390);
    QImage image(1320, 800, QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state) {
        // Cleared first, so that a point outside every sector paints the map without a hover and
        // does not keep the previous one.
        renderer.hover.reset();
        const auto hit = g.hit(x(random), y(random));
        // A hit on a ring gives only the ring's number and the fraction around it. The layout then
        // finds the sector there, and both that sector and its node may be missing.
        if (const auto* ring = std::get_if<SunburstGeometry::Ring>(&hit)) {
            if (const auto sector = renderer.layout->sector(ring->ring, ring->fraction)) {
                if (const auto node = sector->node()) renderer.hover = HoverTarget::node(*node);
            }
        } else if (std::holds_alternative<SunburstGeometry::Center>(hit)) {
            renderer.hover = HoverTarget::center();
        }
        image.fill(Qt::white);
        QPainter painter(&image);
        renderer.draw(painter);
    }
}
BENCHMARK(BM_HoverStep)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime();

/// The model as the map view sees it, over the scene: the navigator's layout and a hover that the view writes.
class SceneModel final : public MapModel {
public:
    // Public, so that the benchmark can read what the view wrote and hand it to the hover card.
    std::optional<HoverTarget> hover;
    std::shared_ptr<const ScanTree> tree() const override { return scene().tree; }
    NodeID inspectedNode() const override { return scene().mapRoot; }
    std::optional<VolumeCapacity> volumeCapacity() const override { return std::nullopt; }
    std::shared_ptr<const SunburstLayout> layout(const SunburstGeometry& geometry, NodeID root,
                                                 std::optional<VolumeCapacity> volume) override {
        // Passed on to the shared navigator, so a repaint with unchanged arguments can be served
        // from its cache.
        return scene().navigator.layout(geometry, root, volume);
    }
    std::optional<HoverTarget> detailHover() const override { return hover; }
    void setDetailHover(std::optional<HoverTarget> target) override {
        // Stored before the signal is sent, because a directly connected slot reads detailHover()
        // while the signal is still being delivered. The signal goes out even if the target is the
        // same as before.
        hover = std::move(target);
        emit changed();
    }
    bool pointerOnMap() const override { return true; }
    void setPointerOnMap(bool) override {}
    bool isContentUncovered() const override { return true; }
    bool isFolderSearchOpen() const override { return false; }
    std::optional<NodeID> commandSelection() const override { return std::nullopt; }
    InaccessibleSummary inaccessibleSummary() const override { return {}; }
    MapPaint mapPaint(const std::shared_ptr<const ScanTree>& tree, bool isDark) const override {
        // Slot 1 has to be the owner map, as the mode beside it and colorMode() both say owner. A
        // new order in kAllColorModes would need a change here.
        return MapPaint{tree, ColorMode::owner, scene().content, scene().maps[1], isDark};
    }
    std::optional<MapChanges> mapChanges(const SunburstLayout&) const override { return std::nullopt; }
    bool isUnlisted(NodeID) const override { return false; }
    bool showsPreview() const override { return false; }
    ColorMode colorMode() const override { return ColorMode::owner; }
    void setColorMode(ColorMode) override {}
    bool isAvailable(ColorMode) const override { return true; }
    std::int64_t rowCount() const override { return 0; }
    void reportFirstFrame(std::int64_t, std::int64_t) override {}
    void goUp() override {}
    void openMapTarget(const SunburstSector&) override {}
    void showItemMenu(NodeID, QPoint) override {}
};

/// One pointer move over the map view: its hit test, the model's write, the repaint of the map and of the
/// hover card, all from the navigator's cached layout.
void BM_ViewHoverStep(benchmark::State& state) {
    application();
    // Declared before the view that refers to it, so it is destroyed after the view.
    SceneModel model;
    SunburstView view(model, "home");
    view.resize(1320, 800);
    HoverCard card;
    card.resize(560, 128);
    QImage mapImage(1320, 800, QImage::Format_ARGB32_Premultiplied);
    QImage cardImage(560, 128, QImage::Format_ARGB32_Premultiplied);
    // The view is never shown, so this render gives it its first paint. It has to come before
    // lastGeometry() is read, and it keeps the first layout out of the timing.
    view.render(&mapImage);
    const auto& g = view.lastGeometry();
    std::mt19937 random(3);
    std::uniform_real_distribution<double> x(g.centerX - 390, g.centerX + 390), y(g.centerY - 390, g.centerY + 390);
    for (auto _ : state) {
        const QPointF at(x(random), y(random));
        QMouseEvent move(QEvent::MouseMove, at, view.mapToGlobal(at), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
        // sendEvent delivers the move before it returns, so model.hover already holds the new
        // target when the map and the card are painted.
        QApplication::sendEvent(&view, &move);
        view.render(&mapImage);
        HoverCardContent::Input in;
        // The card's input is put together anew in each pass from the model the view has just
        // written to, so map and card show the same target. This work counts as part of the step.
        in.tree = model.tree();
        in.root = model.inspectedNode();
        in.hover = model.hover;
        in.paint = model.mapPaint(in.tree, false);
        card.setContent(HoverCardContent::make(in));
        card.render(&cardImage);
    }
    state.counters["sectors"] = static_cast<double>(view.lastLayout()->sectorCount());
}
BENCHMARK(BM_ViewHoverStep)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime();

}  // namespace
}  // namespace ferrowind
