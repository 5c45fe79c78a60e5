// Inputs made to find a quadratic step in reading and comparing snapshots, each beside an ordinary input
// of the same size, at 50, 100 and 200 thousand items so that the growth shows:
// - DecodeCoverage: a file of one node whose header lists that many distinct coverage roots (none inside
//   another), decoded whole; "nested" adds as many roots inside them.
// - OverlapCoverage: what two such coverages both read, half of one side's roots inside the other's.
// - CompareWithManyRoots: a snapshot of the whole source compared with one of that many covered roots, a
//   node each, which cuts the first down to the roots.
// - CompareSiblings: a folder of that many siblings, compared with a later snapshot that lists them in
//   reversed order; "oneHash" names all share the 32-bit hash by which the comparison orders siblings.
// - CompareReadOnceUnread: two snapshots whose coverage is that many sibling folders, a root each; with
//   "unreadBefore" every folder is unread in the earlier one and read in the later, so each is asked
//   whether it holds or reaches a covered root.
// - HoldsCoveredRootPerRow: a tree read as that many sibling roots, asked for each of its rows (as the list
//   of a folder asks for every child) whether a covered root lies below it.
// - MakeCoverageLookup: what every comparison and every tree of that many roots pays before its first question.
#include "SablemereCore/History/Snapshot.hpp"
#include "SablemereCore/History/SnapshotComparison.hpp"
#include "SablemereCore/Maps/DateGroup.hpp"
#include "SablemereCore/Scan/ScanCoverageLookup.hpp"
#include "SablemereCore/Scan/ScanTree.hpp"
#include "SablemereCore/Scan/TreeBuilder.hpp"
#include "tests/SablemereCore/History/CollidingNames.hpp"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdlib>
#include <iostream>
#include <map>
#include <random>
#include <string>
#include <vector>

using namespace sablemere;

