/*
 * Translates both ways between the rows chosen in a list and the navigator's two notions of
 * selection: a set of several items and one focused item. Reading collapses both into the set of
 * rows to highlight; writing turns chosen rows into a Write, which apply then puts into the
 * navigator.
 */
#include "Ferrowind/Model/RowSelection.hpp"

#include "Ferrowind/Model/Navigator.hpp"
#include "SablemereCore/Scan/ScanTree.hpp"

namespace ferrowind {

using sablemere::NodeID;

std::set<NodeID> RowSelection::read(const std::set<NodeID>& selectedItems, std::optional<NodeID> selection,
                                    std::optional<NodeID> parentOfSelection, NodeID currentRoot) {
    // A set of fewer than two items does not count as a multiple selection; the single selection
    // below decides then, and only if it is a direct child of the current root.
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
    std::set<NodeID> current = selectedItems;
    if (current.empty() && selection) current.insert(*selection);
    std::optional<NodeID> focus;
    // The focus goes to the first row newly added: with {4} selected and 4, 7, 9 chosen, it
    // becomes 7.
    for (const NodeID node : chosen) {
        if (!current.contains(node)) {
            focus = node;
            break;
        }
    }
    if (!focus) {
        // Nothing was added, so the selection only shrank or stayed: the focus stays where it was
        // if that row is still chosen.
        const bool keepsSelection =
            selection && std::find(chosen.begin(), chosen.end(), *selection) != chosen.end();
        focus = keepsSelection ? *selection : chosen.front();
    }
    return Write{std::set<NodeID>(chosen.begin(), chosen.end()), focus};
}

void RowSelection::apply(const Write& write, Navigator& navigator) {
    if (write.selectedItems) navigator.setSelectedItems(*write.selectedItems);
    navigator.setSelection(write.selection);
}

}  // namespace ferrowind
