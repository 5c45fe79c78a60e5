// Building the colour map of every colour mode over a synthetic tree of five million nodes with dates and
// hidden items: time per node. The owner mode runs against a stand-in owner map that gives each top-level
// folder's subtree one of a few owners.
#include <benchmark/benchmark.h>

#include <array>
#include <memory>
#include <string>

#include "SablemereCore/Maps/BucketMap.hpp"
#include "SablemereCore/Maps/ColorMap.hpp"
#include "SablemereCore/Maps/ContentMap.hpp"
#include "SablemereCore/Maps/OwnerMapping.hpp"
#include "SablemereCore/Platform/Calendar.hpp"
#include "SablemereCore/Scan/ScanCoverage.hpp"
#include "SablemereCore/Scan/ScanTree.hpp"
#include "SablemereCore/Scan/TreeBuilder.hpp"
#include "SyntheticTree.hpp"

namespace sablemere {
namespace {

constexpr std::int32_t kNodes = 5'000'000;
constexpr std::array<std::string_view, 12> kExtensions{"jpg", "png", "mp4", "mp3", "pdf", "txt",
                                                       "js",  "json", "o",  "zip", "log", "dat"};
const Calendar calendar = Calendar::utc();
const Date now = calendar.date({2024, 6, 15, 10, 0, 0});

std::shared_ptr<const ScanTree> makeTree() {
    TreeBuilder builder("home", NodeKind::directory, std::nullopt, kNodes);
    std::int32_t serial = 0;
    // Dates over the last three years, so every date group holds something.
    const auto dateOf = [&](std::uint64_t pick) { return now.addingSeconds(-static_cast<double>(pick % (3 * 365 * 86400))); };
    bench::growSyntheticTree(builder, kNodes, [&](NodeID parent, std::uint64_t pick, bool folder) {
        const bool hidden = (pick >> 40) % 20 == 0;
        if (folder) {
            return builder.append(parent, "folder " + std::to_string(++serial), NodeKind::directory,
                                  std::nullopt, std::nullopt, std::nullopt, dateOf(pick >> 8),
                                  dateOf(pick >> 16), hidden);
        }
        const auto bytes = static_cast<std::int64_t>((pick >> 24) % 2'000'000);
        const std::string name =
            "file " + std::to_string(++serial) + "." + std::string(kExtensions[(pick >> 8) % 12]);
        return builder.append(parent, name, NodeKind::file, bytes, bytes, std::nullopt, dateOf(pick >> 12),
                              dateOf(pick >> 20), hidden);
    });
    return builder.finish(FileURL::directory("/home"), ScanCoverage::whole(), true);
}

const ScanTree& sharedTree() {
    static const auto tree = makeTree();
    return *tree;
}

/// Gives every node the owner of its top-level folder.
class StandInOwnerMap final : public OwnerMapping {
public:
    explicit StandInOwnerMap(const ScanTree& tree)
        : owners_{{"system:macos", "macOS"}, {"app:org.example.one", "One"}, {"app:org.example.two", "Two"},
                  {"system:no-owner", "No owner"}},
          groups_{ColorGroup::macOS(), ColorGroup::owner(owners_[1]), ColorGroup::owner(owners_[2]), ColorGroup::noOwner()},
          map_(tree, 4, 3, bucketsOf(tree)) {}
    const std::vector<ColorGroup>& groups() const override { return groups_; }
    const BucketMap& buckets() const override { return map_; }
    const std::vector<OwnerIdentity>& owners() const override { return owners_; }

private:
    static std::vector<std::int32_t> bucketsOf(const ScanTree& tree) {
        std::vector<std::int32_t> buckets(static_cast<std::size_t>(tree.nodeCount()), 3);
        const auto& parents = tree.parents();
        for (std::size_t row = 1; row < buckets.size(); ++row) {
            const auto parent = static_cast<std::size_t>(parents[row]);
            buckets[row] = parent == 0 ? static_cast<std::int32_t>(row % 4) : buckets[parent];
        }
        return buckets;
    }

    std::vector<OwnerIdentity> owners_;
    std::vector<ColorGroup> groups_;
    BucketMap map_;
};

class StandInOwnerIndex final : public OwnerMapMaker {
public:
    std::shared_ptr<const OwnerMapping> ownerMapping(const ScanTree& tree) const override {
        return std::make_shared<StandInOwnerMap>(tree);
    }
};

void BM_BuildColorMap(benchmark::State& state) {
    const ScanTree& tree = sharedTree();
    const auto mode = static_cast<ColorMode>(state.range(0));
    const StandInOwnerIndex owners;
    for (auto _ : state) {
        const ColorMap map(tree, mode, nullptr, nullptr, now, calendar, &owners);
        benchmark::DoNotOptimize(map.available());
    }
    state.SetLabel(std::string(rawValue(mode)));
    state.counters["nodes"] = static_cast<double>(tree.nodeCount());
    state.counters["time_per_node"] = benchmark::Counter(static_cast<double>(tree.nodeCount()),
                                                         benchmark::Counter::kIsIterationInvariantRate |
                                                             benchmark::Counter::kInvert);
}
BENCHMARK(BM_BuildColorMap)->DenseRange(0, 6)->Unit(benchmark::kMillisecond);

/// The content and caches modes with the content map the application already holds.
void BM_BuildColorMapWithContentMap(benchmark::State& state) {
    const ScanTree& tree = sharedTree();
    const auto content = std::make_shared<const ContentMap>(tree);
    for (auto _ : state) {
        const ColorMap map(tree, ColorMode::contentType, content, nullptr, now, calendar, nullptr);
        benchmark::DoNotOptimize(map.available());
    }
    state.counters["time_per_node"] = benchmark::Counter(static_cast<double>(tree.nodeCount()),
                                                         benchmark::Counter::kIsIterationInvariantRate |
                                                             benchmark::Counter::kInvert);
}
BENCHMARK(BM_BuildColorMapWithContentMap)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace sablemere
