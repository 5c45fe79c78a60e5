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

#include "Ferrowind/Alerts/SpaceWatch.hpp"
#include "Ferrowind/Platform/UserDefaults.hpp"
#include "SablemereCore/History/SpaceAlert.hpp"
#include "SablemereCore/Platform/Json.hpp"
#include "StoredHistory.hpp"

namespace {

using namespace ferrowind;
using sablemere::Date;
using sablemere::HistoryPeriod;
using sablemere::SpaceAlert;
using Condition = SpaceAlert::Condition;

constexpr std::int64_t kFolders = 1'000'000;
constexpr std::int64_t kDiskBytes = 100'000'000'000'000;
const Date kNow = Date::fromUnixSeconds(1'765'000'000);

std::vector<bench::StoredDisk> disks() {
    return {{"/", "ROOT", 2}, {"/media/ann/Data", "DATA", 17}, {"/media/ann/Backup", "BACKUP", 33}};
}

/// Seven rules a disk (the last disk six): the whole disk's size and fullness, a group's size and share,
/// a folder's growth over a day, a week and a month.
std::vector<SpaceAlert> rules() {
    std::vector<SpaceAlert> made;
    for (const auto& disk : disks()) {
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

/// Every disk holds the same snapshot dated a month, a week and a day ago and now: the readings decode as
/// much as with real histories, though nothing changed between the dates.
AppModel& model() {
    static auto stored = [] {
        auto described = disks();
        auto made = std::make_unique<bench::StoredHistory>("ferrowind-space-watch-bench", described, kDiskBytes, kNow,
                                                           false);
        const sablemere::Snapshot snapshot = bench::folderSnapshot(kFolders, kNow, kDiskBytes);
        for (const double days : {-31.0, -8.0, -1.0, 0.0}) made->save(snapshot, kNow.addingSeconds(days * 86'400), described);
        const std::string rulesText = sablemere::dumpJSON(SpaceAlert::json(rules()));
        made->defaults->set(SpaceWatch::rulesKey, UserDefaults::Data(rulesText.begin(), rulesText.end()));
        made->makeModel();
        return made;
    }();
    return *stored->model;
}

void BM_SpaceWatchCheck(benchmark::State& state) {
    auto& watch = model().spaceWatch();
    if (watch.rules().size() != 20) state.SkipWithError("the stored rules did not load");
    for (auto _ : state) watch.check();
    int known = 0;
    for (const auto& [id, reading] : watch.readings()) known += reading.state != sablemere::AlertReading::State::unknown;
    state.counters["rules"] = static_cast<double>(watch.rules().size());
    state.counters["knownReadings"] = known;
}
BENCHMARK(BM_SpaceWatchCheck)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace
