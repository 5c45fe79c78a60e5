/*
 * Builds the bucket map that answers which content category a node has and how many bytes each
 * category holds below it. The constructors differ only in where the name columns and the rest
 * shares come from; all of them go through `buildMap`, which turns the columns into the map's two
 * byte vectors. Queries then read the finished map, while format labels are looked up from names
 * on demand and are not stored.
 */
#include "SablemereCore/Maps/ContentMap.hpp"

#include <algorithm>
#include <memory>

#include "SablemereCore/Maps/ContentClassifier.hpp"
#include "SablemereCore/Maps/ContentColumns.hpp"
#include "SablemereCore/Maps/RestBuckets.hpp"
#include "SablemereCore/Platform/MemoryTrim.hpp"
#include "SablemereCore/Scan/ScanTree.hpp"

namespace sablemere {
namespace {

BucketMap buildMap(const ScanTree& tree, ContentColumns columns, BucketMap::RestShares rests,
                   std::int64_t threshold) {
    // Columns that do not cover the tree's rows (a scan gave up making them) are made from the tree.
    if (columns.size() != static_cast<std::size_t>(tree.nodeCount()))
        columns = ContentColumns::of(tree);
    auto categories = columns.takeFileCategories();
    // This empties the column that `size()` counts, so the size check above has to come first.
    auto ownBuckets = columns.takeOwnBuckets();
    return BucketMap(tree, kContentCategoryCount, rawValue(ContentCategory::other), std::move(categories),
                     std::move(ownBuckets), std::move(rests), threshold);
}

// A tree without rests gives empty shares.
BucketMap::RestShares ownRests(const ScanTree& tree) {
    return tree.rests() ? tree.rests()->shares(RestMode::content) : BucketMap::RestShares{};
}

} // namespace

ContentMap::ContentMap(const ScanTree& tree, std::int64_t threshold)
    : map_(buildMap(tree, ContentColumns::of(tree), ownRests(tree), threshold)) {}

ContentMap::ContentMap(const ScanTree& tree, ContentColumns columns, std::int64_t threshold)
    : map_(buildMap(tree, std::move(columns), ownRests(tree), threshold)) {}

ContentMap::ContentMap(const ScanTree& tree, const RestBuckets& rests, std::int64_t threshold)
    : map_(buildMap(tree, ContentColumns::of(tree), rests.shares(RestMode::content), threshold)) {}

ContentMap::ContentMap(const ScanTree& tree, BucketMap::RestShares contentRests, std::int64_t threshold)
    : map_(buildMap(tree, ContentColumns::of(tree), std::move(contentRests), threshold)) {}

// Freed where a tree's columns are, for the same reason: its last owner is often on the GUI thread.
ContentMap::~ContentMap() {
    // The contents move into a shared object that is handed over for release, leaving only a
    // moved-from map to destroy here.
    if (map_.isWorthReleasingElsewhere()) MemoryTrim::release(std::make_shared<const BucketMap>(std::move(map_)));
}

std::optional<ContentCategory> ContentMap::category(NodeID node) const {
    const auto bucket = map_.bucket(node);
    if (!bucket)
        return std::nullopt;
    return contentCategory(static_cast<std::uint8_t>(*bucket));
}

ContentTotals ContentMap::totals(NodeID node, const ScanTree& tree) const {
    const BucketTotals all = map_.totals(node, tree);
    ContentTotals result;
    // Copies no more entries than both arrays hold, so differing sizes cannot run past either end.
    std::copy_n(all.bytes.begin(), std::min(all.bytes.size(), result.bytes.size()), result.bytes.begin());
    return result;
}

std::vector<ContentShare> ContentMap::shares(const ContentTotals& totals) {
    std::vector<ContentShare> result;
    for (const ContentCategory category : kAllContentCategories) {
        const std::int64_t bytes = totals.bytes[rawValue(category)];
        if (bytes >= 1)
            result.push_back(ContentShare{category, bytes});
    }
    // Equal sizes keep the order of `kAllContentCategories`: bytes of 5, 0, 9 and 5 give 9, then
    // the first 5, then the second, with the zero already left out.
    std::stable_sort(result.begin(), result.end(),
                     [](const ContentShare& a, const ContentShare& b) { return a.bytes > b.bytes; });
    return result;
}

std::optional<std::string_view> ContentMap::formatLabel(NodeID node, const ScanTree& tree) {
    const auto parent = tree.parent(node);
    const std::optional<std::string_view> parentName =
        parent ? std::optional(tree.name(*parent)) : std::nullopt;
    // The root has no parent and so is not top level itself; only its direct children are.
    const bool isTopLevel = parent && *parent == NodeID::root;
    return ContentClassifier::format(tree.name(node), isFolderLike(tree.kind(node)), parentName, isTopLevel);
}

} // namespace sablemere
