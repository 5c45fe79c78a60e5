// Benchmark of the model.
// One check of the alert rules as the application runs it on the GUI thread: 20 size, share, growth and
// fullness rules on three disks whose stored snapshots hold a million folders each (current, yesterday's,
// last week's and last month's). Every size and share rule reads the current snapshot and yesterday's, every
// growth rule two dated ones, so the check's time is the decoding of those files.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <QCoreApplication>

#include "App/FakeMachine.hpp"
#include "BenchSupport.hpp"
#include "Ferrowind/Alerts/SpaceWatch.hpp"
#include "Ferrowind/Model/AppEnvironment.hpp"
#include "Ferrowind/Model/AppModel.hpp"
#include "Ferrowind/Platform/UserDefaults.hpp"
#include "Ferrowind/Sources/Disks.hpp"
#include "SablemereCore/History/HistoryStore.hpp"
#include "SablemereCore/History/Snapshot.hpp"
#include "SablemereCore/History/SpaceAlert.hpp"
#include "SablemereCore/Maps/ContentMap.hpp"
#include "SablemereCore/Platform/Calendar.hpp"
#include "SablemereCore/Platform/Clock.hpp"
#include "SablemereCore/Platform/Json.hpp"
#include "SablemereCore/Scan/ScanTree.hpp"
#include "SablemereCore/Scan/TreeBuilder.hpp"
#include "Support/TemporaryFolder.hpp"

