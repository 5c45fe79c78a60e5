// Benchmark of the model.
// The sidebar's folder sizes from the stored snapshots, decoded on the GUI thread: twenty favourite
// folders on three disks, each disk given forty snapshots of 50,000 folders a day apart (the store's
// thinning keeps fewer). The first rebuild loads every disk's newest entries and the period's baseline;
// a second rebuild with the same entries finds them loaded. Then what the GUI thread spends on the caches a
// finished rebuild replaces: let go of where they are, or handed to the thread that lets go of such holders.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "Ferrowind/Model/BackgroundWork.hpp"
#include "Ferrowind/Sidebar/FolderItem.hpp"
#include "Ferrowind/Sidebar/FolderSizes.hpp"
#include "SablemereCore/History/HistoryPeriod.hpp"
#include "SablemereCore/Platform/MemoryTrim.hpp"
#include "StoredHistory.hpp"

namespace {

using namespace ferrowind;
using sablemere::Date;

constexpr std::int64_t kFolders = 50'000;
constexpr int kDays = 40;
constexpr std::int64_t kDiskBytes = 2'000'000'000'000;
const Date kNow = Date::fromUnixSeconds(1'765'000'000);

std::vector<bench::StoredDisk> disks() {
    return {{"/", "ROOT", 2}, {"/media/ann/Data", "DATA", 17}, {"/media/ann/Backup", "BACKUP", 33}};
}

bench::StoredHistory& stored() {
    static auto made = [] {
        auto described = disks();
        auto history = std::make_unique<bench::StoredHistory>("ferrowind-folder-sizes-bench", described, kDiskBytes,
                                                              kNow, false);
        const sablemere::Snapshot snapshot = bench::folderSnapshot(kFolders, kNow, kDiskBytes);
        for (int day = kDays - 1; day >= 0; --day) history->save(snapshot, kNow.addingSeconds(-86'400.0 * day), described);
        return history;
    }();
    return *made;
}

/// Seven favourites on each of the first two disks, six on the third: groups and folders inside them.
std::vector<FolderItem> favorites() {
    std::vector<FolderItem> items;
    for (const auto& disk : disks()) {
        const std::string base = disk.mountPoint == "/" ? "" : disk.mountPoint;
        for (int i = 0; i < 7 && items.size() < 20; ++i) {
            FolderItem item;
            item.path = i % 2 == 0 ? base + "/group " + std::to_string(i * 5)
                                   : base + "/group " + std::to_string(i * 5) + "/Folder " + std::to_string(i * 5000 + 3);
            item.name = item.path.substr(item.path.rfind('/') + 1);
            item.symbol = "folder";
            items.push_back(std::move(item));
        }
    }
    return items;
}

/// The place of a path on the described disks: the longest mount point that holds it.
std::optional<sablemere::HistorySource> placeOf(const std::string& path) {
    std::optional<sablemere::HistorySource> best;
    std::size_t longest = 0;
    for (const auto& disk : disks()) {
        const std::string& point = disk.mountPoint;
        const bool inside = point == "/" || path == point || path.starts_with(point + "/");
        if (!inside || point.size() < longest) continue;
        longest = point.size();
        const std::string relative = point == "/" ? path.substr(1) : path.substr(std::min(path.size(), point.size() + 1));
        best = sablemere::HistorySource{disk.uuid, relative};
    }
    return best;
}

void addCounters(benchmark::State& state, const std::vector<FolderItem>& items) {
    int sized = 0, changed = 0;
    std::size_t points = 0;
    for (const auto& item : items) {
        sized += item.size.has_value();
        changed += item.change.has_value();
        points += item.points.size();
    }
    state.counters["sized"] = sized;
    state.counters["changed"] = changed;
    state.counters["points"] = static_cast<double>(points);
    state.counters["entriesPerDisk"] =
        static_cast<double>(stored().store->entries(sablemere::HistorySource{"DATA", ""}).size());
}

void BM_FirstRebuild(benchmark::State& state) {
    auto& history = stored();
    const FolderSizes::PlaceResolver resolver = placeOf;
    std::vector<FolderItem> items;
    for (auto _ : state) {
        FolderSizes sizes;
        items = sizes.items(favorites(), nullptr, history.store.get(), sablemere::HistoryPeriod::month, resolver);
    }
    addCounters(state, items);
}
BENCHMARK(BM_FirstRebuild)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_SecondRebuild(benchmark::State& state) {
    auto& history = stored();
    const FolderSizes::PlaceResolver resolver = placeOf;
    FolderSizes sizes;
    std::vector<FolderItem> items = sizes.items(favorites(), nullptr, history.store.get(),
                                                sablemere::HistoryPeriod::month, resolver);
    for (auto _ : state) {
        items = sizes.items(favorites(), nullptr, history.store.get(), sablemere::HistoryPeriod::month, resolver);
    }
    addCounters(state, items);
}
BENCHMARK(BM_SecondRebuild)->Unit(benchmark::kMillisecond);

/// Argument 0: the replaced caches are let go of on the calling thread; 1: handed to the release thread. Each
/// round loads the caches afresh outside the timing. The allocator is set up as the program sets it up, where
/// every column of a megabyte or more is unmapped when freed.
void BM_ReplacedCachesLetGo(benchmark::State& state) {
    sablemere::MemoryTrim::setUpAllocator();
    auto& history = stored();
    const FolderSizes::PlaceResolver resolver = placeOf;
    const bool handedOver = state.range(0) == 1;
    for (auto _ : state) {
        state.PauseTiming();
        auto sizes = std::make_unique<FolderSizes>();
        sizes->items(favorites(), nullptr, history.store.get(), sablemere::HistoryPeriod::month, resolver);
        BackgroundWork::waitForAll();
        state.ResumeTiming();
        if (handedOver) {
            BackgroundWork::release(std::move(sizes));
        } else {
            sizes.reset();
        }
    }
    BackgroundWork::waitForAll();
}
BENCHMARK(BM_ReplacedCachesLetGo)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace
