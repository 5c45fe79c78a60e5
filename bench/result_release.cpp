// Benchmark of the views.
// What the GUI thread spends, when a result on screen is replaced, on letting go of the old one, and on the
// theme icons the views ask for as they refresh after it.
// BM_CloseResult: the last holder of a disk's result (its tree of N nodes, its content map and the snapshot
// made from them) goes away. "in_place" lets go of them on the calling thread, as the session's end did before
// it handed them over; "handed_over" is the session's end now, which gives them to a worker thread (the wait
// for the worker is outside the time).
// BM_ThemeIcon: one symbol of the views' theme icons, under the fallback theme "hicolor", which lacks it.
// "asked" asks the theme for it each time, as every refresh did before; "kept" is SymbolIcons::icon now.
// Run in a Release build, with the allocator set up as the program does.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <utility>

#include <QApplication>
#include <QIcon>

#include "SyntheticTree.hpp"
#include "Ferrowind/Model/BackgroundWork.hpp"
#include "Ferrowind/Model/ResultSession.hpp"
#include "Ferrowind/Model/ResultState.hpp"
#include "Ferrowind/Widgets/SymbolIcons.hpp"
#include "SablemereCore/History/Snapshot.hpp"
#include "SablemereCore/Maps/ContentMap.hpp"
#include "SablemereCore/Platform/Calendar.hpp"
#include "SablemereCore/Platform/MemoryTrim.hpp"
#include "SablemereCore/Scan/ScanTree.hpp"
#include "SablemereCore/Scan/TreeBuilder.hpp"

using namespace ferrowind;
using sablemere::NodeID;
using sablemere::NodeKind;

namespace {

const sablemere::Date kNow{800'000'000};

QApplication& application() {
    static int argc = 1;
    static char name[] = "result_release";
    static char* argv[] = {name, nullptr};
    // Kept for the process's life, as the other benchmarks keep theirs: destroyed among the exit's handlers,
    // it runs Qt's post routines after what they use is gone, and the process ends with a crash.
    static QApplication* const made = [] {
        // The allocator as the program sets it up: large buffers are mapped, and unmapped as they go.
        sablemere::MemoryTrim::setUpAllocator();
        ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
        auto* application = new QApplication(argc, argv);
        // The theme a desktop without one of its own falls back on, which lacks most of the views' names.
        QIcon::setThemeName(QStringLiteral("hicolor"));
        return application;
    }();
    return *made;
}

std::shared_ptr<const sablemere::ScanTree> diskTree(std::int32_t nodes) {
    return sablemere::bench::datedDiskTree(nodes, kNow);
}

/// A result as the window shows it after a scan: its tree, content map and the snapshot made from them,
/// held nowhere else.
std::pair<ResultState, std::shared_ptr<const sablemere::Snapshot>> result(std::int32_t nodes) {
    ResultState state;
    state.tree = diskTree(nodes);
    state.content = std::make_shared<const sablemere::ContentMap>(*state.tree);
    state.finishedAt = kNow;
    state.itemCount = state.tree->nodeCount();
    auto snapshot = std::make_shared<const sablemere::Snapshot>(
        sablemere::Snapshot::ofScan(*state.tree, state.content.get(), sablemere::Snapshot::defaultThreshold, kNow,
                                    sablemere::VolumeCapacity{2'000'000'000'000, 500'000'000'000},
                                    sablemere::Calendar::utc()));
    return {std::move(state), std::move(snapshot)};
}

void BM_CloseResult(benchmark::State& state, bool handedOver) {
    application();
    const auto nodes = static_cast<std::int32_t>(state.range(0));
    for (auto _ : state) {
        state.PauseTiming();
        auto [shown, snapshot] = result(nodes);
        std::unique_ptr<ResultSession> session;
        if (handedOver) session = std::make_unique<ResultSession>(std::move(shown), std::move(snapshot));
        state.ResumeTiming();
        if (handedOver) {
            session.reset();
        } else {
            shown = ResultState{};
            snapshot = nullptr;
        }
        state.PauseTiming();
        BackgroundWork::waitForAll();
        state.ResumeTiming();
    }
    state.counters["nodes"] = nodes;
}

void BM_ThemeIcon(benchmark::State& state, bool kept) {
    application();
    const std::string_view symbol = "externaldrive.fill";
    const std::string_view name = SymbolIcons::themeName(symbol);
    const QString themeName = QString::fromLatin1(name.data(), static_cast<qsizetype>(name.size()));
    for (auto _ : state) {
        QIcon icon = kept ? SymbolIcons::icon(symbol) : QIcon::fromTheme(themeName, SymbolIcons::drawn(symbol));
        benchmark::DoNotOptimize(icon);
    }
}

}  // namespace

BENCHMARK_CAPTURE(BM_CloseResult, in_place, false)->Arg(300'000)->Arg(1'000'000)->Iterations(8)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_CloseResult, handed_over, true)->Arg(300'000)->Arg(1'000'000)->Iterations(8)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_ThemeIcon, asked, false)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_ThemeIcon, kept, true)->Unit(benchmark::kMicrosecond);
