// Reading the largest snapshot a legitimate scan of the synthetic million-item home folder gives: the
// threshold of 1 byte keeps every folder that holds anything. Reports, for the current and the day file, the
// time to decode (median of seven) and the most heap memory that decoding holds at once, then the same for
// a comparison of the two decoded snapshots. Heap memory is counted by this program's own malloc.
//   snapshot_read [NODES]
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <iostream>
#include <string>
#include <vector>

#include "SyntheticHome.hpp"
#include "SablemereCore/History/Snapshot.hpp"
#include "SablemereCore/History/SnapshotComparison.hpp"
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
    if (!read) std::cerr << "snapshot_read: a legitimate snapshot did not read back\n";
    return read ? 0 : 1;
}
