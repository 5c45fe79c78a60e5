// Benchmark of the model.
// One check of the alert rules as the application runs it: 20 size, share, growth and fullness rules on
// three disks whose stored snapshots hold a million folders each (current, yesterday's, last week's and
// last month's). Every size and share rule reads the current snapshot and yesterday's, every growth rule
// two dated ones, so the check's time is the decoding of those files. The wall time runs from the call to
// the readings being applied; "guiThreadMs" is the processor time the GUI thread spent on it meanwhile
// (it sleeps in its event loop while the measuring runs elsewhere), the time a window would be frozen.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <QEventLoop>
#include <QTimer>

#include "Ferrowind/Alerts/SpaceWatch.hpp"
#include "Ferrowind/Platform/UserDefaults.hpp"
#include "SablemereCore/History/SpaceAlert.hpp"
#include "SablemereCore/Platform/Json.hpp"
#include "StoredHistory.hpp"
#include "ThreadClock.hpp"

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

/// One check from the call until its readings are applied, the GUI thread's processor time counted apart.
void measureChecks(benchmark::State& state, SpaceWatch& watch) {
    if (watch.rules().size() != 20) state.SkipWithError("the stored rules did not load");
    double guiMilliseconds = 0;
    double slowestGui = 0;
    for (auto _ : state) {
        const auto wallStart = std::chrono::steady_clock::now();
        const double guiStart = sablemere::bench::threadMilliseconds();
        QEventLoop loop;
        bool applied = false;
        const auto connection = QObject::connect(&watch, &SpaceWatch::checked, &loop, [&] {
            applied = true;
            loop.quit();
        });
        watch.check();
        if (!applied) {
            QTimer::singleShot(std::chrono::minutes(2), &loop, &QEventLoop::quit);
            loop.exec();
        }
        QObject::disconnect(connection);
        const double gui = sablemere::bench::threadMilliseconds() - guiStart;
        guiMilliseconds += gui;
        slowestGui = std::max(slowestGui, gui);
        state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - wallStart).count());
        if (!applied) state.SkipWithError("the check was never applied");
    }
    int known = 0;
    for (const auto& [id, reading] : watch.readings()) known += reading.state != sablemere::AlertReading::State::unknown;
    state.counters["rules"] = static_cast<double>(watch.rules().size());
    state.counters["knownReadings"] = known;
    state.counters["guiThreadMs"] = guiMilliseconds / static_cast<double>(state.iterations());
    state.counters["slowestGuiThreadMs"] = slowestGui;
}

void BM_SpaceWatchCheck(benchmark::State& state) { measureChecks(state, model().spaceWatch()); }
BENCHMARK(BM_SpaceWatchCheck)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(5);

/// The same with every disk's current snapshot in memory, as the one on screen is: it is not decoded again.
void BM_SpaceWatchCheckWithCurrentInMemory(benchmark::State& state) {
    AppModel& made = model();
    std::vector<std::shared_ptr<const sablemere::Snapshot>> held;
    for (const auto& disk : disks()) {
        const sablemere::HistorySource source{disk.uuid, ""};
        const auto entry = made.history()->currentEntry(source);
        if (!entry) {
            state.SkipWithError("a disk has no current snapshot");
            return;
        }
        auto decoded = made.history()->snapshot(source, *entry);
        if (!decoded) {
            state.SkipWithError("a current snapshot did not read");
            return;
        }
        held.push_back(std::make_shared<const sablemere::Snapshot>(std::move(*decoded)));
        made.spaceWatch().rememberStoredSnapshot(source, entry->id, held.back());
    }
    measureChecks(state, made.spaceWatch());
}
BENCHMARK(BM_SpaceWatchCheckWithCurrentInMemory)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(5);

/// What a check cost before it was moved off the GUI thread: every rule measured on its own, one decode after
/// the other, on the calling thread.
void BM_RuleByRuleOnTheCallingThread(benchmark::State& state) {
    auto& watch = model().spaceWatch();
    for (auto _ : state) {
        const auto wallStart = std::chrono::steady_clock::now();
        std::map<std::string, sablemere::AlertReading> readings;
        for (const auto& rule : watch.rules()) {
            const auto measured = watch.inputs(rule);
            readings[rule.id] = sablemere::AlertCheck::reading(measured.condition, measured.place, measured.disk,
                                                               model().history().get(), model().now());
        }
        benchmark::DoNotOptimize(readings);
        state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - wallStart).count());
    }
}
BENCHMARK(BM_RuleByRuleOnTheCallingThread)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);

}  // namespace
