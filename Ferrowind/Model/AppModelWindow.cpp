/*
 * Answers the window's questions about layout, map colours and the current folder, and carries out
 * its commands to open, go up and follow clicks on the map. Movement goes through the navigator,
 * and an open folder search is closed before another folder is opened. What a command needs to
 * know of the search or selection is therefore read before that close. A click on the map ends in
 * one of three ways: a group of small objects is set, a directory is opened, or a node is
 * selected, with the change selection kept in step while changes are shown.
 */
#include "Ferrowind/Model/AppModel.hpp"

#include <algorithm>

#include "Ferrowind/Model/Navigator.hpp"
#include "Ferrowind/Sources/ScanSource.hpp"
#include "Ferrowind/Sources/VolumeEntry.hpp"
#include "SablemereCore/History/SnapshotComparison.hpp"
#include "SablemereCore/Platform/MainExecutor.hpp"
#include "SablemereCore/Scan/ScanTree.hpp"

namespace ferrowind {

namespace {

// An id counts only from 0 up to, but not including, the tree's node count, so an empty tree
// accepts none.
bool lies(sablemere::NodeID node, const sablemere::ScanTree& tree) {
    return node.rawValue >= 0 && node.rawValue < tree.nodeCount();
}

}  // namespace

bool AppModel::isContentUncovered() const {
    sablemere::assertMainThread("AppModel::isContentUncovered");
    if (!source_ || isCompactLayout()) return true;
    using Side = PanelLayout::Side;
    // A visible panel that does not fit pinned counts as covering the content, and one such panel
    // is enough: a sidebar that fits beside an inspector that does not gives false. Without a
    // source, or in the compact layout, the panels are not asked.
    if (panels_->isVisible(Side::sidebar) && !panels_->fitsPinned(Side::sidebar)) return false;
    if (!panels_->isVisible(Side::inspector)) return true;
    return panels_->fitsPinned(Side::inspector);
}

void AppModel::toggleCompactLayout() {
    sablemere::assertMainThread("AppModel::toggleCompactLayout");
    if (!source_) return;
    prefersCompactLayout_ = !prefersCompactLayout_;
    emit prefersCompactLayoutChanged();
}

MapPaint AppModel::mapPaint(std::shared_ptr<const sablemere::ScanTree> tree, bool isDark) const {
    sablemere::assertMainThread("AppModel::mapPaint");
    // Changes are always painted by content type. colorMode_ itself stays as it is, so the chosen
    // mode applies again once the changes are hidden.
    const auto mode = showsChanges_ ? sablemere::ColorMode::contentType : colorMode_;
    return MapPaint{std::move(tree), mode, content_, colorMap_, isDark};
}

std::vector<std::string> AppModel::currentFolderComponents() const {
    sablemere::assertMainThread("AppModel::currentFolderComponents");
    std::vector<std::string> components;
    const auto shown = navigator_->tree();
    if (!shown) return components;
    auto node = navigator_->currentRoot();
    if (!lies(node, *shown)) return components;
    // Names are gathered from the current folder upwards and turned round at the end: for b inside
    // a below the root, "b", "a" becomes "a", "b". The root's own name is left out, so at the root
    // the list is empty, as it is without a tree.
    while (node != sablemere::NodeID::root) {
        components.emplace_back(shown->name(node));
        const auto parent = shown->parent(node);
        if (!parent) break;
        node = *parent;
    }
    std::reverse(components.begin(), components.end());
    return components;
}

bool AppModel::canGoBack() const {
    sablemere::assertMainThread("AppModel::canGoBack");
    if (navigator_->tree() && !navigator_->backStack().empty()) return true;
    // An open folder search is itself something to go back from, even when the back stack is
    // empty.
    return tree() != nullptr && folderSearch_ != nullptr;
}

void AppModel::openSelectedFolder() {
    sablemere::assertMainThread("AppModel::openSelectedFolder");
    const auto selection = commandSelection();
    // Only a plain directory passes; a package is opened by showPackageContents instead. On any
    // other selection an open search stays open.
    if (!tree() || !selection || commandSelectionKind() != sablemere::NodeKind::directory) return;
    closeFolderSearch();
    navigator_->open(*selection);
}

void AppModel::showPackageContents() {
    sablemere::assertMainThread("AppModel::showPackageContents");
    const auto selection = commandSelection();
    if (!tree() || !selection || commandSelectionKind() != sablemere::NodeKind::package) return;
    closeFolderSearch();
    navigator_->open(*selection);
}

void AppModel::goUp() {
    sablemere::assertMainThread("AppModel::goUp");
    const auto shown = tree();
    if (!shown) return;
    const auto inspected = inspectedNode();
    if (!lies(inspected, *shown)) return;
    const auto parent = shown->parent(inspected);
    if (!parent) return;
    // Taken before the search is closed, because the choice below depends on whether one was open.
    // From a search the inspected node's parent is opened directly; otherwise the navigator takes
    // the step up itself.
    const bool searching = folderSearch_ != nullptr;
    closeFolderSearch();
    if (searching) navigator_->open(*parent);
    else navigator_->goUp();
}

void AppModel::openMapTarget(const sablemere::SunburstSector::Content& target) {
    sablemere::assertMainThread("AppModel::openMapTarget");
    const auto shown = tree();
    if (!shown) return;
    if (const auto* group = std::get_if<sablemere::SunburstSector::SmallObjects>(&target)) {
        if (!lies(group->parent, *shown)) return;
        // The group is described by its parent and a range, not by a node of its own. The fresh
        // UUID makes two clicks on the same group give different values.
        setSmallObjects(SmallObjectsGroup{QUuid::createUuid(), group->parent, group->range.lowerBound,
                                          group->range.upperBound});
        return;
    }
    const auto* node = std::get_if<sablemere::NodeID>(&target);
    if (node == nullptr || !lies(*node, *shown)) return;
    const auto kind = shown->kind(*node);
    // During a search, a click on anything but a directory first opens the folder that holds it,
    // so that the selection made below falls in that folder. The inspected node stands in for a
    // missing parent, and is checked like any other id before it is opened.
    if (folderSearch_ && kind != sablemere::NodeKind::directory) {
        const auto holder = shown->parent(*node).value_or(inspectedNode());
        closeFolderSearch();
        if (lies(holder, *shown) && sablemere::isFolderLike(shown->kind(holder))) navigator_->open(holder);
    }
    if (kind == sablemere::NodeKind::directory) {
        closeFolderSearch();
        navigator_->open(*node);
        return;
    }
    navigator_->setSelection(*node);
    if (!showsChanges_) return;
    // Stays empty when no change has the node's path, which then clears the earlier change
    // selection.
    std::set<std::string> selected;
    const std::string path = shown->relativePath(*node);
    if (historyChanges_ && historyChanges_->comparison) {
        for (const auto& change : historyChanges_->comparison->changes()) {
            if (change.relativePath == path) {
                selected.insert(path);
                break;
            }
        }
    }
    setChangeSelection(std::move(selected));
}

}  // namespace ferrowind
