/*
 * Picks the folders that best stand for the space below a start folder. The ranking walks keep
 * folders on an explicit stack, and each one is left out with its branch, replaced by its
 * subfolders, or selected for its whole branch, so no selected folder lies inside another. Sorting
 * and the limit come after the walk. The colour group and category rankings share one walk and
 * differ in how they judge a folder; both first check that their map belongs to the tree. The
 * dominant path follows a single subfolder per level instead.
 */
#include "SablemereCore/Scan/FolderRanking.hpp"

#include "SablemereCore/Maps/BucketMap.hpp"
#include "SablemereCore/Maps/ColorGroup.hpp"
#include "SablemereCore/Maps/ColorMap.hpp"
#include "SablemereCore/Maps/ContentCategory.hpp"
#include "SablemereCore/Maps/ContentMap.hpp"
#include "SablemereCore/Scan/ScanTree.hpp"

#include <algorithm>

namespace sablemere::FolderRanking {

namespace {

using Ranked = std::vector<std::pair<NodeID, std::int64_t>>;

// Files are skipped, and a folder below `minimum` is left out with everything under it.
// `INT64_MIN` lets every folder through, for walks whose judge checks sizes itself.
void pushSubfolders(const ScanTree& tree, NodeID node, std::vector<NodeID>& stack, std::int64_t minimum) {
    for (std::int32_t row : tree.childSlice(node)) {
        const NodeID child{row};
        if (isFolderLike(tree.kind(child)) && tree.allocated(child) >= minimum) stack.push_back(child);
    }
}

// The bound is inclusive: 50 of 100 holds a share of 0.5. Zero of zero also counts as holding, so
// callers that must not follow empty folders have to check the size themselves.
bool holdsShare(std::int64_t part, std::int64_t whole, double share) {
    return static_cast<double>(part) >= share * static_cast<double>(whole);
}

// A large file does not end the search: with a file of 50 and a folder of 50 in 100, a share of
// 0.5 passes over the file and finds the folder. With a file of 60 and a folder of 40 it finds
// none.
std::optional<NodeID> firstSubfolderHolding(const ScanTree& tree, NodeID node, double share) {
    const std::int64_t whole = tree.allocated(node);
    for (std::int32_t row : tree.childSlice(node)) {
        const NodeID child{row};
        // Children come largest first: once one holds too little, none after it can hold enough, and a
        // folder of a million files is not walked to its end.
        if (!holdsShare(tree.allocated(child), whole, share)) break;
        if (isFolderLike(tree.kind(child))) return child;
    }
    return std::nullopt;
}

Ranked sortedAndCut(Ranked selected, std::int64_t limit) {
    // Folders of equal size stay in the order the walk found them.
    std::stable_sort(selected.begin(), selected.end(), [](const auto& a, const auto& b) { return a.second > b.second; });
    // A negative limit empties the list. The comparison comes first because `resize` with a larger
    // number would add blank entries.
    if (limit < static_cast<std::int64_t>(selected.size())) selected.resize(static_cast<std::size_t>(std::max<std::int64_t>(limit, 0)));
    return selected;
}

// What the walk of the group lenses does with a folder taken from its stack.
struct Verdict {
    // `drop` leaves out the whole branch, `descend` judges the subfolders in the folder's place,
    // and `select` keeps the folder and looks no deeper.
    enum Action { drop, descend, select } action;
    std::int64_t bytes = 0;
};
constexpr Verdict drop{Verdict::drop};
constexpr Verdict descend{Verdict::descend};
Verdict select(std::int64_t bytes) { return Verdict{Verdict::select, bytes}; }

template <class Judge>
Ranked walkGroupFolders(const ScanTree& tree, NodeID start, std::int64_t limit, Judge judge) {
    Ranked selected;
    std::vector<NodeID> stack;
    pushSubfolders(tree, start, stack, INT64_MIN);
    while (!stack.empty()) {
        const NodeID folder = stack.back();
        stack.pop_back();
        const Verdict verdict = judge(folder);
        if (verdict.action == Verdict::descend) {
            pushSubfolders(tree, folder, stack, INT64_MIN);
        } else if (verdict.action == Verdict::select) {
            selected.emplace_back(folder, verdict.bytes);
        }
    }
    // Cutting only now matters: the walk does not meet folders in order of size, so stopping early
    // could lose the largest.
    return sortedAndCut(std::move(selected), limit);
}

Ranked bucketFolders(std::int64_t bucket, const BucketMap& buckets, const ScanTree& tree, NodeID start,
                     std::int64_t minimum, std::int64_t limit) {
    return walkGroupFolders(tree, start, limit, [&](NodeID folder) {
        if (tree.allocated(folder) < minimum) return drop;
        // Rows past the end of the map are never looked up in it. They count as holding no bytes
        // and cannot be selected, only dropped or descended into.
        const bool covered = folder.rawValue < buckets.nodeCount();
        const std::int64_t bytes = covered ? buckets.bytes(bucket, folder, tree) : 0;
        if (bytes < minimum) return drop;
        // A folder with enough of the bucket's bytes but another bucket of its own is opened,
        // since a subfolder may still belong to this one.
        return covered && buckets.bucket(folder) == bucket ? select(bytes) : descend;
    });
}

}  // namespace

std::int64_t minimumSize(NodeID node, const ScanTree& tree) {
    const std::int64_t allocated = tree.allocated(node);
    // The two rules meet without a jump: 100,000,000,000 / 2000 is 50,000,000. A folder of
    // 1,000,000,000,000 bytes gets a minimum of 500,000,000.
    return allocated > 99'999'999'999 ? allocated / 2000 : 50'000'000;
}

std::vector<NodeID> largeFolders(const ScanTree& tree, NodeID start, std::int64_t minimum, std::int64_t limit) {
    Ranked selected;
    std::vector<NodeID> stack;
    pushSubfolders(tree, start, stack, minimum);
    while (!stack.empty()) {
        const NodeID folder = stack.back();
        stack.pop_back();
        // Packages and folders without a subfolder holding half stand for their branch.
        if (tree.kind(folder) == NodeKind::directory && firstSubfolderHolding(tree, folder, descendShare)) {
            // The parent gives way to all its large enough subfolders, not just the dominant one:
            // 100 split into 60 and 20 offers both, while 100 split into 40 and 30 stays one
            // entry.
            pushSubfolders(tree, folder, stack, minimum);
            continue;
        }
        selected.emplace_back(folder, tree.allocated(folder));
    }
    std::vector<NodeID> result;
    for (const auto& [node, size] : sortedAndCut(std::move(selected), limit)) result.push_back(node);
    return result;
}

std::vector<std::pair<NodeID, std::int64_t>> groupFolders(const ColorGroup& group, const ScanTree& tree,
                                                          const ColorMap& colors, NodeID start,
                                                          std::int64_t minimum, std::int64_t limit) {
    // A map kept from the tree before would be read by this tree's rows.
    if (!colors.isFor(tree)) return {};
    if (colors.mode() == ColorMode::caches && group == ColorGroup::unknown() && colors.content()) {
        // Everything that is not cache: a folder counts with its bytes outside caches.
        const BucketMap& buckets = colors.content()->map();
        const auto cachesBucket = static_cast<std::int64_t>(ContentCategory::caches);
        return walkGroupFolders(tree, start, limit, [&](NodeID folder) {
            const std::int64_t allocated = tree.allocated(folder);
            const std::int64_t caches = buckets.bytes(cachesBucket, folder, tree);
            const std::int64_t counted = allocated - caches;
            if (allocated < minimum || counted < minimum) return drop;
            // A folder of 100 with 30 in caches is selected with 70. With 80 in caches it is
            // opened instead, provided the remaining 20 reach the minimum. The first test keeps
            // empty folders from passing as 0 <= 0.
            return allocated >= 1 && caches <= allocated / 2 ? select(counted) : descend;
        });
    }
    const std::optional<std::int64_t> bucket = colors.index(group);
    const BucketMap* buckets = colors.bucketMap();
    if (!bucket || !colors.available() || buckets == nullptr) return {};
    return bucketFolders(*bucket, *buckets, tree, start, minimum, limit);
}

std::vector<std::pair<NodeID, std::int64_t>> categoryFolders(ContentCategory category, const ScanTree& tree,
                                                             const ContentMap& content, NodeID start,
                                                             std::int64_t minimum, std::int64_t limit) {
    if (!content.isFor(tree)) return {};
    return bucketFolders(static_cast<std::int64_t>(category), content.map(), tree, start, minimum, limit);
}

std::vector<NodeID> dominantPath(NodeID from, const ScanTree& tree) {
    std::vector<NodeID> chain;
    NodeID current = from;
    // Each step measures against the current folder, not `from`: 1000, 950, 900 goes on because
    // 900 is over 0.9 of 950. A package can end the chain but is not entered, and an empty folder
    // ends it because zero of zero would pass the share test.
    while (tree.kind(current) == NodeKind::directory && tree.allocated(current) >= 1) {
        const auto next = firstSubfolderHolding(tree, current, dominantShare);
        if (!next) break;
        chain.push_back(*next);
        current = *next;
    }
    return chain;
}

std::vector<NodeID> subfolders(const ScanTree& tree, NodeID node) {
    std::vector<NodeID> result;
    for (std::int32_t row : tree.childSlice(node)) {
        if (isFolderLike(tree.kind(NodeID{row}))) result.emplace_back(NodeID{row});
    }
    return result;
}

}  // namespace sablemere::FolderRanking
