// Benchmark of the model.
// GUI-thread work of the model: the rows of a folder in size and name order (and the background name
// sort of a large one), a layout miss and hit at the root of a five-million-node tree, a poll tick whose
// ten thousand unreadable items change, and the carry-over of a deep place to a rescanned tree.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include <QCoreApplication>

#include "BenchSupport.hpp"
#include "Ferrowind/Model/Navigator.hpp"
#include "Ferrowind/Model/ScanRun.hpp"
#include "SablemereCore/Maps/SunburstGeometry.hpp"
#include "SablemereCore/Platform/Logger.hpp"
#include "SablemereCore/Scan/FileScanner.hpp"
#include "SablemereCore/Scan/ScanCoordinator.hpp"
#include "SablemereCore/Scan/ScanPreview.hpp"
#include "SablemereCore/Scan/ScanTree.hpp"
#include "SablemereCore/Scan/TreeBuilder.hpp"

namespace ferrowind {
namespace {

using sablemere::NodeID;
using sablemere::NodeKind;
using Tree = std::shared_ptr<const sablemere::ScanTree>;

using ferrowind::bench::application;

using ferrowind::bench::SilentLog;

/// A folder of `count` files with random names and sizes.
Tree wideFolder(std::int32_t count) {
    std::mt19937_64 random(static_cast<unsigned>(count));
    sablemere::TreeBuilder builder("wide", NodeKind::directory, std::nullopt, count + 1);
    for (std::int32_t i = 0; i < count; ++i) {
        const auto pick = random();
        const auto bytes = static_cast<std::int64_t>(pick % 10'000'000);
        builder.append(NodeID::root, "file " + std::to_string(pick % 1'000'000) + " v" + std::to_string(i % 97),
                       NodeKind::file, bytes, bytes, std::nullopt, std::nullopt, std::nullopt, false);
    }
    return builder.finish(sablemere::FileURL::directory("/wide"), sablemere::ScanCoverage::whole(), false);
}

/// Four levels of twelve folders over five million rows, as in the map's own benchmark.
Tree largeTree() {
    static const Tree tree = [] {
        constexpr std::int32_t nodes = 5'000'000;
        std::mt19937_64 random(7);
        sablemere::TreeBuilder builder("home", NodeKind::directory, std::nullopt, nodes);
        std::vector<NodeID> level{NodeID::root};
        for (int depth = 0; depth < 4; ++depth) {
            std::vector<NodeID> next;
            for (const NodeID parent : level) {
                for (int i = 0; i < 12; ++i) {
                    next.push_back(builder.append(parent, "folder " + std::to_string(i), NodeKind::directory,
                                                  std::nullopt, std::nullopt, std::nullopt, std::nullopt, std::nullopt,
                                                  false));
                }
            }
            level = std::move(next);
        }
        std::int32_t serial = 0;
        while (builder.count() < nodes) {
            const auto pick = random();
            const auto bytes = static_cast<std::int64_t>(1) << ((pick >> 20) % 30);
            builder.append(level[pick % level.size()], "file " + std::to_string(++serial), NodeKind::file, bytes,
                           bytes, std::nullopt, std::nullopt, std::nullopt, false);
        }
        return builder.finish(sablemere::FileURL::directory("/home"), sablemere::ScanCoverage::whole(), false);
    }();
    return tree;
}

const std::vector<ChildRowComparator> bySize{{ChildRowComparator::Key::bytes, false}};
const std::vector<ChildRowComparator> byName{{ChildRowComparator::Key::name, true}};

void refreshRows(benchmark::State& state, const std::vector<ChildRowComparator>& order) {
    application();
    sablemere::ScopedLogSink silent(std::make_shared<SilentLog>());
    const Tree tree = wideFolder(static_cast<std::int32_t>(state.range(0)));
    Navigator navigator;
    navigator.setTreeProvider([&] { return tree; });
    navigator.setStoredSortOrder(order);
    for (auto _ : state) {
        // Every refresh as the first of this folder: no name-sorted rows kept from the one before.
        navigator.dropCaches();
        navigator.refreshRows();
        benchmark::DoNotOptimize(navigator.rows().data());
    }
    navigator.refreshRows();  // leaves no background sort behind
    navigator.setStoredSortOrder(bySize);
    navigator.refreshRows();
    state.SetLabel(navigator.isSortingByName() ? "sorting" : "");
}

void BM_RowsBySize(benchmark::State& state) { refreshRows(state, bySize); }
void BM_RowsByName(benchmark::State& state) { refreshRows(state, byName); }
BENCHMARK(BM_RowsBySize)->Arg(1000)->Arg(5000)->Arg(5001)->Arg(200000)->Unit(benchmark::kMillisecond);
// Up to 5000 rows the GUI thread sorts; above, it writes the rows unsorted and hands the sort off.
BENCHMARK(BM_RowsByName)->Arg(1000)->Arg(5000)->Arg(5001)->Arg(200000)->Unit(benchmark::kMillisecond);

/// The background name sort of a large folder, as its task runs it.
void BM_BackgroundNameSort(benchmark::State& state) {
    const Tree tree = wideFolder(static_cast<std::int32_t>(state.range(0)));
    std::vector<ChildRow> rows;
    for (const NodeID child : tree->children(NodeID::root)) rows.push_back(ChildRow::make(child, *tree));
    for (auto _ : state) {
        state.PauseTiming();
        std::vector<ChildRow> copy = rows;
        state.ResumeTiming();
        std::stable_sort(copy.begin(), copy.end(),
                         [](const ChildRow& a, const ChildRow& b) { return compareRowNames(a.name, b.name) < 0; });
        benchmark::DoNotOptimize(copy.data());
    }
}
BENCHMARK(BM_BackgroundNameSort)->Arg(5001)->Arg(200000)->Unit(benchmark::kMillisecond);

const sablemere::SunburstGeometry geometry(4, 1200, 900, 34, 10);

void BM_LayoutMissAtTheRoot(benchmark::State& state) {
    application();
    sablemere::ScopedLogSink silent(std::make_shared<SilentLog>());
    const Tree tree = largeTree();
    Navigator navigator;
    navigator.setTreeProvider([&] { return tree; });
    const sablemere::VolumeCapacity volume{4'000'000'000'000, 1'000'000'000'000};
    for (auto _ : state) {
        navigator.dropCaches();
        benchmark::DoNotOptimize(navigator.layout(geometry, std::nullopt, volume));
    }
}
BENCHMARK(BM_LayoutMissAtTheRoot)->Unit(benchmark::kMillisecond);

void BM_LayoutHit(benchmark::State& state) {
    application();
    sablemere::ScopedLogSink silent(std::make_shared<SilentLog>());
    const Tree tree = largeTree();
    Navigator navigator;
    navigator.setTreeProvider([&] { return tree; });
    navigator.layout(geometry, std::nullopt, std::nullopt);
    for (auto _ : state) benchmark::DoNotOptimize(navigator.layout(geometry, std::nullopt, std::nullopt));
}
BENCHMARK(BM_LayoutHit);

/// A scanner that reads nothing; the benchmark publishes its previews.
class IdleScanner final : public sablemere::FileScanner {
public:
    IdleScanner()
        : FileScanner(sablemere::FileURL::directory("/home/ann"), sablemere::ScanCoverage::whole(),
                      sablemere::ScanWorkers::fixed(1), true, sablemere::ScanPriority::userInitiated, {}) {}
    void start(std::function<void(sablemere::ScanOutcome)>) override {}
    void cancel() override {}
};

/// Ten thousand unreadable items, one more or fewer on every other preview, so that every tick rebuilds
/// the summary.
void BM_TickWithChangingUnreadableItems(benchmark::State& state) {
    application();
    sablemere::ScopedLogSink silent(std::make_shared<SilentLog>());
    const Tree tree = wideFolder(1000);
    std::vector<sablemere::InaccessibleItem> items;
    const char* areas[] = {"/home/ann/Documents/", "/home/ann/Desktop/", "/home/ann/Library/Mail/", "/srv/data/"};
    for (int i = 0; i < 10001; ++i) items.push_back({std::string(areas[i % 4]) + "item " + std::to_string(i), 13});
    const std::vector<sablemere::InaccessibleItem> fewer(items.begin(), items.end() - 1);

    auto coordinator = std::make_shared<sablemere::ScanCoordinator>();
    auto scanner = std::make_shared<IdleScanner>();
    ScanRun run(sablemere::Date{}, std::nullopt, coordinator, "/home/ann", "/home/ann");
    run.start(scanner);
    run.detach();  // ticks come from here only
    bool odd = false;
    for (auto _ : state) {
        state.PauseTiming();
        odd = !odd;
        scanner->progress().setLatestPreview(std::make_shared<const sablemere::ScanPreview>(
            tree, 1000, odd ? items : fewer, std::vector<bool>(static_cast<std::size_t>(tree->nodeCount()), false)));
        state.ResumeTiming();
        run.tick();
    }
    coordinator->cancelAll();
}
BENCHMARK(BM_TickWithChangingUnreadableItems)->Unit(benchmark::kMillisecond);

/// A chain of 50 folders, each with a few files beside the next folder; `shift` extra files at the top
/// renumber every row of the rescanned tree.
Tree deepTree(int shift) {
    sablemere::TreeBuilder builder("deep", NodeKind::directory, std::nullopt, 400);
    for (int i = 0; i < shift; ++i) {
        builder.append(NodeID::root, "new " + std::to_string(i), NodeKind::file, 10, 10, std::nullopt, std::nullopt,
                       std::nullopt, false);
    }
    NodeID parent = NodeID::root;
    for (int level = 0; level < 50; ++level) {
        for (int i = 0; i < 3; ++i) {
            builder.append(parent, "file " + std::to_string(i), NodeKind::file, 100, 100, std::nullopt, std::nullopt,
                           std::nullopt, false);
        }
        parent = builder.append(parent, "level " + std::to_string(level), NodeKind::directory, std::nullopt,
                                std::nullopt, std::nullopt, std::nullopt, std::nullopt, false);
    }
    builder.append(parent, "bottom", NodeKind::file, 100, 100, std::nullopt, std::nullopt, std::nullopt, false);
    return builder.finish(sablemere::FileURL::directory("/bench-deep"), sablemere::ScanCoverage::whole(), false);
}

void BM_CarryOverFiftyLevelsTwentyBack(benchmark::State& state) {
    application();
    sablemere::ScopedLogSink silent(std::make_shared<SilentLog>());
    const Tree trees[] = {deepTree(0), deepTree(7)};
    int shown = 0;
    Navigator navigator;
    navigator.setTreeProvider([&] { return trees[shown]; });
    // Down to the bottom, leaving twenty folders of the way in the back stack.
    std::vector<NodeID> chain;
    for (NodeID at = NodeID::root;;) {
        std::optional<NodeID> next;
        for (const NodeID child : trees[0]->children(at)) {
            if (trees[0]->kind(child) == NodeKind::directory) next = child;
        }
        if (!next) break;
        chain.push_back(*next);
        at = *next;
    }
    for (std::size_t i = chain.size() - 21; i < chain.size(); ++i) navigator.open(chain[i]);
    for (auto _ : state) {
        const int previous = shown;
        shown = 1 - shown;
        navigator.carryOver(trees[previous]);
    }
    state.SetLabel(std::to_string(navigator.backStack().size()) + " back entries");
}
BENCHMARK(BM_CarryOverFiftyLevelsTwentyBack)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace ferrowind
