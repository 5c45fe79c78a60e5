// How densely snapshot files pack their nodes: for scans of the folders named on the command line and for the
// synthetic home folder of a million items, each at the application's threshold and at the smallest one
// (every folder that holds a byte), both file forms. Per file: nodes, compressed and unpacked bytes, nodes per
// compressed byte, unpacked bytes per compressed byte, and the bytes of every node's relative path together
// per compressed byte. The reader's limits on those ratios are set from these figures.
//   snapshot_density [PATH...]
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <future>
#include <iostream>
#include <string>
#include <vector>

#include "SyntheticHome.hpp"
#include "SablemereCore/History/Snapshot.hpp"
#include "SablemereCore/History/SnapshotFileFormat.hpp"
#include "SablemereCore/Platform/Calendar.hpp"
#include "SablemereCore/Scan/FileScanner.hpp"

namespace {

using namespace sablemere;

std::shared_ptr<const ScanTree> scan(const std::string& path) {
    auto scanner = FileScanner::make(FileURL::directory(path), ScanCoverage::defaultCoverage(), ScanWorkers::fixed(3),
                                     false, ScanPriority::background);
    std::promise<ScanOutcome> done;
    auto outcome = done.get_future();
    scanner->start([&done](ScanOutcome result) { done.set_value(std::move(result)); });
    return outcome.get().tree;
}

/// The length of every node's path, summed as the reader counts it: the root path, then "/" and a name
/// for each level below.
std::uint64_t pathBytes(const Snapshot& snapshot, std::int32_t& deepest) {
    const auto n = static_cast<std::size_t>(snapshot.nodeCount());
    std::vector<std::uint64_t> length(n, snapshot.rootPath().size());
    std::vector<std::int32_t> depth(n, 0);
    std::uint64_t total = n > 0 ? snapshot.rootPath().size() : 0;
    deepest = 0;
    for (std::size_t i = 1; i < n; ++i) {
        const auto parent = static_cast<std::size_t>(snapshot.parents()[i]);
        length[i] = length[parent] + 1 + snapshot.names()[i].size();
        depth[i] = depth[parent] + 1;
        deepest = std::max(deepest, depth[i]);
        total += length[i];
    }
    return total;
}

void report(const std::string& label, const ScanTree& tree, std::int64_t threshold) {
    const Snapshot snapshot = Snapshot::ofScan(tree, nullptr, threshold, bench::kSyntheticScanDate,
                                               VolumeCapacity{2'000'000'000'000, 500'000'000'000}, Calendar::utc());
    std::int32_t deepest = 0;
    const std::uint64_t paths = pathBytes(snapshot, deepest);
    for (const bool colors : {true, false}) {
        const auto payload = SnapshotFileFormat::encodePayload(snapshot, colors).value();
        const auto file = SnapshotFileFormat::encode(snapshot, colors).value();
        const double compressed = static_cast<double>(file.size() - 5);
        std::printf("%-28s %11lld %-7s %9d %11zu %11zu %8.4f %8.2f %8.2f %8.1f %6d\n", label.c_str(),
                    static_cast<long long>(threshold), colors ? "current" : "day", snapshot.nodeCount(), file.size(),
                    payload.size(), snapshot.nodeCount() / compressed, static_cast<double>(payload.size()) / compressed,
                    static_cast<double>(paths) / compressed,
                    snapshot.nodeCount() > 1 ? static_cast<double>(paths) / (snapshot.nodeCount() - 1) : 0.0, deepest);
    }
}

}  // namespace

int main(int argc, char** argv) {
    std::printf("%-28s %11s %-7s %9s %11s %11s %8s %8s %8s %8s %6s\n", "tree", "threshold", "form", "nodes",
                "file", "unpacked", "nodes/B", "unpack/B", "paths/B", "meanPath", "depth");
    const auto measure = [](const std::string& label, const ScanTree& tree) {
        for (const std::int64_t threshold : {Snapshot::defaultThreshold, std::int64_t{1}}) {
            report(label, tree, threshold);
        }
    };
    for (int i = 1; i < argc; ++i) {
        const auto tree = scan(argv[i]);
        if (!tree) {
            std::cerr << "snapshot_density: " << argv[i] << " could not be read\n";
            continue;
        }
        measure(std::string(argv[i]) + " (" + std::to_string(tree->nodeCount()) + ")", *tree);
    }
    const auto home = bench::syntheticHome(1'000'000);
    measure("synthetic (1000000)", *home);
    return 0;
}
