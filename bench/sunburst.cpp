// Laying out the map's rings over a folder with a million direct children and over a five-million-node
// tree, and hit-testing random points of the view: the layout's cost follows the sectors it draws.
#include <benchmark/benchmark.h>

#include <memory>
#include <random>
#include <string>

#include "SablemereCore/Maps/SunburstGeometry.hpp"
#include "SablemereCore/Maps/SunburstLayout.hpp"
#include "SablemereCore/Scan/ScanCoverage.hpp"
#include "SablemereCore/Scan/ScanTree.hpp"
#include "SablemereCore/Scan/TreeBuilder.hpp"

namespace sablemere {
namespace {

std::shared_ptr<const ScanTree> makeWideFolder() {
    constexpr std::int32_t children = 1'000'000;
    std::mt19937_64 random(11);
    TreeBuilder builder("wide", NodeKind::directory, std::nullopt, children + 1);
    for (std::int32_t i = 0; i < children; ++i) {
        // A few hundred large items among a million small ones, as in a download or cache folder: the
        // large ones get sectors, the rest one small-objects sector.
        const auto pick = random();
        const std::int64_t bytes = i < 200 ? 1'000'000'000 + static_cast<std::int64_t>(pick % 1'000'000'000)
                                           : static_cast<std::int64_t>(pick % 100'000);
        builder.append(NodeID::root, "item " + std::to_string(i), NodeKind::file, bytes, bytes, std::nullopt,
                       std::nullopt, std::nullopt, false);
    }
    return builder.finish(FileURL::directory("/wide"), ScanCoverage::whole(), false);
}

/// Four levels of twelve folders, and the rest of five million rows as files of very different sizes
/// in the deepest folders.
std::shared_ptr<const ScanTree> makeLargeTree() {
    constexpr std::int32_t nodes = 5'000'000;
    constexpr int fanout = 12;
    std::mt19937_64 random(7);
    TreeBuilder builder("home", NodeKind::directory, std::nullopt, nodes);
    std::vector<NodeID> level{NodeID::root};
    for (int depth = 0; depth < 4; ++depth) {
        std::vector<NodeID> next;
        for (const NodeID parent : level) {
            for (int i = 0; i < fanout; ++i) {
                next.push_back(builder.append(parent, "folder " + std::to_string(i), NodeKind::directory, std::nullopt,
                                              std::nullopt, std::nullopt, std::nullopt, std::nullopt, false));
            }
        }
        level = std::move(next);
    }
    std::int32_t serial = 0;
    while (builder.count() < nodes) {
        const auto pick = random();
        const NodeID parent = level[pick % level.size()];
        const auto bytes = static_cast<std::int64_t>(1) << ((pick >> 20) % 30);
        builder.append(parent, "file " + std::to_string(++serial), NodeKind::file, bytes, bytes, std::nullopt,
                       std::nullopt, std::nullopt, false);
    }
    return builder.finish(FileURL::directory("/home"), ScanCoverage::whole(), false);
}

const ScanTree& wideFolder() {
    static const auto tree = makeWideFolder();
    return *tree;
}

const ScanTree& largeTree() {
    static const auto tree = makeLargeTree();
    return *tree;
}

/// The map view's geometry in a large window.
const SunburstGeometry geometry(4, 1200, 900, 34, 10);

SunburstLayout layOut(const ScanTree& tree, std::optional<VolumeCapacity> capacity) {
    return SunburstLayout::make(tree, NodeID::root, geometry.ringCount, 1500, capacity,
                                [](std::int64_t ring) { return geometry.minimumSpan(ring, 1.5); });
}

void layoutBenchmark(benchmark::State& state, const ScanTree& tree) {
    // The scanned folder fills most of its volume.
    const std::int64_t scanned = tree.allocated(NodeID::root);
    const std::optional<VolumeCapacity> capacity = VolumeCapacity{scanned / 4 * 5, scanned / 10};
    std::int64_t sectors = 0;
    for (auto _ : state) {
        const SunburstLayout layout = layOut(tree, capacity);
        sectors = layout.sectorCount();
        benchmark::DoNotOptimize(sectors);
    }
    state.counters["nodes"] = static_cast<double>(tree.nodeCount());
    state.counters["sectors"] = static_cast<double>(sectors);
}

void BM_LayoutOfAMillionChildren(benchmark::State& state) { layoutBenchmark(state, wideFolder()); }
BENCHMARK(BM_LayoutOfAMillionChildren)->Unit(benchmark::kMillisecond);

void BM_LayoutOfFiveMillionNodes(benchmark::State& state) { layoutBenchmark(state, largeTree()); }
BENCHMARK(BM_LayoutOfFiveMillionNodes)->Unit(benchmark::kMillisecond);

void BM_HitTest(benchmark::State& state) {
    const SunburstLayout layout = layOut(largeTree(), VolumeCapacity{largeTree().allocated(NodeID::root) / 4 * 5, largeTree().allocated(NodeID::root) / 10});
    std::mt19937_64 random(3);
    std::uniform_real_distribution<double> x(0, 1200);
    std::uniform_real_distribution<double> y(0, 900);
    constexpr int points = 100'000;
    std::vector<std::pair<double, double>> targets(points);
    for (auto& target : targets) target = {x(random), y(random)};
    std::int64_t found = 0;
    for (auto _ : state) {
        for (const auto& [px, py] : targets) {
            const SunburstGeometry::Hit hit = geometry.hit(px, py);
            if (const auto* ring = std::get_if<SunburstGeometry::Ring>(&hit)) {
                found += layout.sector(ring->ring, ring->fraction).has_value();
            }
        }
        benchmark::DoNotOptimize(found);
    }
    state.counters["sectors"] = static_cast<double>(layout.sectorCount());
    state.counters["time_per_hit"] =
        benchmark::Counter(points, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_HitTest)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace sablemere
