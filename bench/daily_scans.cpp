// Benchmark of the model.
// The daily snapshots' change summaries as the tray reads them on the GUI thread: five disks with
// remembered whole-disk access, each given sixty snapshots of 20,000 folders a day apart (the store's thinning keeps 39). A cold
// refresh decodes and compares yesterday's and last month's snapshot with the current one on every disk;
// a warm one finds those comparisons kept from the last refresh.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "Ferrowind/MenuBar/DailyScans.hpp"
#include "Ferrowind/MenuBar/LoginItem.hpp"
#include "SablemereCore/History/HistoryStore.hpp"
#include "StoredHistory.hpp"

namespace {

using namespace ferrowind;
using sablemere::Date;

constexpr std::int64_t kFolders = 20'000;
constexpr int kDays = 60;
constexpr std::int64_t kDiskBytes = 2'000'000'000'000;
const Date kNow = Date::fromUnixSeconds(1'765'000'000);

int snapshotReads = 0;

LoginItem enabledLoginItem() {
    LoginItem item;
    item.status = [] { return LoginItem::Status::enabled; };
    item.registerItem = [] { return LoginItem::Result{}; };
    item.unregister = [] { return LoginItem::Result{}; };
    return item;
}

bench::StoredHistory& stored() {
    static auto made = [] {
        std::vector<bench::StoredDisk> disks;
        for (std::uint32_t i = 0; i < 5; ++i) disks.push_back({"/disk" + std::to_string(i), "DISK" + std::to_string(i), 17 + 16 * i});
        auto history = std::make_unique<bench::StoredHistory>("ferrowind-daily-bench", disks, kDiskBytes, kNow, true);
        const sablemere::Snapshot snapshot = bench::folderSnapshot(kFolders, kNow, kDiskBytes);
        for (int day = kDays - 1; day >= 0; --day) history->save(snapshot, kNow.addingSeconds(-86'400.0 * day), disks);
        AppModel& model = history->makeModel();
        for (const auto& disk : disks) {
            if (!model.disks().volumeFor(disk.mountPoint) ||
                !model.disks().volumeStore().remember(sablemere::FileURL::directory(disk.mountPoint), disk.uuid)) {
                std::abort();
            }
        }
        model.disks().reloadRemembered();
        // Switched on before the daily snapshots are made, so that nothing refreshes before the benchmark does.
        history->defaults->set(DailyScans::enabledKey, true);
        return history;
    }();
    return *made;
}

/// Daily snapshots read as switched on from the defaults, with their comparisons not yet made.
std::unique_ptr<DailyScans> enabledDailyScans() {
    auto& history = stored();
    auto daily = std::make_unique<DailyScans>(*history.model, *history.defaults, enabledLoginItem(), false);
    daily->readSnapshot = [](const sablemere::HistoryStore& store, const sablemere::HistorySource& source,
                             const sablemere::HistoryEntry& entry) {
        ++snapshotReads;
        return store.snapshot(source, entry);
    };
    return daily;
}

void addCounters(benchmark::State& state, const DailyScans& daily) {
    state.counters["disks"] = static_cast<double>(daily.disks().size());
    int compared = 0;
    for (const auto& disk : daily.disks()) compared += disk.day && disk.month;
    state.counters["comparedDisks"] = compared;
    state.counters["snapshotReads"] = snapshotReads;
    snapshotReads = 0;
    state.counters["entriesPerDisk"] =
        static_cast<double>(stored().store->entries(sablemere::HistorySource{"DISK0", ""}).size());
}

void BM_RefreshCold(benchmark::State& state) {
    for (auto _ : state) {
        state.PauseTiming();
        auto daily = enabledDailyScans();
        state.ResumeTiming();
        daily->refresh();
        state.PauseTiming();
        addCounters(state, *daily);
        daily.reset();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_RefreshCold)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_RefreshWarm(benchmark::State& state) {
    auto daily = enabledDailyScans();
    daily->refresh();
    snapshotReads = 0;
    for (auto _ : state) daily->refresh();
    addCounters(state, *daily);
}
BENCHMARK(BM_RefreshWarm)->Unit(benchmark::kMillisecond);

}  // namespace
