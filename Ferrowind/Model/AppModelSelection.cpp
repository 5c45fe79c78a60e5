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
    const auto parent = tree->parent(node);
    if (!parent) return;
    navigator_->open(*parent);
    setShowsChanges(false);
    navigator_->setSelection(node);
    setSelectionRevealRequest(selectionRevealRequest_ + 1);
}

void AppModel::showNode(sablemere::NodeID node) {
    sablemere::assertMainThread("AppModel::showNode");
    const auto tree = this->tree();
    if (!tree || !holds(*tree, node)) return;
    if (tree->kind(node) == sablemere::NodeKind::directory) {
        closeFolderSearch();
        navigator_->open(node);
        return;
    }
    navigator_->setSelection(node);
    if (!showsChanges_) return;
    const std::string place = tree->relativePath(node);
    const auto& comparison = historyChanges_ ? historyChanges_->comparison : nullptr;
    const bool listed = comparison && std::any_of(comparison->changes().begin(), comparison->changes().end(),
                                                  [&](const auto& change) { return change.relativePath == place; });
    setChangeSelection(listed ? std::set<std::string>{place} : std::set<std::string>{});
}

void AppModel::openMapTarget(const sablemere::SunburstSector::Content& content) {
    sablemere::assertMainThread("AppModel::openMapTarget");
    if (const auto* node = std::get_if<sablemere::NodeID>(&content)) {
        const auto tree = this->tree();
        if (!tree || !holds(*tree, *node)) return;
        if (folderSearch_ && tree->kind(*node) != sablemere::NodeKind::directory) {
            // The search shows the item out of its folder: the folder that holds it comes on screen first.
            const auto parent = tree->parent(*node);
            const sablemere::NodeID folder = parent ? *parent : inspectedNode();
            closeFolderSearch();
            navigator_->open(folder);
        }
        showNode(*node);
    } else if (const auto* group = std::get_if<sablemere::SunburstSector::SmallObjects>(&content)) {
        SmallObjectsGroup opened;
        opened.parent = group->parent;
        opened.lowerBound = group->range.lowerBound;
        opened.upperBound = group->range.upperBound;
        setSmallObjects(opened);
    }
}

void AppModel::goUp() {
    sablemere::assertMainThread("AppModel::goUp");
    const auto tree = this->tree();
    if (!tree) return;
    const auto inspected = inspectedNode();
    if (!holds(*tree, inspected)) return;
    const auto parent = tree->parent(inspected);
    if (!parent) return;
    const bool searching = folderSearch_ != nullptr;
    closeFolderSearch();
    if (searching) {
        navigator_->open(*parent);
    } else {
        navigator_->goUp();
    }
}

bool AppModel::canGoBack() const {
    sablemere::assertMainThread("AppModel::canGoBack");
    if (navigator_->tree() && !navigator_->backStack().empty()) return true;
    return tree() != nullptr && folderSearch_ != nullptr;
}

void AppModel::openChild(std::string_view name) {
    sablemere::assertMainThread("AppModel::openChild");
    const auto tree = this->tree();
    const auto root = navigator_->currentRoot();
    if (!tree || !holds(*tree, root)) return;
    for (const auto child : tree->children(root)) {
        if (tree->name(child) != name) continue;
        if (!sablemere::isFolderLike(tree->kind(child))) return;
        closeFolderSearch();
        navigator_->open(child);
        return;
    }
}

void AppModel::openSelectedFolder() {
    sablemere::assertMainThread("AppModel::openSelectedFolder");
    const auto tree = this->tree();
    const auto node = commandSelection();
    if (!tree || !node || !holds(*tree, *node) || tree->kind(*node) != sablemere::NodeKind::directory) return;
    closeFolderSearch();
    navigator_->open(*node);
}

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

std::string AppModel::currentFolderComponents() const {
    sablemere::assertMainThread("AppModel::currentFolderComponents");
    const auto tree = this->tree();
    const auto root = navigator_->currentRoot();
    if (!tree || !holds(*tree, root)) return {};
    return tree->relativePath(root);
}

}  // namespace ferrowind
