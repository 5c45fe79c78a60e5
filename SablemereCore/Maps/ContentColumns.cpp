/*
 * Derives a content category for every file and a rule state for every folder of a tree from names
 * and kinds. Folder states pass from parent to child, and a file's own category is then weighed
 * against its folder's final state. `of` does this for a whole tree in three passes, `extend` in a
 * single pass over added rows, and both use the same two merge functions, so the precedence is the
 * same. Both rely on every parent having a smaller row than its children.
 */
#include "SablemereCore/Maps/ContentColumns.hpp"

#include <optional>
#include <string_view>

#include "SablemereCore/Maps/ContentClassifier.hpp"
#include "SablemereCore/Platform/WorkStop.hpp"
#include "SablemereCore/Scan/NameColumn.hpp"
#include "SablemereCore/Scan/ParallelPass.hpp"
#include "SablemereCore/Scan/ScanTree.hpp"

namespace sablemere {
namespace {

constexpr std::uint8_t kNoState = ContentColumns::noState;
// The top bit marks a strong rule and the low seven bits hold the category's raw value: category 5
// is stored as 5 when weak and as 5 | 128 = 133 when strong.
constexpr std::uint8_t kStrong = 128;
constexpr std::uint8_t kCategoryBits = 127;

constexpr std::uint8_t state(ContentRule rule) {
    return static_cast<std::uint8_t>(rawValue(rule.category) | (rule.isStrong ? kStrong : 0));
}

// The no-rule value 255 has the top bit set too, so it must be excluded first or it would count as
// strong.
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

// A strong folder state beats the file's own name, which in turn beats a weak folder state;
// `other` is left when none of them applies.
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
    // With nothing or only a weak state above, even a weak rule takes over.
    if (!isStrong(inherited))
        return state(*rule);
    if (!rule->isStrong)
        return inherited;
    // One strong rule replaces another, except below a strong `ai` folder: there a strong rule for
    // a category that does not take over is dropped, and the `ai` state goes on down.
    if (categoryOf(inherited) != rawValue(ContentCategory::ai) || takesOverInsideAI(rule->category)) {
        return state(*rule);
    }
    return inherited;
}

constexpr ContentRule ruleOf(std::uint8_t folderState) {
    return ContentRule{static_cast<ContentCategory>(categoryOf(folderState)), (folderState & kStrong) != 0,
                       std::nullopt};
}

// Row 0 is the scan root, so a parent of 0 means top level. The root's own parent is negative,
// which gives it no parent name.
std::optional<ContentRule> folderRule(const NameColumn& names, std::int32_t row, std::int32_t parent) {
    const std::optional<std::string_view> parentName =
        parent < 0 ? std::nullopt : std::optional(names[static_cast<std::size_t>(parent)]);
    return ContentClassifier::rule(names[static_cast<std::size_t>(row)], parentName, parent == 0);
}

} // namespace

ContentColumns ContentColumns::of(const ScanTree& tree) {
    const auto rowCount = static_cast<std::size_t>(tree.nodeCount());
    const auto& names = tree.names();
    const auto& parents = tree.parents();
    const auto& kinds = tree.kinds();

    ContentColumns columns;
    auto& fileCategories = columns.fileCategories_;
    auto& states = columns.states_;
    fileCategories.assign(rowCount, noFileCategory);
    states.assign(rowCount, kNoState);

    // What a name says on its own (a file's category, a folder's rule) does not depend on any other row,
    // and it is most of the work: it runs in slices. Only the folders' states then pass down in row order,
    // which visits every parent before its children; the files take their folder's final state after.
    ParallelPass pass(ParallelPass::threadsFor(rowCount));
    constexpr std::size_t rowSlice = 16384;
    // Each slice writes only its own rows. A state is still just the folder's own rule here, with
    // nothing inherited.
    pass.runSlices(rowCount, rowSlice, [&](std::size_t begin, std::size_t end) {
        for (std::size_t row = begin; row < end; ++row) {
            if (!isFolderLike(kinds[row])) {
                fileCategories[row] = rawValue(ContentClassifier::category(names[row]));
                continue;
            }
            if (const auto rule = folderRule(names, static_cast<std::int32_t>(row), parents[row]))
                states[row] = state(*rule);
        }
    });
    for (std::size_t row = 0; row < rowCount; ++row) {
        WorkStop::checkpointAt(row);
        if (!isFolderLike(kinds[row]))
            continue;
        const std::int32_t parent = parents[row];
        const std::uint8_t inherited = parent < 0 ? kNoState : states[static_cast<std::size_t>(parent)];
        const std::uint8_t own = states[row];
        // Replaces the own rule with the final state. The parent's entry is already final; in
        // another order a child could inherit its parent's bare rule and miss what came from
        // higher up.
        states[row] = folderState(inherited, own == kNoState ? std::nullopt : std::optional(ruleOf(own)));
    }
    WorkStop::checkpoint();
    // The states are only read from here on, so a slice may look up parents that lie outside its
    // range.
    pass.runSlices(rowCount, rowSlice, [&](std::size_t begin, std::size_t end) {
        for (std::size_t row = begin; row < end; ++row) {
            if (isFolderLike(kinds[row]))
                continue;
            const std::int32_t parent = parents[row];
            const std::uint8_t inherited = parent < 0 ? kNoState : states[static_cast<std::size_t>(parent)];
            fileCategories[row] = fileCategory(inherited, contentCategory(fileCategories[row]));
        }
    });
    return columns;
}

void ContentColumns::reserve(std::size_t rows) {
    fileCategories_.reserve(rows);
    states_.reserve(rows);
}

void ContentColumns::extend(const NameColumn& names, std::span<const std::int32_t> parents,
                            std::span<const NodeKind> kinds) {
    const std::size_t first = size();
    const std::size_t end = parents.size();
    if (end <= first)
        return;
    fileCategories_.resize(end, noFileCategory);
    states_.resize(end, kNoState);
    for (std::size_t row = first; row < end; ++row) {
        const std::int32_t parent = parents[row];
        const std::uint8_t inherited = parent < 0 ? kNoState : states_[static_cast<std::size_t>(parent)];
        if (isFolderLike(kinds[row])) {
            states_[row] = folderState(inherited, folderRule(names, static_cast<std::int32_t>(row), parent));
        } else {
            fileCategories_[row] = fileCategory(inherited, ContentClassifier::category(names[row]));
        }
    }
}

std::vector<std::uint8_t> ContentColumns::takeFileCategories() {
    return std::move(fileCategories_);
}

// States 5 and 133 both become bucket 5. Files never receive a state, so they become `other`.
// `size()` counts this column and is 0 afterwards.
std::vector<std::uint8_t> ContentColumns::takeOwnBuckets() {
    std::vector<std::uint8_t> buckets = std::move(states_);
    states_ = {};
    for (std::uint8_t& entry : buckets)
        entry = entry == kNoState ? rawValue(ContentCategory::other) : categoryOf(entry);
    return buckets;
}

} // namespace sablemere
