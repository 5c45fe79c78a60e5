// Reading the largest snapshot a legitimate scan of the synthetic million-item home folder gives: the
// threshold of 1 byte keeps every folder that holds anything. Reports, for the current and the day file, the
// time to decode (median of seven) and the most heap memory that decoding holds at once, then the same for
// a comparison of the two decoded snapshots. Then the files as the history's answers read them, through a
// store on disk: the snapshot's current and day files, and four dated files of a gigabyte each that hold the
// magic and zeros (sparse, a few kilobytes on disk), all four asked for in a round, as one question over the
// history would. Heap memory is counted by this program's own malloc.
//   snapshot_read [NODES]
#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <cstdint>
#include <cstdio>
#include <iostream>
#include <string>
#include <vector>

#include "SyntheticHome.hpp"
#include "SablemereCore/History/HistoryStore.hpp"
#include "SablemereCore/History/Snapshot.hpp"
#include "SablemereCore/History/SnapshotComparison.hpp"
#include "Support/TemporaryFolder.hpp"
#include "HeapCounter.hpp"
#include "SablemereCore/Platform/Calendar.hpp"

namespace {

using namespace sablemere;
using namespace bench::heap;

struct Figures {
    double medianMs = 0;
    std::int64_t peakHeapBytes = 0;
};

/// The median time of seven runs, and the most heap memory held at once during a run beyond what was
/// held before it.
template <typename Step>
Figures measure(Step step) {
    std::vector<double> times;
    std::int64_t peak = 0;
    for (int round = 0; round < 7; ++round) {
        const std::int64_t before = liveBytes.load();
        peakBytes = before;
        const auto start = std::chrono::steady_clock::now();
        step();
        times.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
        peak = std::max(peak, peakBytes.load() - before);
    }
    std::sort(times.begin(), times.end());
    return {times[times.size() / 2], peak};
}

}  // namespace

int main(int argc, char** argv) {
    const std::int32_t nodes = argc > 1 ? std::stoi(argv[1]) : 1'000'000;
    const auto tree = bench::syntheticHome(nodes);
    const Snapshot snapshot = Snapshot::ofScan(*tree, nullptr, 1, bench::kSyntheticScanDate,
                                               VolumeCapacity{2'000'000'000'000, 500'000'000'000}, Calendar::utc());
    const auto current = snapshot.encode(true).value();
    const auto day = snapshot.encode(false).value();

    std::printf("tree items           %d\n", tree->nodeCount());
    std::printf("snapshot nodes       %d\n", snapshot.nodeCount());
    std::printf("current file         %zu KiB\n", current.size() / 1024);
    std::printf("day file             %zu KiB\n", day.size() / 1024);
    bool read = true;
    for (const auto* file : {&current, &day}) {
        const Figures f = measure([&] {
            const auto decoded = Snapshot::decode(*file);
            read = read && decoded && decoded->nodeCount() == snapshot.nodeCount();
        });
        std::printf("decode %-8s      %.1f ms, peak heap %.1f MiB\n", file == &current ? "current" : "day", f.medianMs,
                    static_cast<double>(f.peakHeapBytes) / (1 << 20));
    }
    const auto before = Snapshot::decode(day);
    const auto after = Snapshot::decode(current);
    if (!before || !after) {
        std::cerr << "snapshot_read: a legitimate snapshot was refused\n";
        return 1;
    }
    const Figures compared = measure([&] {
        const SnapshotComparison comparison(*before, *after);
        read = read && comparison.totalAfter() > 0;
    });
    std::printf("comparison           %.1f ms, peak heap %.1f MiB\n", compared.medianMs,
                static_cast<double>(compared.peakHeapBytes) / (1 << 20));

    // The files on disk, through the store: four dated saves of a stand-in snapshot whose files are then
    // made sparse gigabytes, and the snapshot itself saved on the fifth day, its current and its day file.
    const sablemere::testing::TemporaryFolder folder("ferrowind-snapshot-read");
    Date now = bench::kSyntheticScanDate;
    HistoryStore store(folder.path() / "History", Calendar::utc(), std::int64_t{1} << 50, [&now] { return now; });
    const HistorySource source{"BENCH-DISK", ""};
    for (int round = 0; round < 4; ++round) {
        now = Calendar::utc().addingDays(bench::kSyntheticScanDate, round - 4);
        Snapshot::Fields standIn = Snapshot().fields();
        standIn.date = now;
        standIn.volume = VolumeCapacity{2'000'000'000'000, 500'000'000'000};
        if (!store.save(Snapshot::Encoded{Snapshot(std::move(standIn)), current, day}, source, std::nullopt, std::nullopt)) {
            std::cerr << "snapshot_read: a save failed\n";
            return 1;
        }
    }
    now = bench::kSyntheticScanDate;
    if (!store.save(Snapshot::Encoded{snapshot, current, day}, source, std::nullopt, std::nullopt)) {
        std::cerr << "snapshot_read: a save failed\n";
        return 1;
    }
    const std::vector<HistoryEntry> dated = store.entries(source);
    if (dated.size() != 5 || !store.currentEntry(source)) {
        std::cerr << "snapshot_read: the store holds " << dated.size() << " dated snapshots, not 5\n";
        return 1;
    }
    for (std::size_t i = 0; i < 4; ++i) {
        const std::filesystem::path file = folder.path() / "History" / store.index().sources.front().folder / dated[i].file;
        std::filesystem::remove(file);
        std::ofstream(file, std::ios::binary) << std::string("FRWZ\x06", 5);
        std::filesystem::resize_file(file, std::uint64_t{1} << 30);
    }
    for (const auto& [label, entry] : {std::pair{"current", *store.currentEntry(source)}, {"day", dated[4]}}) {
        const Figures f = measure([&, entry = entry] {
            const auto stored = store.snapshot(source, entry);
            read = read && stored && stored->nodeCount() == snapshot.nodeCount();
        });
        std::printf("stored %-8s      %.1f ms, peak heap %.1f MiB\n", label, f.medianMs,
                    static_cast<double>(f.peakHeapBytes) / (1 << 20));
    }
    bool refused = true;
    const Figures sparse = measure([&] {
        for (std::size_t i = 0; i < 4; ++i) refused = refused && !store.snapshot(source, dated[i]);
    });
    std::printf("four sparse 1 GiB    %.1f ms, peak heap %.1f MiB\n", sparse.medianMs,
                static_cast<double>(sparse.peakHeapBytes) / (1 << 20));
    if (!refused) std::cerr << "snapshot_read: a sparse gigabyte of zeros was read as a snapshot\n";
    read = read && refused;
    if (!read) std::cerr << "snapshot_read: a legitimate snapshot did not read back\n";
    return read ? 0 : 1;
}