namespace {

using namespace ferrowind;
using sablemere::Date;
using sablemere::HistoryPeriod;
using sablemere::SpaceAlert;
using Condition = SpaceAlert::Condition;

constexpr std::int64_t kFolders = 1'000'000;
constexpr std::int64_t kDiskBytes = 100'000'000'000'000;
const Date kNow = Date::fromUnixSeconds(1'765'000'000);

struct Disk {
    std::string mountPoint, uuid;
    std::uint32_t minor;
};
const Disk kDisks[] = {{"/", "ROOT", 2}, {"/media/ann/Data", "DATA", 17}, {"/media/ann/Backup", "BACKUP", 33}};

/// A disk of `kFolders` folders of 20 to 60 MB, a thousand to a group, each holding one file: every folder
/// is above the snapshot's threshold, so the snapshot keeps them all.
sablemere::Snapshot makeSnapshot() {
    using sablemere::NodeID;
    using sablemere::NodeKind;
    sablemere::TreeBuilder builder("Disk", NodeKind::directory, std::nullopt, kFolders * 2 + kFolders / 1000 + 2);
    NodeID group = NodeID::root;
    for (std::int64_t i = 0; i < kFolders; ++i) {
        if (i % 1000 == 0) {
            group = builder.append(NodeID::root, "group " + std::to_string(i / 1000), NodeKind::directory, std::nullopt,
                                   std::nullopt, std::nullopt, kNow, kNow, false);
        }
        const NodeID folder = builder.append(group, "Folder " + std::to_string(i), NodeKind::directory, std::nullopt,
                                             std::nullopt, std::nullopt, kNow, kNow, false);
        const std::int64_t bytes = 20'000'000 + (i * 7919 % 40'000'000);
        builder.append(folder, "file.bin", NodeKind::file, bytes, bytes, std::nullopt, kNow, kNow, false);
    }
    const auto tree = builder.finish(sablemere::FileURL::directory("/"), sablemere::ScanCoverage::whole(), true);
    const sablemere::ContentMap content(*tree);
    return sablemere::Snapshot::ofScan(*tree, &content, sablemere::Snapshot::defaultThreshold, kNow,
                                       sablemere::VolumeCapacity{kDiskBytes, kDiskBytes / 2}, sablemere::Calendar::utc());
}

/// Stores the snapshot on every disk dated a month, a week and a day ago and now: the readings decode as
/// much as with real histories, though nothing changed between the dates.
void storeHistory(sablemere::HistoryStore& store, Date& now) {
    const sablemere::Snapshot made = makeSnapshot();
    for (const double days : {-31.0, -8.0, -1.0, 0.0}) {
        now = kNow.addingSeconds(days * 86'400);
        auto fields = made.fields();
        fields.date = now;
        const sablemere::Snapshot dated(std::move(fields));
        const sablemere::Snapshot::Encoded encoded{dated, *dated.encode(true), *dated.encode(false)};
        for (const auto& disk : kDisks) {
            if (!store.save(encoded, sablemere::HistorySource{disk.uuid, ""}, 0, false)) std::abort();
        }
    }
    now = kNow;
}

/// Seven rules a disk (the last disk six): the whole disk's size and fullness, a group's size and share,
/// a folder's growth over a day, a week and a month.
std::vector<SpaceAlert> rules() {
    std::vector<SpaceAlert> made;
    for (const auto& disk : kDisks) {
        const std::string base = disk.mountPoint == "/" ? "" : disk.mountPoint;
        made.push_back(SpaceAlert::make(disk.mountPoint, Condition::size(90'000'000'000'000)));
        made.push_back(SpaceAlert::make(disk.mountPoint, Condition::diskUsed(80)));
        made.push_back(SpaceAlert::make(base + "/group 7", Condition::size(50'000'000'000)));
        made.push_back(SpaceAlert::make(base + "/group 8", Condition::share(5)));
        made.push_back(SpaceAlert::make(base + "/group 9", Condition::growth(1'000'000'000, HistoryPeriod::yesterday)));
        made.push_back(SpaceAlert::make(base + "/group 9", Condition::growth(1'000'000'000, HistoryPeriod::week)));
        if (made.size() < 20) {
            made.push_back(SpaceAlert::make(base + "/group 9", Condition::growth(1'000'000'000, HistoryPeriod::month)));
        }
    }
    return made;
}

struct Fixture {
    sablemere::testing::TemporaryFolder folder{"ferrowind-space-watch-bench"};
    testing::FakeMachine machine;
    std::unique_ptr<UserDefaults> defaults;
    std::unique_ptr<AppModel> model;
    Date now = kNow;

    Fixture() {
        for (const auto& disk : kDisks) {
            const std::string device = "/dev/sd" + std::to_string(disk.minor);
            machine.mount(disk.mountPoint, "ext4", 8, disk.minor, device);
            machine.disk(8, disk.minor, device, disk.uuid);
            machine.capacity(disk.mountPoint, kDiskBytes, kDiskBytes / 2);
        }
        defaults = std::make_unique<UserDefaults>(folder.path() / "defaults.json");
        const std::string stored = sablemere::dumpJSON(SpaceAlert::json(rules()));
        defaults->set(SpaceWatch::rulesKey, UserDefaults::Data(stored.begin(), stored.end()));

        AppEnvironment environment;
        environment.standardDefaults = defaults.get();
        environment.homeDirectory = sablemere::FileURL::directory("/home/ann");
        environment.clock = std::make_shared<sablemere::FixedClock>(kNow);
        environment.calendar = sablemere::Calendar::utc();
        environment.sources = machine.environment();
        model = std::make_unique<AppModel>(*defaults, environment);
        model->disks().refresh();

        auto store = std::make_shared<sablemere::HistoryStore>(folder.path() / "History", sablemere::Calendar::utc(),
                                                               std::int64_t{20'000'000'000}, [this] { return now; });
        storeHistory(*store, now);
        model->setHistory(std::move(store));
    }
};

Fixture& fixture() {
    ferrowind::bench::application();
    static Fixture made;
    return made;
}

void BM_SpaceWatchCheck(benchmark::State& state) {
    auto& watch = fixture().model->spaceWatch();
    if (watch.rules().size() != 20) state.SkipWithError("the stored rules did not load");
    for (auto _ : state) watch.check();
    int known = 0;
    for (const auto& [id, reading] : watch.readings()) known += reading.state != sablemere::AlertReading::State::unknown;
    state.counters["rules"] = static_cast<double>(watch.rules().size());
    state.counters["knownReadings"] = known;
}
BENCHMARK(BM_SpaceWatchCheck)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace
