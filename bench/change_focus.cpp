// Benchmark of the model.
// The map's change overlay: 100,000 changes of a comparison projected onto a layout of about 3,000 sectors,
// the first time after a new comparison (the path index is made) and on every later redraw.

#include <benchmark/benchmark.h>

#include <memory>
#include <random>
#include <string>

#include "Ferrowind/HistoryViews/ChangeLookup.hpp"
#include "SablemereCore/History/Snapshot.hpp"
#include "SablemereCore/History/SnapshotComparison.hpp"
#include "SablemereCore/History/SnapshotTree.hpp"
#include "SablemereCore/Maps/DateGroup.hpp"
#include "SablemereCore/Maps/SunburstLayout.hpp"
#include "SablemereCore/Scan/ScanTree.hpp"

namespace {

using namespace sablemere;

constexpr std::int32_t kFolders = 104'000;

struct Fixture {
    std::shared_ptr<const SnapshotComparison> comparison;
    std::shared_ptr<const ScanTree> tree;
    SunburstLayout layout;
};

/// Two snapshots of one folder tree (every node a folder: 40 in the first level, 40 in each of those, 64 in each of those) in which about four in five
/// folders changed size.
Snapshot::Fields folders(bool later) {
    std::mt19937_64 random(11);
    // Its own sequence, so that both snapshots have the same folders.
    std::mt19937_64 change(13);
    Snapshot::Fields f;
    f.threshold = 1;
    f.rootPath = "/home";
    f.coverage = ScanCoverage::whole();
    f.date = Date{later ? 700'086'400.0 : 700'000'000.0};
    std::vector<std::int64_t> own;
    std::int32_t next = 0;
    f.parents.push_back(-1);
    f.names.append("home");
    own.push_back(0);
    ++next;
    for (std::int32_t parent = 0; next < kFolders; ++parent) {
        // Wide near the root, so that the map has about 3,000 sectors to draw.
        const int children = parent < 41 ? 40 : 64;
        for (int i = 0; i < children && next < kFolders; ++i, ++next) {
            f.parents.push_back(parent);
            f.names.append("folder" + std::to_string(i));
            std::int64_t bytes = 1'000'000 + static_cast<std::int64_t>(random() % 50'000'000);
            if (later && change() % 20 != 0) bytes += static_cast<std::int64_t>(change() % 20'000'000) - 5'000'000;
            own.push_back(bytes);
        }
    }
    f.allocated = own;
    for (std::size_t i = f.allocated.size(); i-- > 1;) f.allocated[static_cast<std::size_t>(f.parents[i])] += f.allocated[i];
    f.kinds.assign(f.parents.size(), NodeKind::directory);
    f.flags.assign(f.parents.size(), NodeFlags{});
    f.lastChangeDays.assign(f.parents.size(), kNoLocalDay);
    f.oldestItemDays.assign(f.parents.size(), kNoLocalDay);
    for (std::size_t i = 0; i < f.parents.size(); ++i) f.restContent.append({});
    return f;
}

const Fixture& fixture() {
    static const Fixture made = [] {
        Fixture f;
        const Snapshot before(folders(false));
        const Snapshot after(folders(true));
        f.comparison = std::make_shared<const SnapshotComparison>(before, after);
        f.tree = scanTree(after);
        f.layout = SunburstLayout::make(*f.tree, NodeID::root, 3, 12000, std::nullopt, [](std::int64_t) { return 0.0; });
        return f;
    }();
    return made;
}

void counters(benchmark::State& state, const Fixture& f) {
    state.counters["changes"] = static_cast<double>(f.comparison->changes().size());
    state.counters["sectors"] = static_cast<double>(f.layout.sectorCount());
}

void BM_MapChangesAfterANewComparison(benchmark::State& state) {
    const Fixture& f = fixture();
    for (auto _ : state) {
        ferrowind::ChangeLookup lookup(f.comparison, f.tree);
        benchmark::DoNotOptimize(lookup.mapChanges(f.layout, "/home"));
    }
    counters(state, f);
}
BENCHMARK(BM_MapChangesAfterANewComparison)->Unit(benchmark::kMillisecond);

void BM_ChangeIndex(benchmark::State& state) {
    const Fixture& f = fixture();
    for (auto _ : state) benchmark::DoNotOptimize(ferrowind::ChangeLookup(f.comparison, f.tree));
    counters(state, f);
}
BENCHMARK(BM_ChangeIndex)->Unit(benchmark::kMillisecond);

void BM_MapChangesPerRedraw(benchmark::State& state) {
    const Fixture& f = fixture();
    ferrowind::ChangeLookup lookup(f.comparison, f.tree);
    lookup.mapChanges(f.layout, "/home");
    std::size_t pieces = 0;
    for (auto _ : state) {
        const auto changes = lookup.mapChanges(f.layout, "/home");
        pieces = changes ? changes->projection.pieces.size() : 0;
        benchmark::DoNotOptimize(pieces);
    }
    counters(state, f);
    state.counters["pieces"] = static_cast<double>(pieces);
}
BENCHMARK(BM_MapChangesPerRedraw)->Unit(benchmark::kMicrosecond);

}  // namespace
