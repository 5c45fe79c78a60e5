/*
 * Sums up a selection in one pass over its nodes, then describes the first few as rows. The pass
 * adds the sizes, notes whether one of them is a lower bound and counts the distinct parent
 * folders, which decide how the place is worded. The result holds finished, localized text, so a
 * view needs neither the tree nor the locale to show it.
 */
#include "Ferrowind/Inspector/SeveralItemsContent.hpp"

#include "Ferrowind/Results/SizeText.hpp"
#include "Ferrowind/Platform/LocalizedText.hpp"
#include "SablemereCore/Platform/Saturating.hpp"
#include "SablemereCore/Scan/ByteFormat.hpp"
#include "SablemereCore/Scan/ScanTree.hpp"
#include "SablemereCore/Platform/Text.hpp"

namespace ferrowind {

using sablemere::NodeID;

SeveralItemsContent SeveralItemsContent::make(const sablemere::ScanTree& tree, const std::vector<NodeID>& nodes,
                                              const TextLocale& locale) {
    SeveralItemsContent made;
    const std::string count = std::to_string(nodes.size());
    made.title = localized("%1 Items", {count});
    made.revealTitle = localized("Show %1 Items in Finder", {count});

    // One bit per row of the tree marks the parents seen: a selection of a million items stays one pass.
    std::vector<std::uint64_t> seen(static_cast<std::size_t>(tree.nodeCount()) / 64 + 1);
    std::int64_t parents = 0;
    std::optional<NodeID> onlyParent;
    bool lowerBound = false;
    for (const NodeID node : nodes) {
        made.totalBytes = sablemere::saturatingAdd(made.totalBytes, tree.allocated(node));
        lowerBound = lowerBound || isLowerBound(tree.flags(node));
        const auto parent = tree.parent(node);
        // A node without a parent still adds to the total but counts no folder.
        if (!parent) continue;
        const auto row = static_cast<std::size_t>(parent->rawValue);
        // Row 129 is bit 1 of word 2. The extra word allocated above covers the rows left over
        // when the node count is no multiple of 64.
        std::uint64_t& word = seen[row / 64];
        const std::uint64_t bit = std::uint64_t{1} << (row % 64);
        if ((word & bit) != 0) continue;
        word |= bit;
        ++parents;
        // Overwritten by each newly seen parent, so it names the common folder just when the count
        // ends at 1.
        onlyParent = *parent;
    }
    made.place = parents == 1 ? localized("in “%1”", {sablemere::readableName(tree.name(*onlyParent))})
                              : localized("in %1 folders", {std::to_string(parents)});
    // A sum with a lower bound in it is one too, marked as the rows are.
    made.total = sizeText(made.totalBytes, lowerBound ? sablemere::NodeFlags::allocatedLowerBound : sablemere::NodeFlags{},
                          sablemere::NodeKind::directory, locale.numbers);

    const std::size_t shown = std::min(nodes.size(), rowLimit);
    made.rows.reserve(shown);
    for (std::size_t i = 0; i < shown; ++i) {
        const NodeID node = nodes[i];
        const auto kind = tree.kind(node);
        made.rows.push_back(Row{node, kind, std::string(tree.name(node)),
                                sizeText(tree.allocated(node), tree.flags(node), kind, locale.numbers)});
    }
    // The total and the title cover the whole selection; ten nodes give eight rows and "and 2
    // more".
    if (nodes.size() > rowLimit) made.more = localized("and %1 more", {std::to_string(nodes.size() - rowLimit)});
    return made;
}

}  // namespace ferrowind
