/*
 * Turns one InspectorInput into the plain values the folded inspector shows, touching no widget.
 * Two or more items give a count and a total; otherwise a single node is described, and
 * folder-like nodes also get their change and parts. Laying out the bar is a separate step, in
 * which partHeights turns the parts into heights.
 */
#include "Ferrowind/Inspector/InspectorRailContent.hpp"

#include <algorithm>

#include "Ferrowind/Inspector/InspectorInput.hpp"
#include "Ferrowind/Results/SizeText.hpp"
#include "Ferrowind/Platform/LocalizedText.hpp"
#include "SablemereCore/History/SnapshotComparison.hpp"
#include "SablemereCore/Platform/Saturating.hpp"
#include "SablemereCore/Scan/ByteFormat.hpp"
#include "SablemereCore/Scan/ScanTree.hpp"

namespace ferrowind {

InspectorRailContent InspectorRailContent::make(const InspectorInput& input) {
    InspectorRailContent made;
    const sablemere::ScanTree& tree = *input.tree;
    if (input.items.size() >= 2) {
        made.isSeveral = true;
        std::int64_t total = 0;
        for (const auto node : input.items) total = sablemere::saturatingAdd(total, tree.allocated(node));
        made.count = localized("%1 items", {std::to_string(input.items.size())});
        made.total = sablemere::ByteFormat::string(total, input.locale.numbers);
        return made;
    }
    made.node = input.node;
    made.kind = tree.kind(input.node);
    made.name = std::string(tree.name(input.node));
    made.size = sizeText(tree.allocated(input.node), tree.flags(input.node), made.kind, input.locale.numbers);
    // Other kinds stop here: their parts stay empty, which means no bar.
    if (!sablemere::isFolderLike(made.kind)) return made;
    if (input.comparison) {
        // The comparison is looked up by the path relative to the tree, but changePath holds the
        // full one. An unknown change leaves both fields unset.
        const auto change = input.comparison->change(tree.relativePath(input.node));
        if (!change.unknown) {
            made.change = change;
            made.changePath = tree.path(input.node);
        }
    }
    made.parts = input.paint.parts(input.node);
    return made;
}

std::vector<double> InspectorRailContent::partHeights(const std::vector<PaintPart>& parts, double height) {
    std::int64_t sum = 0;
    for (const PaintPart& part : parts) sum = sablemere::saturatingAdd(sum, part.bytes);
    const double total = static_cast<double>(std::max<std::int64_t>(sum, 1));
    std::vector<double> heights;
    heights.reserve(parts.size());
    for (const PaintPart& part : parts) {
        // With a height of 80, parts of 300 and 100 bytes get 59 and 19.
        heights.push_back(std::max(0.0, height * static_cast<double>(part.bytes) / total - 1));
    }
    return heights;
}

}  // namespace ferrowind
