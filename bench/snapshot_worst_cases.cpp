// Inputs made to find a quadratic step in reading and comparing snapshots, each beside an ordinary input
// of the same size, at 50, 100 and 200 thousand items so that the growth shows:
// - DecodeCoverage: a file of one node whose header lists that many distinct coverage roots (none inside
//   another), decoded whole; "nested" adds as many roots inside them.
// - OverlapCoverage: what two such coverages both read, half of one side's roots inside the other's.
// - CompareWithManyRoots: a snapshot of the whole source compared with one of that many covered roots, a
//   node each, which cuts the first down to the roots.
// - CompareSiblings: a folder of that many siblings, compared with a later snapshot that lists them in
//   reversed order; "oneHash" names all share the 32-bit hash by which the comparison orders siblings.
#include "SablemereCore/History/Snapshot.hpp"
#include "SablemereCore/History/SnapshotComparison.hpp"
#include "SablemereCore/Maps/DateGroup.hpp"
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

}  // namespace
