// Benchmark of the model.
// One history write of a scan of a two-terabyte disk (two million items in some twenty thousand folders of
// at least 10 MB): what runs off the GUI thread (building the snapshot, then encoding its two files) and
// what the GUI thread pays (reading the volume's capacity, recording the reading, saving both files).
#include <benchmark/benchmark.h>

#include <memory>
#include <random>
#include <string>
#include <vector>

#include "BenchSupport.hpp"
#include "Ferrowind/Model/HistoryWriteQueue.hpp"
#include "SablemereCore/History/HistoryStore.hpp"
#include "SablemereCore/Maps/ContentMap.hpp"
#include "SablemereCore/Platform/Calendar.hpp"
#include "SablemereCore/Platform/Logger.hpp"
#include "SablemereCore/Platform/NotificationCenter.hpp"
#include "SablemereCore/Scan/ScanTree.hpp"
#include "SablemereCore/Scan/TreeBuilder.hpp"
#include "Support/TemporaryFolder.hpp"

namespace ferrowind {
namespace {

using sablemere::NodeID;
using sablemere::NodeKind;
using Tree = std::shared_ptr<const sablemere::ScanTree>;

using ferrowind::bench::SilentLog;

/// Four levels of twelve folders, two million files spread over the deepest ones, about 2 TB in all.
Tree diskTree() {
    static const Tree tree = [] {
        constexpr std::int32_t nodes = 2'000'000;
        std::mt19937_64 random(7);
        sablemere::TreeBuilder builder("disk", NodeKind::directory, std::nullopt, nodes);
        std::vector<NodeID> level{NodeID::root};
        for (int depth = 0; depth < 4; ++depth) {
            std::vector<NodeID> next;
            for (const NodeID parent : level) {
                for (int i = 0; i < 12; ++i) {
                    next.push_back(builder.append(parent, "folder " + std::to_string(i), NodeKind::directory,
                                                  std::nullopt, std::nullopt, std::nullopt, std::nullopt, std::nullopt,
                                                  false));
                }
            }
            level = std::move(next);
        }
        const sablemere::Date modified{700'000'000};
        std::int32_t serial = 0;
        while (builder.count() < nodes) {
            const auto pick = random();
            // Sizes spread over 1 B to 8 MB, powers of two: about a megabyte a file.
            const auto bytes = static_cast<std::int64_t>(1) << ((pick >> 20) % 24);
            builder.append(level[pick % level.size()], "file " + std::to_string(++serial) + ".dat", NodeKind::file,
                           bytes, bytes, std::nullopt, modified, modified, false);
        }
        return builder.finish(sablemere::FileURL::directory("/"), sablemere::ScanCoverage::whole(), true);
    }();
    return tree;
}

const std::shared_ptr<const sablemere::ContentMap>& diskContent() {
    static const auto content = std::make_shared<const sablemere::ContentMap>(*diskTree());
    return content;
}

HistoryWriteQueue::Request request(std::shared_ptr<sablemere::HistoryStore> store) {
    HistoryWriteQueue::Request made;
    made.tree = diskTree();
    made.content = diskContent();
    made.date = sablemere::Date{800'000'000};
    made.capacity = sablemere::VolumeCapacity{2'000'000'000'000, 400'000'000'000};
    made.homePath = "/home/ann";
    made.store = std::move(store);
    made.source = sablemere::HistorySource{"ROOT", ""};
    return made;
}

/// Off the GUI thread: the snapshot alone, as a write without a store makes it.
void BM_BuildSnapshot(benchmark::State& state) {
    const auto inputs = request(nullptr);
    std::int32_t records = 0;
    for (auto _ : state) {
        const auto prepared = HistoryWriteQueue::prepare(inputs);
        records = prepared.snapshot->nodeCount();
        benchmark::DoNotOptimize(prepared.snapshot.get());
    }
    state.counters["records"] = records;
}
BENCHMARK(BM_BuildSnapshot)->Unit(benchmark::kMillisecond);

/// Off the GUI thread: building and encoding both files, the whole background part of a write.
void BM_BuildAndEncode(benchmark::State& state) {
    sablemere::NotificationCenter center;
    auto store = std::make_shared<sablemere::HistoryStore>("/nonexistent", sablemere::Calendar::utc(),
                                                           sablemere::HistoryStore::defaultSizeLimit,
                                                           [] { return sablemere::Date{800'000'000}; }, nullptr, &center);
    const auto inputs = request(store);
    std::size_t bytes = 0;
    for (auto _ : state) {
        const auto prepared = HistoryWriteQueue::prepare(inputs);
        bytes = 0;
        for (const auto& save : prepared.saves) bytes += save.encoded->current.size() + save.encoded->day.size();
        benchmark::DoNotOptimize(prepared.saves.data());
    }
    state.counters["file bytes"] = static_cast<double>(bytes);
}
BENCHMARK(BM_BuildAndEncode)->Unit(benchmark::kMillisecond);

/// On the GUI thread: the capacity read when the write is asked for.
void BM_ReadCapacity(benchmark::State& state) {
    for (auto _ : state) benchmark::DoNotOptimize(sablemere::VolumeCapacity::ofVolume("/"));
}
BENCHMARK(BM_ReadCapacity)->Unit(benchmark::kMicrosecond);

/// On the GUI thread: recording the reading and saving the two files into a store on disk.
void BM_RecordAndSave(benchmark::State& state) {
    sablemere::ScopedLogSink silent(std::make_shared<SilentLog>());
    const sablemere::testing::TemporaryFolder folder("history-write");
    sablemere::NotificationCenter center;
    auto store = std::make_shared<sablemere::HistoryStore>(folder.path() / "History", sablemere::Calendar::utc(),
                                                           sablemere::HistoryStore::defaultSizeLimit,
                                                           [] { return sablemere::Date{800'000'000}; }, nullptr, &center);
    const auto inputs = request(store);
    const auto prepared = HistoryWriteQueue::prepare(inputs);
    for (auto _ : state) HistoryWriteQueue::commit(inputs, prepared);
    state.counters["records"] = prepared.snapshot->nodeCount();
}
BENCHMARK(BM_RecordAndSave)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace ferrowind
