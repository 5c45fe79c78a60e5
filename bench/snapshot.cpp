// Snapshot building, encoding and decoding at 50000 and 500000 kept folders, both file forms, with the
// file sizes. The tree is a scan of folders of 10 to 60 MB, each with a few files of varied dates and types.
#include <map>
#include <memory>
#include <string>

#include <benchmark/benchmark.h>

#include "SablemereCore/History/Snapshot.hpp"
#include "SablemereCore/History/SnapshotFileFormat.hpp"
#include "SablemereCore/Platform/Lzfse.hpp"
#include "SablemereCore/Maps/ContentMap.hpp"
#include "SablemereCore/Platform/Calendar.hpp"
#include "SablemereCore/Scan/ScanTree.hpp"
#include "SablemereCore/Scan/TreeBuilder.hpp"

namespace {

using namespace sablemere;

// A fixed instant (2 January 2024, 12:53:20 UTC) rather than the clock, so the file ages in the
// tree, and whatever is derived from them, are the same in every run.
const Date kScanDate = Date::fromUnixSeconds(1'704'200'000);

// Inputs shared by the benchmarks of one folder count. The members build on each other: content
// and snapshot come from tree, and current and day are the snapshot encoded with colors true and
// false.
struct Fixture {
    std::shared_ptr<const ScanTree> tree;
    std::unique_ptr<ContentMap> content;
    Snapshot snapshot;
    std::vector<std::uint8_t> current;
    std::vector<std::uint8_t> day;
};

// Makes the same tree for the same folder count, because the generator has a fixed seed and is
// called in a fixed order. Adding, removing or reordering a next() call changes all later dates,
// sizes and extensions, so results no longer compare with earlier runs.
std::shared_ptr<const ScanTree> makeTree(std::int64_t folders) {
    const std::int64_t perGroup = 1000;
    // Four nodes per folder (itself and three files), one per group, and two more for the root and
    // a last partial group that the division drops. For 1500 folders that is 6000 + 1 + 2 = 6003,
    // exactly the nodes made.
    TreeBuilder builder("Disk", NodeKind::directory, std::nullopt, folders * 4 + folders / perGroup + 2);
    const char* extensions[] = {".mp4", ".jpg", ".pdf", ".cache", ".log", ".bin", ".swift", ".zip"};
    std::uint64_t seed = 12345;
    const auto next = [&] {
        // A linear congruential step that wraps modulo 2^64. Its low bits repeat quickly, which
        // would show in uses such as next() % 8, so only the top 31 bits are returned. The result
        // is thus below 2^31 and stays positive when cast.
        seed = seed * 6364136223846793005ULL + 1442695040888963407ULL;
        return seed >> 33;
    };
    NodeID group = NodeID::root;
    for (std::int64_t i = 0; i < folders; ++i) {
        // True at i = 0 too, so a group exists before the first folder is appended to it.
        if (i % perGroup == 0) {
            group = builder.append(NodeID::root, "group " + std::to_string(i / perGroup), NodeKind::directory,
                                   std::nullopt, std::nullopt, std::nullopt, kScanDate, kScanDate, false);
        }
        const Date created = kScanDate.addingSeconds(-static_cast<double>(next() % (86'400 * 2000)));
        const NodeID folder = builder.append(group, "Folder " + std::to_string(i), NodeKind::directory, std::nullopt,
                                             std::nullopt, std::nullopt, created, created, i % 17 == 0);
        for (int f = 0; f < 3; ++f) {
            const Date modified = kScanDate.addingSeconds(-static_cast<double>(next() % (86'400 * 800)));
            // From 4,000,000 to 19,999,999 bytes, so three files give a folder 12 MB to just under
            // 60 MB.
            const std::int64_t bytes = 4'000'000 + static_cast<std::int64_t>(next() % 16'000'000);
            builder.append(folder, "file" + std::to_string(f) + extensions[next() % 8], NodeKind::file, bytes,
                           bytes - 1000, std::nullopt, modified, modified, false);
        }
    }
    return builder.finish(FileURL::directory("/"), ScanCoverage::whole(), true);
}

// Builds a fixture on the first request for its size and returns the same one afterwards.
// Benchmarks call it before their timed loop, so the setup isn't measured. The returned reference
// stays valid when other sizes are added, since std::map doesn't move its elements.
Fixture& fixture(std::int64_t folders) {
    static std::map<std::int64_t, Fixture> fixtures;
    auto [it, inserted] = fixtures.try_emplace(folders);
    if (inserted) {
        Fixture& f = it->second;
        f.tree = makeTree(folders);
        f.content = std::make_unique<ContentMap>(*f.tree);
        f.snapshot = Snapshot::ofScan(*f.tree, f.content.get(), Snapshot::defaultThreshold, kScanDate,
                                      VolumeCapacity{2'000'000'000'000, 500'000'000'000}, Calendar("Europe/Berlin"));
        f.current = *f.snapshot.encode(true);
        f.day = *f.snapshot.encode(false);
    }
    return it->second;
}

// Reports both file sizes whichever form was measured. The values come from the fixture, not from
// the loop's results.
void addCounters(benchmark::State& state, const Fixture& f) {
    state.counters["nodes"] = f.snapshot.nodeCount();
    state.counters["currentBytes"] = static_cast<double>(f.current.size());
    state.counters["dayBytes"] = static_cast<double>(f.day.size());
    state.counters["restParts"] = static_cast<double>(f.snapshot.restContent().values.size());
}

void BM_Build(benchmark::State& state) {
    Fixture& f = fixture(state.range(0));
    const Calendar calendar("Europe/Berlin");
    for (auto _ : state) {
        // The arguments match those in fixture(), so the counters taken from f.snapshot also
        // describe what is built here.
        Snapshot s = Snapshot::ofScan(*f.tree, f.content.get(), Snapshot::defaultThreshold, kScanDate,
                                      VolumeCapacity{2'000'000'000'000, 500'000'000'000}, calendar);
        benchmark::DoNotOptimize(s);
    }
    addCounters(state, f);
}

void BM_BuildAndEncodeBoth(benchmark::State& state) {
    Fixture& f = fixture(state.range(0));
    const Calendar calendar("Europe/Berlin");
    for (auto _ : state) {
        Snapshot s = Snapshot::ofScan(*f.tree, f.content.get(), Snapshot::defaultThreshold, kScanDate,
                                      VolumeCapacity{2'000'000'000'000, 500'000'000'000}, calendar);
        // The snapshot is moved from, so each iteration has to build a new one. The time therefore
        // includes the work that BM_Build measures alone.
        auto encoded = Snapshot::Encoded::make(std::move(s));
        benchmark::DoNotOptimize(encoded);
    }
    addCounters(state, f);
}

void BM_Encode(benchmark::State& state, bool colors) {
    Fixture& f = fixture(state.range(0));
    for (auto _ : state) {
        auto bytes = f.snapshot.encode(colors);
        benchmark::DoNotOptimize(bytes);
    }
    addCounters(state, f);
}

// The two halves of writing: the payload, and its compression.
void BM_EncodePayload(benchmark::State& state, bool colors) {
    Fixture& f = fixture(state.range(0));
    std::size_t size = 0;
    for (auto _ : state) {
        auto payload = SnapshotFileFormat::encodePayload(f.snapshot, colors);
        size = payload->size();
        benchmark::DoNotOptimize(payload);
    }
    addCounters(state, f);
    state.counters["payloadBytes"] = static_cast<double>(size);
}

void BM_Compress(benchmark::State& state, bool colors) {
    Fixture& f = fixture(state.range(0));
    // Prepared before the loop, so that only the compression is timed.
    const auto payload = *SnapshotFileFormat::encodePayload(f.snapshot, colors);
    for (auto _ : state) {
        auto compressed = lzfseEncode(payload);
        benchmark::DoNotOptimize(compressed);
    }
    // Counts uncompressed bytes, as BM_Decompress does, so the two throughputs can be compared
    // directly.
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * payload.size()));
    addCounters(state, f);
}

void BM_Decompress(benchmark::State& state, bool colors) {
    Fixture& f = fixture(state.range(0));
    const auto& file = colors ? f.current : f.day;
    // The compressed stream starts after the first five bytes of the file. The span only views the
    // fixture's vector and copies nothing.
    const auto stream = std::span(file).subspan(5);
    std::size_t size = 0;
    for (auto _ : state) {
        auto payload = lzfseDecode(stream, SnapshotFileFormat::maximumPayloadBytes);
        size = payload->size();
        benchmark::DoNotOptimize(payload);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * size));
    addCounters(state, f);
}

void BM_Decode(benchmark::State& state, bool colors) {
    Fixture& f = fixture(state.range(0));
    const auto& file = colors ? f.current : f.day;
    for (auto _ : state) {
        auto s = Snapshot::decode(file);
        if (!s) {
            // The loop must be left after SkipWithError, and returning also leaves out the
            // counters.
            state.SkipWithError("decoding failed");
            return;
        }
        benchmark::DoNotOptimize(s);
    }
    addCounters(state, f);
}

}  // namespace

// Process CPU time includes work done on other threads, while wall time decides how many
// iterations run.
BENCHMARK(BM_Build)->Arg(50'000)->Arg(500'000)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->UseRealTime();
BENCHMARK(BM_BuildAndEncodeBoth)->Arg(50'000)->Arg(500'000)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->UseRealTime();
BENCHMARK_CAPTURE(BM_Encode, current, true)->Arg(50'000)->Arg(500'000)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->UseRealTime();
BENCHMARK_CAPTURE(BM_Encode, day, false)->Arg(50'000)->Arg(500'000)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->UseRealTime();
BENCHMARK_CAPTURE(BM_EncodePayload, current, true)->Arg(50'000)->Arg(500'000)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->UseRealTime();
BENCHMARK_CAPTURE(BM_EncodePayload, day, false)->Arg(50'000)->Arg(500'000)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->UseRealTime();
// Compression and decompression run only at the larger size, whose tree has 2,000,501 nodes: the
// root, 500 groups, 500,000 folders and 1,500,000 files.
BENCHMARK_CAPTURE(BM_Compress, current, true)->Arg(500'000)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->UseRealTime();
BENCHMARK_CAPTURE(BM_Compress, day, false)->Arg(500'000)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->UseRealTime();
BENCHMARK_CAPTURE(BM_Decompress, current, true)->Arg(500'000)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->UseRealTime();
BENCHMARK_CAPTURE(BM_Decompress, day, false)->Arg(500'000)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->UseRealTime();
BENCHMARK_CAPTURE(BM_Decode, current, true)->Arg(50'000)->Arg(500'000)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->UseRealTime();
BENCHMARK_CAPTURE(BM_Decode, day, false)->Arg(50'000)->Arg(500'000)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->UseRealTime();
