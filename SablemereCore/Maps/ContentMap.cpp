#include "SablemereCore/Maps/ContentMap.hpp"

#include <algorithm>

#include "SablemereCore/Maps/ContentClassifier.hpp"
#include "SablemereCore/Maps/RestBuckets.hpp"
#include "SablemereCore/Scan/ParallelPass.hpp"
#include "SablemereCore/Scan/ScanTree.hpp"

namespace sablemere {
namespace {

// A folder state byte: none, or a category in the low seven bits with the strong flag on top.
constexpr std::uint8_t kNoState = 255;
constexpr std::uint8_t kStrong = 128;
constexpr std::uint8_t kCategoryBits = 127;
constexpr std::uint8_t kNoFileCategory = 255;

constexpr std::uint8_t state(ContentRule rule) {
    return static_cast<std::uint8_t>(rawValue(rule.category) | (rule.isStrong ? kStrong : 0));
}

constexpr bool isStrong(std::uint8_t folderState) {
    return folderState != kNoState && (folderState & kStrong);
}
constexpr std::uint8_t categoryOf(std::uint8_t folderState) {
    return folderState & kCategoryBits;
}

/// Inside an AI tool's folder, only what such tools keep themselves (code, models, archives,
/// caches, logs) takes over; a "Movies" folder there is still the tool's data.
constexpr bool takesOverInsideAI(ContentCategory category) {
    switch (category) {
    case ContentCategory::developer:
    case ContentCategory::ai:
    case ContentCategory::archives:
    case ContentCategory::caches:
    case ContentCategory::logs:
        return true;
    default:
        return false;
    }
}

std::uint8_t fileCategory(std::uint8_t inherited, std::optional<ContentCategory> own) {
    if (isStrong(inherited))
        return categoryOf(inherited);
    if (own)
        return rawValue(*own);
    if (inherited != kNoState)
        return categoryOf(inherited);
    return rawValue(ContentCategory::other);
}

std::uint8_t folderState(std::uint8_t inherited, const std::optional<ContentRule>& rule) {
    if (!rule)
        return inherited;
    if (!isStrong(inherited))
        return state(*rule);
    if (!rule->isStrong)
        return inherited;
    if (categoryOf(inherited) != rawValue(ContentCategory::ai) || takesOverInsideAI(rule->category)) {
        return state(*rule);
    }
    return inherited;
}

constexpr ContentRule ruleOf(std::uint8_t folderState) {
    return ContentRule{static_cast<ContentCategory>(categoryOf(folderState)), (folderState & kStrong) != 0,
                       std::nullopt};
}

BucketMap buildMap(const ScanTree& tree, BucketMap::RestShares rests, std::int64_t threshold) {
    const auto rowCount = static_cast<std::size_t>(tree.nodeCount());
    const auto& names = tree.names();
    const auto& parents = tree.parents();
    const auto& kinds = tree.kinds();

    // The two working bytes per node; both become columns of the map.
    std::vector<std::uint8_t> fileCategories(rowCount, kNoFileCategory);
    std::vector<std::uint8_t> states(rowCount, kNoState);

    // What a name says on its own (a file's category, a folder's rule) does not depend on any other row,
    // and it is most of the work: it runs in slices. Only the folders' states then pass down in row order,
    // which visits every parent before its children; the files take their folder's final state after.
    ParallelPass pass(ParallelPass::threadsFor(rowCount));
    constexpr std::size_t rowSlice = 16384;
    pass.runSlices(rowCount, rowSlice, [&](std::size_t begin, std::size_t end) {
        for (std::size_t row = begin; row < end; ++row) {
            const std::string_view name = names[row];
            if (!isFolderLike(kinds[row])) {
                fileCategories[row] = rawValue(ContentClassifier::category(name));
                continue;
            }
            const std::int32_t parent = parents[row];
            const std::optional<std::string_view> parentName =
                parent < 0 ? std::nullopt : std::optional(names[static_cast<std::size_t>(parent)]);
            const auto rule = ContentClassifier::rule(name, parentName, parent == 0);
            if (rule)
                states[row] = state(*rule);
        }
    });
    for (std::size_t row = 0; row < rowCount; ++row) {
        if (!isFolderLike(kinds[row]))
            continue;
        const std::int32_t parent = parents[row];
        const std::uint8_t inherited = parent < 0 ? kNoState : states[static_cast<std::size_t>(parent)];
        const std::uint8_t own = states[row];
        states[row] = folderState(inherited, own == kNoState ? std::nullopt : std::optional(ruleOf(own)));
    }
    pass.runSlices(rowCount, rowSlice, [&](std::size_t begin, std::size_t end) {
        for (std::size_t row = begin; row < end; ++row) {
            if (isFolderLike(kinds[row]))
                continue;
            const std::int32_t parent = parents[row];
            const std::uint8_t inherited = parent < 0 ? kNoState : states[static_cast<std::size_t>(parent)];
            fileCategories[row] = fileCategory(inherited, contentCategory(fileCategories[row]));
        }
    });

    // What is left of a folder state is the bucket of the folder's own bytes.
    for (std::uint8_t& entry : states) {
        entry = entry == kNoState ? rawValue(ContentCategory::other) : categoryOf(entry);
    }
    return BucketMap(tree, kContentCategoryCount, rawValue(ContentCategory::other), std::move(fileCategories),
                     std::move(states), std::move(rests), threshold);
}

} // namespace

ContentMap::ContentMap(const ScanTree& tree, std::int64_t threshold)
    : map_(buildMap(tree, tree.rests() ? tree.rests()->shares(RestMode::content) : BucketMap::RestShares{},
                    threshold)) {}

ContentMap::ContentMap(const ScanTree& tree, const RestBuckets& rests, std::int64_t threshold)
    : map_(buildMap(tree, rests.shares(RestMode::content), threshold)) {}

ContentMap::ContentMap(const ScanTree& tree, BucketMap::RestShares contentRests, std::int64_t threshold)
    : map_(buildMap(tree, std::move(contentRests), threshold)) {}

std::optional<ContentCategory> ContentMap::category(NodeID node) const {
    const auto bucket = map_.bucket(node);
    if (!bucket)
        return std::nullopt;
    return contentCategory(static_cast<std::uint8_t>(*bucket));
}

ContentTotals ContentMap::totals(NodeID node, const ScanTree& tree) const {
    const BucketTotals all = map_.totals(node, tree);
    ContentTotals result;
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
    std::stable_sort(result.begin(), result.end(),
                     [](const ContentShare& a, const ContentShare& b) { return a.bytes > b.bytes; });
    return result;
}

std::optional<std::string_view> ContentMap::formatLabel(NodeID node, const ScanTree& tree) {
    const auto parent = tree.parent(node);
    const std::optional<std::string_view> parentName =
        parent ? std::optional(tree.name(*parent)) : std::nullopt;
    const bool isTopLevel = parent && *parent == NodeID::root;
    return ContentClassifier::format(tree.name(node), isFolderLike(tree.kind(node)), parentName, isTopLevel);
}

} // namespace sablemere
