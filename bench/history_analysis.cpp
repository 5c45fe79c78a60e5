// The history analysis on large inputs: comparisons of snapshot pairs of 10 thousand to a million
// nodes (identical, about 1% changed, a top folder renamed), and a volume timeline of 20000 readings.
#include "SablemereCore/History/Snapshot.hpp"
#include "SablemereCore/History/SnapshotComparison.hpp"
#include "SablemereCore/History/VolumeMeasurement.hpp"
#include "SablemereCore/History/VolumeTimeline.hpp"
#include "SablemereCore/Maps/DateGroup.hpp"
#include "SablemereCore/Platform/Calendar.hpp"

#include <benchmark/benchmark.h>

#include <map>
#include <random>
#include <string>
#include <vector>

using namespace sablemere;

namespace {

// Folder sizes are drawn as whole multiples of this, so no folder falls below the snapshot
// threshold; the changed variant also grows folders by this step.
constexpr std::int64_t kThreshold = 10'000'000;

/// A snapshot of `count` folders in preorder: 2 to 12 children each, sizes in whole thresholds.
Snapshot::Fields makeFields(std::int32_t count) {
    // A fixed seed gives the same tree for the same count, so runs can be compared.
    std::mt19937_64 random(7);
    Snapshot::Fields f;
    f.date = Date{700'000'000};
    f.threshold = kThreshold;
    f.rootPath = "/Volumes/Disk";
    f.volume = VolumeCapacity{2'000'000'000'000, 500'000'000'000};
    f.coverage = ScanCoverage::defaultCoverage();
    struct Frame {
        std::int32_t node;
        int childrenLeft;
    };
    // Appends one entry to each parallel column, so a node's index is the same in all of them, and
    // returns that index.
    const auto add = [&](std::int32_t parent, std::string_view name) {
        f.names.append(name);
        f.parents.push_back(parent);
        f.kinds.push_back(NodeKind::directory);
        f.flags.push_back(NodeFlags{});
        f.allocated.push_back(static_cast<std::int64_t>(1 + random() % 100) * kThreshold);
        f.lastChangeDays.push_back(kNoLocalDay);
        f.oldestItemDays.push_back(kNoLocalDay);
        f.restContent.append({});
        return static_cast<std::int32_t>(f.parents.size() - 1);
    };
    f.names.reserve(static_cast<std::size_t>(count), static_cast<std::size_t>(count) * 14);
    std::vector<Frame> stack{{add(-1, "Disk"), 12}};
    std::string name;
    while (static_cast<std::int32_t>(f.parents.size()) < count) {
        // The walk can run out of folders before reaching the count; the root then gets twelve
        // more children, which also keeps back() off an empty stack.
        if (stack.empty()) stack.push_back({0, 12});
        Frame& top = stack.back();
        if (top.childrenLeft == 0) {
            stack.pop_back();
            continue;
        }
        // Counted down before the push below, which can reallocate the stack and leave this
        // reference dangling.
        --top.childrenLeft;
        name = "folder-";
        name += std::to_string(random() % 1'000'000);
        name += '-';
        // The suffix is the index the child is about to get, so siblings that draw the same number
        // still have different names.
        name += std::to_string(f.parents.size());
        const std::int32_t child = add(top.node, name);
        // Deep enough to be realistic, bounded so that the stack stays small.
        if (stack.size() < 14 && random() % 3 == 0) stack.push_back({child, 2 + static_cast<int>(random() % 11)});
    }
    // Folders hold their children: sums from the last node to the first.
    for (std::size_t i = f.parents.size(); i-- > 1;) {
        // Parents precede their children, so a node's sum is complete when it is passed up: a
        // chain of 1, 2 and 3 thresholds becomes 6, 5 and 3. The root has no parent and is
        // skipped.
        f.allocated[static_cast<std::size_t>(f.parents[i])] += f.allocated[i];
    }
    return f;
}

struct Pair {
    Snapshot before;
    Snapshot after;
};

enum Variant { identical = 0, onePercentChanged = 1, renamedTopFolder = 2 };

// The count must be at least 2, because the changed variant draws from count - 1 nodes.
Pair makePair(std::int32_t count, Variant variant) {
    Snapshot::Fields before = makeFields(count);
    Snapshot::Fields after = before;
    after.date = Date{700'086'400};
    if (variant == onePercentChanged) {
        std::mt19937_64 random(3);
        for (std::int32_t k = 0; k < count / 100; ++k) {
            const auto node = static_cast<std::size_t>(1 + random() % static_cast<std::uint64_t>(count - 1));
            // The growth goes to the node and all its ancestors, up to the root's parent of -1, so
            // folder sums still hold. With repeated draws and shared ancestors, the changed nodes
            // are not exactly 1%.
            for (std::int64_t i = static_cast<std::int64_t>(node); i >= 0; i = after.parents[static_cast<std::size_t>(i)]) {
                after.allocated[static_cast<std::size_t>(i)] += kThreshold;
            }
        }
    } else if (variant == renamedTopFolder) {
        NameColumn names;
        names.reserve(after.names.size(), after.names.characterBytes() + 8);
        // In preorder, index 1 is the root's first child; its descendants keep their names,
        // parents and sizes.
        for (std::size_t i = 0; i < after.names.size(); ++i) names.append(i == 1 ? "renamed" : after.names[i]);
        after.names = std::move(names);
    }
    return Pair{Snapshot(std::move(before)), Snapshot(std::move(after))};
}

// Builds each pair on first request and keeps it until exit; references stay valid because map
// insertions do not move elements.
const Pair& pair(std::int32_t count, Variant variant) {
    static std::map<std::pair<std::int32_t, int>, Pair> made;
    auto found = made.find({count, variant});
    if (found == made.end()) found = made.emplace(std::pair{count, static_cast<int>(variant)}, makePair(count, variant)).first;
    return found->second;
}

void Compare(benchmark::State& state) {
    const auto count = static_cast<std::int32_t>(state.range(0));
    const auto variant = static_cast<Variant>(state.range(1));
    const Pair& snapshots = pair(count, variant);
    std::size_t changes = 0;
    for (auto _ : state) {
        const SnapshotComparison comparison(snapshots.before, snapshots.after);
        changes = comparison.changes().size();
        benchmark::DoNotOptimize(changes);
    }
    state.counters["changes"] = static_cast<double>(changes);
    // Inverting the rate gives seconds per node: 5 ms for 1,000,000 nodes is 5e-9, printed as 5n.
    state.counters["ns_per_node"] =
        benchmark::Counter(static_cast<double>(count), benchmark::Counter::kIsIterationInvariantRate |
                                                           benchmark::Counter::kInvert);
}
BENCHMARK(Compare)
    ->ArgsProduct({{10'000, 100'000, 1'000'000}, {identical, onePercentChanged, renamedTopFolder}})
    ->ArgNames({"nodes", "variant"})
    ->Unit(benchmark::kMillisecond);

std::vector<VolumeMeasurement> readings() {
    std::vector<VolumeMeasurement> result;
    std::mt19937_64 random(5);
    std::int64_t available = 900'000'000'000;
    for (int i = 0; i < 20'000; ++i) {
        // Each step moves free space between +150 MB and just under -250 MB, about -50 MB on
        // average.
        available -= static_cast<std::int64_t>(random() % 400'000'000) - 150'000'000;
        // Four times, 60 GB is freed, so the series ends near 900 - 1000 + 240 = 140 GB.
        if (i % 5000 == 4999) available += 60'000'000'000;
        result.push_back(VolumeMeasurement{Date{700'000'000.0 + i * 3'700.0}, 2'000'000'000'000, available, std::nullopt});
    }
    return result;
}

void Timeline(benchmark::State& state) {
    const std::vector<VolumeMeasurement> measurements = readings();
    // This time zone has daylight saving, so some local days last 23 or 25 hours.
    const Calendar calendar("Europe/Berlin");
    for (auto _ : state) {
        const VolumeTimeline timeline(measurements, calendar);
        benchmark::DoNotOptimize(timeline.pacePerDay);
    }
}
BENCHMARK(Timeline)->Unit(benchmark::kMillisecond);

}  // namespace
