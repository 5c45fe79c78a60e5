// The model's operations on items of the tree on screen: showing a node, the map's clicks, going up and
// the nodes of a multiple selection. Node ids come from views, so each is checked against the tree first.

#include <algorithm>

#include "Ferrowind/Model/AppModel.hpp"
#include "Ferrowind/Model/Navigator.hpp"
#include "SablemereCore/History/SnapshotComparison.hpp"
#include "SablemereCore/Platform/MainExecutor.hpp"
#include "SablemereCore/Scan/ScanTree.hpp"

namespace ferrowind {
namespace {

// Valid ids run from 0 to nodeCount() - 1: in a tree of 10 nodes 9 passes, while 10 and -1 fail.
// The members below drop an id that fails before they ask the tree about it.
bool holds(const sablemere::ScanTree& tree, sablemere::NodeID node) {
    return node.rawValue >= 0 && node.rawValue < tree.nodeCount();
}

}  // namespace

void AppModel::reveal(sablemere::NodeID node) {
    sablemere::assertMainThread("AppModel::reveal");
    const auto tree = this->tree();
    if (!tree || !holds(*tree, node)) return;
    closeFolderSearch();
    if (sablemere::isFolderLike(tree->kind(node))) {
        navigator_->open(node);
        return;
    }
    // A node that is not folder-like cannot be opened, so its parent is opened and the node
    // selected in it. A node without a parent changes nothing more, though the folder search is
    // closed by then.
    const auto parent = tree->parent(node);
    if (!parent) return;
    navigator_->open(*parent);
    setShowsChanges(false);
    navigator_->setSelection(node);
    // The count goes up by one for each such reveal, say from 4 to 5, so its value differs even
    // when the same node is revealed twice in a row.
    setSelectionRevealRequest(selectionRevealRequest_ + 1);
}

void AppModel::showNode(sablemere::NodeID node) {
    sablemere::assertMainThread("AppModel::showNode");
    const auto tree = this->tree();
    if (!tree || !holds(*tree, node)) return;
    // The test is for exactly `directory`, where reveal and openChild ask isFolderLike: any other
    // folder-like kind is selected here, not opened.
    if (tree->kind(node) == sablemere::NodeKind::directory) {
        closeFolderSearch();
        navigator_->open(node);
        return;
    }
    navigator_->setSelection(node);
    if (!showsChanges_) return;
    // The list of changes is selected by relative path, not by node id. A node without an entry in
    // the comparison clears the change selection, so that no earlier choice stays marked beside
    // the new one.
    const std::string place = tree->relativePath(node);
    const auto& comparison = historyChanges_ ? historyChanges_->comparison : nullptr;
    const bool listed = comparison && std::any_of(comparison->changes().begin(), comparison->changes().end(),
                                                  [&](const auto& change) { return change.relativePath == place; });
    setChangeSelection(listed ? std::set<std::string>{place} : std::set<std::string>{});
}

void AppModel::openChild(std::string_view name) {
    sablemere::assertMainThread("AppModel::openChild");
    const auto tree = this->tree();
    const auto root = navigator_->currentRoot();
    if (!tree || !holds(*tree, root)) return;
    // The first child of that name decides. When it is not folder-like, or no child matches,
    // nothing is opened and an open folder search stays open.
    for (const auto child : tree->children(root)) {
        if (tree->name(child) != name) continue;
        if (!sablemere::isFolderLike(tree->kind(child))) return;
        closeFolderSearch();
        navigator_->open(child);
        return;
    }
}

// Gives the nodes of a multiple selection only: none or one selected item yields an empty list.
// Selected changes come in path order, items of the navigator with the largest allocation first.
std::vector<sablemere::NodeID> AppModel::selectedNodes() const {
    sablemere::assertMainThread("AppModel::selectedNodes");
    const auto tree = this->tree();
    if (!tree) return {};
    std::vector<sablemere::NodeID> nodes;
    if (showsChanges_) {
        const auto& selection = changeSelection();
        const auto& comparison = historyChanges_ ? historyChanges_->comparison : nullptr;
        if (selection.size() < 2 || !comparison) return {};
        // A std::set iterates in ascending order already.
        for (const auto& place : selection) {
            const auto& changes = comparison->changes();
            const auto change = std::find_if(changes.begin(), changes.end(),
                                             [&](const auto& candidate) { return candidate.relativePath == place; });
            // A selected place may have no entry in the comparison, or its path no node in the
            // tree. Such places are left out, so two selected places can still give a single node.
            if (change == changes.end()) continue;
            if (auto node = tree->node(change->path)) nodes.push_back(*node);
        }
        return nodes;
    }
    const auto& items = navigator_->selectedItems();
    if (items.size() < 2) return {};
    for (const auto node : items) {
        if (holds(*tree, node)) nodes.push_back(node);
    }
    // Equal sizes keep the id order, so the list does not shuffle between calls.
    std::stable_sort(nodes.begin(), nodes.end(),
                     [&](auto a, auto b) { return tree->allocated(a) > tree->allocated(b); });
    return nodes;
}

}  // namespace ferrowind
