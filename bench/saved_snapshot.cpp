// Benchmark of the model.
// GUI-thread time of opening a disk from its saved snapshot: the decision (reading and decoding the
// current and the previous snapshot of a 2 TB disk with tens of thousands of folder records) and the
// showing (the decision again, the rebuild of the browsable tree and the result's installation).
#include <benchmark/benchmark.h>

#include <memory>
#include <random>
#include <string>
#include <vector>

#include <QCoreApplication>

#include "BenchSupport.hpp"
#include "Ferrowind/Model/AppModel.hpp"
#include "Ferrowind/Model/ResultSession.hpp"
#include "Ferrowind/Platform/QtMainExecutor.hpp"
#include "Ferrowind/Platform/UserDefaults.hpp"
#include "Ferrowind/Sources/ScanSource.hpp"
#include "SablemereCore/History/HistoryStore.hpp"
#include "SablemereCore/History/Snapshot.hpp"
#include "SablemereCore/Platform/Clock.hpp"
#include "SablemereCore/Platform/Logger.hpp"
#include "SablemereCore/Platform/MainExecutor.hpp"
#include "SablemereCore/Scan/ScanTree.hpp"
#include "SablemereCore/Scan/TreeBuilder.hpp"
#include "Support/TemporaryFolder.hpp"

namespace ferrowind {
namespace {

using sablemere::NodeID;
using sablemere::NodeKind;

constexpr std::int64_t MB = 1'000'000;
const sablemere::Date taken{800000000};

using ferrowind::bench::application;

using ferrowind::bench::SilentLog;

/// A 2 TB disk: 40 top folders of 25 folders of 40 folders, each holding a 50 MB file and small ones, so
/// that about 41 000 folders reach the snapshot threshold.
std::shared_ptr<const sablemere::ScanTree> diskTree() {
    std::mt19937_64 random(11);
    sablemere::TreeBuilder builder("disk", NodeKind::directory, std::nullopt, 200'000);
    const auto add = [&](NodeID parent, const std::string& name, NodeKind kind, std::int64_t bytes) {
        const std::optional<std::int64_t> size = kind == NodeKind::file ? std::optional(bytes) : std::nullopt;
        return builder.append(parent, name, kind, size, size, std::nullopt, std::nullopt, std::nullopt, false);
    };
    for (int a = 0; a < 40; ++a) {
        const NodeID top = add(NodeID::root, "top " + std::to_string(a), NodeKind::directory, 0);
        for (int b = 0; b < 25; ++b) {
            const NodeID middle = add(top, "middle " + std::to_string(b), NodeKind::directory, 0);
            for (int c = 0; c < 40; ++c) {
                const NodeID leaf = add(middle, "folder " + std::to_string(c), NodeKind::directory, 0);
                add(leaf, "data.bin", NodeKind::file, 50 * MB + static_cast<std::int64_t>(random() % MB));
                add(leaf, "notes.txt", NodeKind::file, static_cast<std::int64_t>(random() % 100'000));
            }
        }
    }
    return builder.finish(sablemere::FileURL::directory("/disk"), sablemere::ScanCoverage::whole(), false);
}

/// A model on temporary defaults whose store holds the disk's snapshot of yesterday and of today.
struct Fixture {
    Fixture() {
        application();
        sablemere::setMainExecutor(std::make_shared<QtMainExecutor>(&application()));
        const auto tree = diskTree();
        const sablemere::Calendar calendar = sablemere::Calendar::utc();
        store = std::make_shared<sablemere::HistoryStore>(folder.path() / "History", calendar, 2'000'000'000,
                                                         [] { return taken; });
        const sablemere::HistorySource disk{"DISK", ""};
        for (const sablemere::Date date : {taken.addingSeconds(-86400), taken}) {
            const auto snapshot = sablemere::Snapshot::ofScan(*tree, nullptr, AppModel::defaultHistoryThreshold, date,
                                                              sablemere::VolumeCapacity{2'000'000 * MB, 100'000 * MB},
                                                              calendar);
            records = snapshot.nodeCount();
            if (!store->save(snapshot, disk, 0, false)) std::abort();
        }

        AppEnvironment environment;
        environment.standardDefaults = &defaults;
        environment.homeDirectory = sablemere::FileURL::directory(folder.path().string());
        environment.clock = std::make_shared<sablemere::FixedClock>(taken);
        environment.calendar = calendar;
        model = std::make_unique<AppModel>(defaults, environment);
        model->setHistory(store);

        // A folder scope (no volume figures) at a place that is not there, so that the check of the shown
        // root against the disk finds nothing to list and leaves the snapshot standing.
        const auto url = sablemere::FileURL::directory((folder.path() / "not there").string());
        sablemere::ScanScope scope{url, url, sablemere::SourceKind::folder, {}};
        VolumeEntry volume;
        volume.url = sablemere::FileURL::directory("/");
        volume.volumeUUID = "DISK";
        source = ScanSource::make(volume, scope, sablemere::ScanCoverage::whole(), std::nullopt, std::set<std::string>{},
                                  std::vector<ScanSource::Access>{});
    }

    sablemere::ScopedLogSink silence{std::make_shared<SilentLog>()};
    const sablemere::testing::TemporaryFolder folder{"ferrowind-saved-snapshot"};
    UserDefaults defaults{folder.path() / "defaults.json"};
    std::shared_ptr<sablemere::HistoryStore> store;
    std::unique_ptr<AppModel> model;
    std::shared_ptr<ScanSource> source;
    std::int32_t records = 0;
};

Fixture& fixture() {
    static Fixture made;
    return made;
}

void BM_StoredSnapshotDecision(benchmark::State& state) {
    Fixture& f = fixture();
    for (auto _ : state) {
        auto stored = f.model->storedSnapshot(*f.source);
        if (!stored || !stored->stands) state.SkipWithError("the snapshot does not stand");
        benchmark::DoNotOptimize(stored);
    }
    state.counters["records"] = f.records;
}
BENCHMARK(BM_StoredSnapshotDecision)->Unit(benchmark::kMillisecond);

void BM_DecisionAndShowing(benchmark::State& state) {
    Fixture& f = fixture();
    f.model->setSource(f.source);
    for (auto _ : state) {
        // The open step decides, then the begin step decides again and shows.
        auto stored = f.model->storedSnapshot(*f.source);
        benchmark::DoNotOptimize(stored);
        const bool shown = f.model->showStoredSnapshot();
        state.PauseTiming();
        if (!shown) {
            state.SkipWithError("the snapshot was not shown");
            break;
        }
        QCoreApplication::processEvents();
        state.ResumeTiming();
    }
    state.counters["records"] = f.records;
    state.counters["nodes"] = static_cast<double>(f.model->tree() ? f.model->tree()->nodeCount() : 0);
}
BENCHMARK(BM_DecisionAndShowing)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace ferrowind
