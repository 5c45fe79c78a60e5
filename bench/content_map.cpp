// Classifying and building the content map of a synthetic tree of five million nodes: time per node,
// and the bytes of working memory per node that the build needs beyond the per-folder totals.
#include <benchmark/benchmark.h>

#include <array>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <string>

#include "SablemereCore/Maps/ContentClassifier.hpp"
#include "SablemereCore/Maps/ContentMap.hpp"
#include "SablemereCore/Scan/ScanCoverage.hpp"
#include "SablemereCore/Scan/ScanTree.hpp"
#include "SablemereCore/Scan/TreeBuilder.hpp"
#include "HeapCounter.hpp"
#include "SyntheticTree.hpp"

namespace sablemere {
namespace {

using namespace bench::heap;

constexpr std::int32_t kNodes = 5'000'000;

// Names as a home folder holds them: mostly files with common extensions (some in capitals),
// a few without extension or with rotated-log names, and folders among which the rules' names.
constexpr std::array<std::string_view, 24> kExtensions{
    "jpg",  "JPG", "png", "mp4", "MOV", "mp3",   "pdf", "txt", "md",    "swift",       "js", "ts",
    "json", "o",   "gz",  "zip", "log", "plist", "dat", "bin", "cache", "safetensors", "h",  "cpp"};
constexpr std::array<std::string_view, 16> kFolderNames{
    "node_modules", "Caches",  ".git",    "src",     "Documents", "logs",        "Pictures", "build",
    "Old Backup",   "Foo.app", ".cursor", "Library", "target",    "Vid\u00E9os", "lib",      "tmp"};

std::shared_ptr<const ScanTree> makeTree() {
    TreeBuilder builder("home", NodeKind::directory, std::nullopt, kNodes);
    std::string name;
    std::int32_t serial = 0;
    bench::growSyntheticTree(builder, kNodes, [&](NodeID parent, std::uint64_t pick, bool folder) {
        name.clear();
        if (folder) {
            // A folder: a well-known name now and then, a plain one otherwise.
            if (pick % 7 == 0) {
                name = kFolderNames[(pick >> 8) % kFolderNames.size()];
            } else {
                name = "folder " + std::to_string(++serial);
            }
            return builder.append(parent, name, NodeKind::directory, std::nullopt, std::nullopt, std::nullopt,
                                  std::nullopt, std::nullopt, false);
        }
        const auto shape = (pick >> 8) % 50;
        if (shape == 0) {
            name = "README";
        } else if (shape == 1) {
            name = "system.log." + std::to_string(pick % 9);
        } else if (shape == 2) {
            name = "R\u00E9sum\u00E9 " + std::to_string(++serial) + ".P\u00C9F"; // a capital and an accent
        } else if (shape == 3) {
            name = "\u212Aey " + std::to_string(++serial) + ".\u212AEY"; // canonically "Key ….KEY"
        } else {
            name = "IMG_" + std::to_string(++serial) + "." +
                   std::string(kExtensions[(pick >> 16) % kExtensions.size()]);
        }
        // Sizes spread evenly over the orders of magnitude from 1 byte to 4 MB, as most files are small.
        const double magnitude = static_cast<double>((pick >> 24) % 10000) / 10000.0;
        const auto bytes = static_cast<std::int64_t>(std::exp(magnitude * std::log(4e6)));
        return builder.append(parent, name, NodeKind::file, bytes, bytes, std::nullopt, std::nullopt,
                              std::nullopt, false);
    });
    return builder.finish(FileURL::directory("/home"), ScanCoverage::whole(), false);
}

const ScanTree& sharedTree() {
    static const auto tree = makeTree();
    return *tree;
}

void perNodeCounters(benchmark::State& state, const ScanTree& tree) {
    state.counters["nodes"] = static_cast<double>(tree.nodeCount());
    state.counters["time_per_node"] =
        benchmark::Counter(static_cast<double>(tree.nodeCount()),
                           benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void BM_ClassifyNames(benchmark::State& state) {
    const ScanTree& tree = sharedTree();
    const auto& names = tree.names();
    const auto& kinds = tree.kinds();
    const auto& parents = tree.parents();
    const std::int64_t allocationsBefore = allocationCount.load();
    for (auto _ : state) {
        std::int64_t recognised = 0;
        for (std::size_t row = 0; row < names.size(); ++row) {
            if (isFolderLike(kinds[row])) {
                const auto parent = parents[row];
                const auto parentName =
                    parent < 0 ? std::nullopt : std::optional(names[static_cast<std::size_t>(parent)]);
                recognised += ContentClassifier::rule(names[row], parentName, parent == 0).has_value();
            } else {
                recognised += ContentClassifier::category(names[row]).has_value();
            }
        }
        benchmark::DoNotOptimize(recognised);
    }
    perNodeCounters(state, tree);
    // Classification never allocates, whatever the name.
    state.counters["allocations"] = static_cast<double>(allocationCount.load() - allocationsBefore);
}
BENCHMARK(BM_ClassifyNames)->Unit(benchmark::kMillisecond);

void BM_BuildContentMap(benchmark::State& state) {
    const ScanTree& tree = sharedTree();
    std::int64_t folders = 0;
    for (const NodeKind kind : tree.kinds())
        folders += isFolderLike(kind);
    std::int64_t peakExtra = 0;
    std::int64_t kept = 0;
    std::int64_t storedFolders = 0;
    for (auto _ : state) {
        const std::int64_t before = liveBytes.load();
        peakBytes.store(before);
        auto content = std::make_unique<ContentMap>(tree);
        peakExtra = peakBytes.load() - before;
        kept = liveBytes.load() - before;
        storedFolders = static_cast<std::int64_t>(content->map().storedTotalsCount());
        benchmark::DoNotOptimize(content.get());
    }
    perNodeCounters(state, tree);
    const double nodes = tree.nodeCount();
    // The per-folder totals: a row of 13 counts per folder while building, and the totals kept for
    // the root and the folders above the threshold.
    const double countsBytes = kContentCategoryCount * sizeof(std::int64_t);
    const double folderTotals =
        static_cast<double>(folders) * countsBytes + static_cast<double>(storedFolders) * (countsBytes + 4);
    state.counters["folders"] = static_cast<double>(folders);
    state.counters["stored_folders"] = static_cast<double>(storedFolders);
    state.counters["peak_bytes_per_node"] = static_cast<double>(peakExtra) / nodes;
    state.counters["kept_bytes_per_node"] = static_cast<double>(kept) / nodes;
    state.counters["working_bytes_per_node"] = (static_cast<double>(peakExtra) - folderTotals) / nodes;
}
BENCHMARK(BM_BuildContentMap)->Unit(benchmark::kMillisecond);

void BM_TotalsOfASmallFolder(benchmark::State& state) {
    const ScanTree& tree = sharedTree();
    static const ContentMap content(tree);
    // A folder below the threshold with a subtree of some hundreds of nodes is summed on demand.
    NodeID asked = NodeID::root;
    for (std::int32_t row = 1; row < tree.nodeCount(); ++row) {
        if (isFolderLike(tree.kind(NodeID{row})) && content.map().storedTotals(NodeID{row}).empty() &&
            tree.childCount(NodeID{row}) > 20) {
            asked = NodeID{row};
            break;
        }
    }
    for (auto _ : state)
        benchmark::DoNotOptimize(content.totals(asked, tree));
}
BENCHMARK(BM_TotalsOfASmallFolder);

} // namespace
} // namespace sablemere
