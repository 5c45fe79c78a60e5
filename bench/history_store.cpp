// The history store: saves over a simulated two years with thinning and the size limit, a save and the
// index write with 2000 entries in the index, and the cost of trimming and thinning as entries grow.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "SablemereCore/History/HistoryStore.hpp"
#include "SablemereCore/Platform/Calendar.hpp"
#include "SablemereCore/Platform/NotificationCenter.hpp"
#include "Support/TemporaryFolder.hpp"

using namespace sablemere;
using sablemere::testing::TemporaryFolder;
namespace fs = std::filesystem;

namespace {

const Date start = Calendar::utc().date({2022, 1, 3, 9, 0, 0});

std::vector<std::uint8_t> noise(std::size_t size, unsigned seed) {
    std::mt19937 random(seed);
    std::vector<std::uint8_t> bytes(size);
    for (auto& byte : bytes) byte = static_cast<std::uint8_t>(random());
    return bytes;
}

/// A save's input as the application hands it over, encoded beforehand: only the date, total and capacity
/// of the snapshot are read by the store; the files are of a typical size.
Snapshot::Encoded encodedAt(Date date, const std::vector<std::uint8_t>& current, const std::vector<std::uint8_t>& day) {
    Snapshot::Fields fields = Snapshot().fields();
    fields.date = date;
    fields.volume = VolumeCapacity{500'000'000'000, 120'000'000'000};
    return Snapshot::Encoded{Snapshot(std::move(fields)), current, day};
}

HistoryEntry entry(std::int64_t id, Date date, std::int64_t bytes) {
    HistoryEntry e;
    e.id = id;
    e.date = date;
    e.total = 400'000'000'000;
    e.volumeTotal = 500'000'000'000;
    e.volumeAvailable = 120'000'000'000;
    e.file = std::to_string(id) + ".snap";
    e.bytes = bytes;
    return e;
}

/// An index of `count` dated entries, 20 recent days for each of count / 20 sources, with a current entry each.
HistoryStore::Index indexOf(int count, Date today) {
    HistoryStore::Index index;
    std::int64_t id = 1;
    for (int s = 0; s < count / 20; ++s) {
        HistoryStore::SourceRecord record;
        record.source = {"4F1C2D3E-AAAA-4BBB-8CCC-0123456789AB", s == 0 ? "" : "Folder " + std::to_string(s)};
        char folder[37];
        std::snprintf(folder, sizeof folder, "%08X-0000-4000-8000-000000000000", s);
        record.folder = folder;
        for (int d = 19; d >= 0; --d) record.entries.push_back(entry(id++, Calendar::utc().addingDays(today, -d), 60'000));
        record.current = entry(id++, today, 300'000);
        record.current->file = "current.snap";
        index.sources.push_back(std::move(record));
    }
    index.nextID = id;
    return index;
}

void BM_SaveOverTwoYears(benchmark::State& state) {
    const TemporaryFolder folder("ferrowind-history-bench");
    NotificationCenter center;
    Date now = start;
    // 2000 saves in 730 days over four places; the limit holds about 80 dated snapshots, so trimming works too.
    HistoryStore store(folder.path() / "History", Calendar::utc(), 80 * 60'000 + 4 * 300'000, [&now] { return now; },
                       nullptr, &center);
    const auto current = noise(300'000, 1);
    const auto day = noise(60'000, 2);
    const std::vector<HistorySource> places{{"DISK", ""}, {"DISK", "home/ann"}, {"DISK", "home/ann/Projects"},
                                            {"BACKUP", ""}};
    std::int64_t saves = 0;
    for (auto _ : state) {
        state.PauseTiming();
        now = start.addingSeconds(static_cast<double>(saves) * 730.0 * 86400.0 / 2000.0);
        const Snapshot::Encoded encoded = encodedAt(now, current, day);
        const HistorySource& place = places[static_cast<std::size_t>(saves % 4)];
        state.ResumeTiming();
        if (!store.save(encoded, place, std::nullopt, std::nullopt)) state.SkipWithError("save failed");
        ++saves;
    }
    std::size_t entries = 0;
    for (const auto& record : store.index().sources) entries += record.entries.size();
    state.counters["entriesLeft"] = static_cast<double>(entries);
    state.counters["storedMB"] = static_cast<double>(store.storedBytes()) / 1e6;
}
BENCHMARK(BM_SaveOverTwoYears)->Iterations(2000)->Unit(benchmark::kMillisecond);

/// A save into a store whose index holds `range(0)` dated entries: the current file and the index are written.
void BM_SaveWithEntries(benchmark::State& state) {
    const TemporaryFolder folder("ferrowind-history-bench");
    NotificationCenter center;
    const Date today = Calendar::utc().date({2024, 3, 15, 9, 0, 0});
    Date now = today;
    fs::create_directories(folder.path() / "History");
    const HistoryStore::Index index = indexOf(static_cast<int>(state.range(0)), today);
    std::ofstream(folder.path() / "History" / "index.json") << index.toJSON().dump(2);
    HistoryStore store(folder.path() / "History", Calendar::utc(), HistoryStore::defaultSizeLimit, [&now] { return now; },
                       nullptr, &center);
    const auto current = noise(300'000, 1);
    const auto day = noise(60'000, 2);
    const HistorySource place = index.sources[1].source;
    for (auto _ : state) {
        now = now.addingSeconds(1);
        if (!store.save(encodedAt(now, current, day), place, std::nullopt, std::nullopt)) state.SkipWithError("save failed");
    }
}
BENCHMARK(BM_SaveWithEntries)->Arg(2000)->Unit(benchmark::kMillisecond);

void BM_WriteIndex(benchmark::State& state) {
    const TemporaryFolder folder("ferrowind-history-bench");
    NotificationCenter center;
    const Date today = Calendar::utc().date({2024, 3, 15, 9, 0, 0});
    fs::create_directories(folder.path() / "History");
    std::ofstream(folder.path() / "History" / "index.json")
        << indexOf(static_cast<int>(state.range(0)), today).toJSON().dump(2);
    HistoryStore store(folder.path() / "History", Calendar::utc(), HistoryStore::defaultSizeLimit, [today] { return today; },
                       nullptr, &center);
    for (auto _ : state) {
        if (!store.writeIndex()) state.SkipWithError("write failed");
    }
    state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_WriteIndex)->Arg(500)->Arg(2000)->Arg(8000)->Unit(benchmark::kMillisecond)->Complexity(benchmark::oN);

/// Trimming half of the recorded bytes away, over a growing number of entries in 20-entry sources.
void BM_TrimToSizeLimit(benchmark::State& state) {
    const TemporaryFolder folder("ferrowind-history-bench");
    NotificationCenter center;
    const Date today = Calendar::utc().date({2024, 3, 15, 9, 0, 0});
    const HistoryStore::Index full = indexOf(static_cast<int>(state.range(0)), today);
    HistoryStore store(folder.path() / "History", Calendar::utc(), HistoryStore::storedBytes(full) / 2,
                       [today] { return today; }, nullptr, &center);
    HistoryStore::Index index;
    for (auto _ : state) {
        state.PauseTiming();
        index = full;
        state.ResumeTiming();
        benchmark::DoNotOptimize(store.trimToSizeLimit(index, 0));
    }
    state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_TrimToSizeLimit)->RangeMultiplier(4)->Range(500, 128000)->Unit(benchmark::kMicrosecond)->Complexity();

/// Thinning one source that holds a snapshot for each of `range(0)` days.
void BM_Thin(benchmark::State& state) {
    const TemporaryFolder folder("ferrowind-history-bench");
    NotificationCenter center;
    const Date today = Calendar::utc().addingDays(start, static_cast<int>(state.range(0)));
    HistoryStore store(folder.path() / "History", Calendar::utc(), HistoryStore::defaultSizeLimit,
                       [today] { return today; }, nullptr, &center);
    HistoryStore::SourceRecord full;
    full.folder = "00000000-0000-4000-8000-000000000000";
    for (int d = 0; d < state.range(0); ++d) full.entries.push_back(entry(d + 1, Calendar::utc().addingDays(start, d), 60'000));
    HistoryStore::SourceRecord record;
    for (auto _ : state) {
        state.PauseTiming();
        record = full;
        state.ResumeTiming();
        benchmark::DoNotOptimize(store.thin(record));
    }
    state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_Thin)->RangeMultiplier(4)->Range(128, 8192)->Unit(benchmark::kMicrosecond)->Complexity();

}  // namespace