namespace {

Snapshot::Fields rootOnly() {
    Snapshot::Fields f;
    f.date = Date{700'000'000};
    f.rootPath = "/data";
    f.coverage = ScanCoverage::defaultCoverage();
    return f;
}

void addNode(Snapshot::Fields& f, std::int32_t parent, std::string_view name, std::int64_t allocated) {
    f.names.append(name);
    f.parents.push_back(parent);
    f.kinds.push_back(parent < 0 ? NodeKind::directory : NodeKind::file);
    f.flags.push_back(NodeFlags{});
    f.allocated.push_back(allocated);
    f.lastChangeDays.push_back(kNoLocalDay);
    f.oldestItemDays.push_back(kNoLocalDay);
    f.restContent.append({});
}

std::vector<std::uint8_t> coverageFile(std::int64_t count, bool nested) {
    Snapshot::Fields f = rootOnly();
    addNode(f, -1, "data", 10'000'000);
    std::vector<std::string> roots;
    for (std::int64_t i = 0; i < count; ++i) {
        roots.push_back("Users/u" + std::to_string(i));
        if (nested) roots.push_back("Users/u" + std::to_string(i) + "/Documents");
    }
    f.coverage = ScanCoverage{std::move(roots)};
    auto file = Snapshot(std::move(f)).encode();
    if (!file) {
        std::cerr << "the snapshot of " << count << " coverage roots does not encode\n";
        std::exit(1);
    }
    return std::move(*file);
}

void DecodeCoverage(benchmark::State& state) {
    const std::int64_t count = state.range(0);
    const bool nested = state.range(1) != 0;
    const std::vector<std::uint8_t> file = coverageFile(count, nested);
    std::size_t roots = 0;
    for (auto _ : state) {
        const auto decoded = Snapshot::decode(file);
        if (!decoded) {
            state.SkipWithError("refused");
            return;
        }
        roots = decoded->coverage().roots.size();
        benchmark::DoNotOptimize(roots);
    }
    state.counters["roots"] = static_cast<double>(roots);
    state.counters["file_bytes"] = static_cast<double>(file.size());
}
BENCHMARK(DecodeCoverage)
    ->ArgsProduct({{50'000, 100'000, 200'000}, {0, 1}})
    ->ArgNames({"roots", "nested"})
    ->Unit(benchmark::kMillisecond);

void OverlapCoverage(benchmark::State& state) {
    const std::int64_t count = state.range(0);
    std::vector<std::string> a;
    std::vector<std::string> b;
    for (std::int64_t i = 0; i < count; ++i) {
        a.push_back("Users/u" + std::to_string(i));
        b.push_back(i % 2 == 0 ? "Users/u" + std::to_string(i) + "/Documents" : "Users/v" + std::to_string(i));
    }
    const ScanCoverage first{ScanCoverage::normalizedRoots(std::move(a))};
    const ScanCoverage second{ScanCoverage::normalizedRoots(std::move(b))};
    std::size_t roots = 0;
    for (auto _ : state) {
        roots = ScanCoverage::overlap(first, second).roots.size();
        benchmark::DoNotOptimize(roots);
    }
    state.counters["roots"] = static_cast<double>(roots);
}
BENCHMARK(OverlapCoverage)->Arg(50'000)->Arg(100'000)->Arg(200'000)->ArgName("roots")->Unit(benchmark::kMillisecond);

/// A snapshot of the whole source compared with one that read `count` folders, one root each: the earlier
/// one is cut down to those roots before the comparison.
void CompareWithManyRoots(benchmark::State& state) {
    const std::int64_t count = state.range(0);
    Snapshot::Fields whole = rootOnly();
    addNode(whole, -1, "data", count * 4096);
    std::vector<std::string> roots;
    for (std::int64_t i = 0; i < count; ++i) {
        const std::string name = "u" + std::to_string(i);
        addNode(whole, 0, name, 4096);
        roots.push_back(name);
    }
    Snapshot::Fields partial = whole;
    partial.date = Date{700'086'400};
    partial.coverage = ScanCoverage{ScanCoverage::normalizedRoots(std::move(roots))};
    const Snapshot before(std::move(whole));
    const Snapshot after(std::move(partial));
    for (auto _ : state) {
        const SnapshotComparison comparison(before, after);
        benchmark::DoNotOptimize(comparison.totalBefore());
    }
}
BENCHMARK(CompareWithManyRoots)->Arg(50'000)->Arg(100'000)->Arg(200'000)->ArgName("roots")->Unit(benchmark::kMillisecond);

std::vector<std::string> ordinaryNames(std::size_t count) {
    std::vector<std::string> names;
    names.reserve(count);
    std::mt19937_64 random(19);
    for (std::size_t i = 0; i < count; ++i) {
        std::string name = "file-" + std::to_string(random() % 1'000'000) + "-" + std::to_string(i);
        name.resize(16, 'x');
        names.push_back(name);
    }
    return names;
}

struct Pair {
    Snapshot before;
    Snapshot after;
};

Pair siblingsPair(std::size_t count, bool oneHash) {
    static const std::vector<std::string> colliding = sablemere::testing::collidingNames(200'000);
    static const std::vector<std::string> ordinary = ordinaryNames(200'000);
    const std::vector<std::string>& names = oneHash ? colliding : ordinary;
    Snapshot::Fields before = rootOnly();
    Snapshot::Fields after = rootOnly();
    after.date = Date{700'086'400};
    addNode(before, -1, "data", static_cast<std::int64_t>(count) * 4096);
    addNode(after, -1, "data", static_cast<std::int64_t>(count) * 4096);
    for (std::size_t i = 0; i < count; ++i) {
        addNode(before, 0, names[i], 4096);
        addNode(after, 0, names[count - 1 - i], 4096);
    }
    return Pair{Snapshot(std::move(before)), Snapshot(std::move(after))};
}

void CompareSiblings(benchmark::State& state) {
    const auto count = static_cast<std::size_t>(state.range(0));
    const bool oneHash = state.range(1) != 0;
    const Pair pair = siblingsPair(count, oneHash);
    std::size_t changes = 0;
    for (auto _ : state) {
        const SnapshotComparison comparison(pair.before, pair.after);
        changes = comparison.changes().size();
        benchmark::DoNotOptimize(changes);
    }
    state.counters["changes"] = static_cast<double>(changes);
    state.counters["ns_per_sibling"] =
        benchmark::Counter(static_cast<double>(count), benchmark::Counter::kIsIterationInvariantRate |
                                                           benchmark::Counter::kInvert);
}
BENCHMARK(CompareSiblings)
    ->ArgsProduct({{50'000, 100'000, 200'000}, {0, 1}})
    ->ArgNames({"siblings", "oneHash"})
    ->Unit(benchmark::kMillisecond);

/// Two snapshots that read the same `count` sibling folders, one root each, and a file inside each. With
/// `unreadBefore`, the earlier scan could not read the folders' contents and the later one could.
Pair readOncePair(std::int64_t count, bool unreadBefore) {
    Snapshot::Fields before = rootOnly();
    before.threshold = 1;
    addNode(before, -1, "data", count * 8192);
    std::vector<std::string> roots;
    for (std::int64_t i = 0; i < count; ++i) {
        const std::string name = "u" + std::to_string(i);
        addNode(before, 0, name, 8192);
        before.kinds.back() = NodeKind::directory;
        addNode(before, static_cast<std::int32_t>(before.parents.size() - 1), "f", 4096);
        roots.push_back(name);
    }
    before.coverage = ScanCoverage{ScanCoverage::normalizedRoots(std::move(roots))};
    Snapshot::Fields after = before;
    after.date = Date{700'086'400};
    if (unreadBefore) {
        for (std::size_t i = 1; i < before.flags.size(); ++i) {
            if (before.kinds[i] == NodeKind::directory) before.flags[i] = NodeFlags::contentsUnread;
        }
    }
    return Pair{Snapshot(std::move(before)), Snapshot(std::move(after))};
}

void CompareReadOnceUnread(benchmark::State& state) {
    const std::int64_t count = state.range(0);
    const bool unreadBefore = state.range(1) != 0;
    const Pair pair = readOncePair(count, unreadBefore);
    std::size_t places = 0;
    for (auto _ : state) {
        const SnapshotComparison comparison(pair.before, pair.after);
        places = comparison.placesReadByOneScan().size();
        benchmark::DoNotOptimize(places);
    }
    state.counters["places"] = static_cast<double>(places);
}
BENCHMARK(CompareReadOnceUnread)
    ->ArgsProduct({{50'000, 100'000, 200'000}, {0, 1}})
    ->ArgNames({"roots", "unreadBefore"})
    ->Unit(benchmark::kMillisecond);

void HoldsCoveredRootPerRow(benchmark::State& state) {
    const std::int64_t count = state.range(0);
    TreeBuilder builder("data", NodeKind::directory, std::nullopt, count * 2 + 1);
    std::vector<std::string> roots;
    for (std::int64_t i = 0; i < count; ++i) {
        const std::string name = "u" + std::to_string(i);
        const NodeID folder = builder.append(NodeID::root, name, NodeKind::directory, std::nullopt, std::nullopt,
                                             std::nullopt, std::nullopt, std::nullopt, false);
        builder.append(folder, "f", NodeKind::file, 4096, 4096, std::nullopt, std::nullopt, std::nullopt, false);
        roots.push_back(name);
    }
    const auto tree =
        builder.finish(FileURL::directory("/data"), ScanCoverage{ScanCoverage::normalizedRoots(std::move(roots))}, false);
    std::int64_t holding = 0;
    for (auto _ : state) {
        holding = 0;
        for (std::int32_t row = 0; row < tree->nodeCount(); ++row) holding += tree->holdsCoveredRoot(NodeID{row});
        benchmark::DoNotOptimize(holding);
    }
    state.counters["holding"] = static_cast<double>(holding);
}
void MakeCoverageLookup(benchmark::State& state) {
    std::vector<std::string> roots;
    for (std::int64_t i = 0; i < state.range(0); ++i) roots.push_back("Users/u" + std::to_string(i));
    const ScanCoverage coverage{ScanCoverage::normalizedRoots(std::move(roots))};
    for (auto _ : state) {
        const ScanCoverageLookup lookup(coverage);
        benchmark::DoNotOptimize(lookup.covers("Users"));
    }
}
BENCHMARK(MakeCoverageLookup)->Arg(50'000)->Arg(100'000)->Arg(200'000)->ArgName("roots")->Unit(benchmark::kMillisecond);

BENCHMARK(HoldsCoveredRootPerRow)->Arg(50'000)->Arg(100'000)->Arg(200'000)->ArgName("roots")->Unit(benchmark::kMillisecond);

}  // namespace
