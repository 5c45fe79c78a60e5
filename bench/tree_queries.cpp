// The queries the agent and the search ask of a large tree: the root's summary, the large-folders
// ranking and a full name search in batches of 4096 nodes (the slowest batch is reported too, since
// a batch runs between two frames of the interface).
#include "SablemereCore/Scan/FolderRanking.hpp"
#include "SablemereCore/Scan/FolderSummary.hpp"
#include "SablemereCore/Scan/ScanTree.hpp"
#include "SablemereCore/Scan/TreeBuilder.hpp"
#include "SablemereCore/Scan/TreeSearch.hpp"
#include "ThreadClock.hpp"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <ctime>
#include <random>
#include <string>

using namespace sablemere;

namespace {

constexpr std::int32_t kNodes = 5'000'000;

// Folders of 4 to 40 children, one in eight a subfolder, names of realistic length, a few accented.
std::shared_ptr<const ScanTree> makeTree() {
    static const char* const stems[] = {"Documents", "node_modules", "Résumé", "build", "Photos 2023", "src",
                                        "Library", "cache", "Projekt Übersicht", "assets"};
    TreeBuilder builder("root", NodeKind::directory, std::nullopt, kNodes);
    std::mt19937_64 random(11);
    std::vector<NodeID> open{NodeID::root};
    std::string name;
    std::size_t next = 0;
    while (builder.count() < kNodes) {
        const NodeID parent = open[next++ % open.size()];
        const int children = 4 + static_cast<int>(random() % 37);
        for (int i = 0; i < children && builder.count() < kNodes; ++i) {
            name = stems[random() % 10];
            name += '-';
            name += std::to_string(random() % 100000);
            if (random() % 8 == 0) {
                open.push_back(builder.append(parent, name, NodeKind::directory, std::nullopt, std::nullopt,
                                              std::nullopt, std::nullopt, std::nullopt, false));
            } else {
                name += ".dat";
                const auto bytes = static_cast<std::int64_t>(random() % 50'000'000);
                builder.append(parent, name, NodeKind::file, bytes, bytes, std::nullopt, std::nullopt, std::nullopt,
                               false);
            }
        }
    }
    return builder.finish(FileURL::directory("/root"), ScanCoverage::defaultCoverage(), false);
}

const std::shared_ptr<const ScanTree>& tree() {
    static const auto made = makeTree();
    return made;
}

void RootSummary(benchmark::State& state) {
    tree();  // made outside the timing
    for (auto _ : state) benchmark::DoNotOptimize(FolderSummary(*tree(), NodeID::root, 30));
}
BENCHMARK(RootSummary)->Unit(benchmark::kMillisecond);

void LargeFoldersRanking(benchmark::State& state) {
    const std::int64_t minimum = FolderRanking::minimumSize(NodeID::root, *tree());
    for (auto _ : state) benchmark::DoNotOptimize(FolderRanking::largeFolders(*tree(), NodeID::root, minimum, 100));
}
BENCHMARK(LargeFoldersRanking)->Unit(benchmark::kMillisecond);

void FullNameSearch(benchmark::State& state) {
    tree();  // made outside the timing
    double slowestBatch = 0;
    // On a busy machine a batch's wall time is mostly the time other processes held the processor: its own
    // processor time tells what the batch costs.
    double slowestBatchProcessor = 0;
    std::int64_t batches = 0;
    for (auto _ : state) {
        TreeSearch search(tree(), "übersicht", NodeID::root, TreeSearch::Strategy::levels);
        std::size_t found = 0;
        for (bool finished = false; !finished;) {
            const auto start = std::chrono::steady_clock::now();
            const double processorStart = bench::threadMilliseconds();
            auto batch = search.nextBatch(4096);
            const std::chrono::duration<double, std::milli> took = std::chrono::steady_clock::now() - start;
            slowestBatchProcessor = std::max(slowestBatchProcessor, bench::threadMilliseconds() - processorStart);
            slowestBatch = std::max(slowestBatch, took.count());
            found += batch.matches.size();
            ++batches;
            finished = batch.finished;
        }
        benchmark::DoNotOptimize(found);
    }
    state.counters["slowest_batch_ms"] = slowestBatch;
    state.counters["slowest_batch_cpu_ms"] = slowestBatchProcessor;
    state.counters["batches"] = benchmark::Counter(static_cast<double>(batches), benchmark::Counter::kAvgIterations);
}
BENCHMARK(FullNameSearch)->Unit(benchmark::kMillisecond);

}  // namespace
