#include "Ferrowind/Results/RowSelection.hpp"

#include <algorithm>
#include <cstdint>

#include "Ferrowind/Model/Navigator.hpp"
#include "SablemereCore/Scan/ScanTree.hpp"

namespace ferrowind {

using sablemere::NodeID;

namespace {

/// The nodes in ascending order without repeats. Handed over in that order, a set is built in one pass
/// without searching for each place: select all of a large folder chooses a million rows, whose ids
/// mostly lie close together, so they are sorted by marking them over their range.
std::vector<NodeID> ascendingIDs(const std::vector<NodeID>& nodes) {
    std::vector<NodeID> ascending;
    if (nodes.empty()) return ascending;
    const auto [lowest, highest] = std::minmax_element(nodes.begin(), nodes.end());
    const std::int64_t base = lowest->rawValue;
    const std::int64_t span = static_cast<std::int64_t>(highest->rawValue) - base + 1;
    if (span > 4 * static_cast<std::int64_t>(nodes.size()) + 1024) {
        ascending = nodes;
        std::sort(ascending.begin(), ascending.end());
        ascending.erase(std::unique(ascending.begin(), ascending.end()), ascending.end());
        return ascending;
    }
    std::vector<std::uint8_t> marked(static_cast<std::size_t>(span), 0);
    for (const NodeID node : nodes) marked[static_cast<std::size_t>(node.rawValue - base)] = 1;
    ascending.reserve(nodes.size());
    for (std::size_t slot = 0; slot < marked.size(); ++slot) {
        if (marked[slot]) ascending.push_back(NodeID{static_cast<std::int32_t>(base + static_cast<std::int64_t>(slot))});
    }
    return ascending;
}

}  // namespace

std::set<NodeID> RowSelection::read(const std::set<NodeID>& selectedItems, std::optional<NodeID> selection,
                                    std::optional<NodeID> parentOfSelection, NodeID currentRoot) {
    if (selectedItems.size() >= 2) return selectedItems;
    if (selection && parentOfSelection && *parentOfSelection == currentRoot) return {*selection};
    return {};
}

std::set<NodeID> RowSelection::read(const Navigator& navigator, const sablemere::ScanTree* tree) {
    std::optional<NodeID> parent;
    const auto selection = navigator.selection();
    // A selection of another tree names nothing here: it must never reach the tree's accessors.
    if (tree && selection && selection->rawValue >= 0 && selection->rawValue < tree->nodeCount()) {
        parent = tree->parent(*selection);
    }
    return read(navigator.selectedItems(), selection, parent, navigator.currentRoot());
}

RowSelection::Write RowSelection::write(const std::vector<NodeID>& chosen, const std::set<NodeID>& selectedItems,
                                        std::optional<NodeID> selection) {
    if (chosen.size() < 2) {
        Write write;
        if (!chosen.empty()) write.selection = chosen.front();
        return write;
    }
    const bool onlySelection = selectedItems.empty() && selection;
    const auto isCurrent = [&](NodeID node) { return onlySelection ? node == *selection : selectedItems.contains(node); };
    std::optional<NodeID> focus;
    for (const NodeID node : chosen) {
        if (!isCurrent(node)) {
            focus = node;
            break;
        }
    }
    if (!focus) {
        const bool keepsSelection =
            selection && std::find(chosen.begin(), chosen.end(), *selection) != chosen.end();
        focus = keepsSelection ? *selection : chosen.front();
    }
    const auto ascending = ascendingIDs(chosen);
    return Write{std::set<NodeID>(ascending.begin(), ascending.end()), focus};
}

void RowSelection::apply(Write write, Navigator& navigator) {
    if (write.selectedItems) navigator.setSelectedItems(std::move(*write.selectedItems));
    navigator.setSelection(write.selection);
}

}  // namespace ferrowind
