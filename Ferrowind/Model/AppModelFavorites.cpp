// The sidebar's operations on folder rows: the pointer's hover and the folder card, forgetting a folder's
// access, and what "Add to Favorites" would add.

#include <algorithm>

#include "Ferrowind/Model/AppModel.hpp"
#include "Ferrowind/Model/Navigator.hpp"
#include "Ferrowind/Sources/Disks.hpp"
#include "Ferrowind/Sources/FolderAccessStore.hpp"
#include "Ferrowind/Sources/ScanSource.hpp"
#include "SablemereCore/Platform/MainExecutor.hpp"
#include "SablemereCore/Scan/ScanTree.hpp"
#include "SablemereCore/Scan/ScopeResolver.hpp"

namespace ferrowind {

std::optional<std::string> AppModel::favoriteCandidatePath() const {
    sablemere::assertMainThread("AppModel::favoriteCandidatePath");
    const auto tree = this->tree();
    if (!tree) return std::nullopt;
    const auto isDirectory = [&](sablemere::NodeID node) {
        return node.rawValue >= 0 && node.rawValue < tree->nodeCount() &&
               tree->kind(node) == sablemere::NodeKind::directory;
    };
    if (const auto selected = commandSelection(); selected && isDirectory(*selected)) return tree->path(*selected);
    if (isDirectory(navigator_->currentRoot())) return tree->path(navigator_->currentRoot());
    return std::nullopt;
}

void AppModel::hoverFolder(const std::string& path, bool isHovering) {
    sablemere::assertMainThread("AppModel::hoverFolder");
    if (isHovering) {
        setHoveredFolder(path);
        return;
    }
    // A late leave of one row never clears the hover of another.
    if (hoveredFolder_ == path) setHoveredFolder(std::nullopt);
    if (folderCard_ == path) setFolderCard(std::nullopt);
}

void AppModel::toggleFolderCard(const std::string& id, bool isShown, bool isInDetail) {
    sablemere::assertMainThread("AppModel::toggleFolderCard");
    if (!isShown) {
        if (folderCard_ == id) setFolderCard(std::nullopt);
        return;
    }
    if (isInDetail && !isContentUncovered()) return;
    setFolderCard(id);
    isFolderCardInDetail = isInDetail;
}

void AppModel::forgetFolderAccess(const std::string& path) {
    sablemere::assertMainThread("AppModel::forgetFolderAccess");
    const std::string canonical = sablemere::ScopeResolver::canonicalPath(path);
    disks_->folderStore().forget(canonical);
    disks_->reloadRemembered();
    if (!source_ || source_->coverage().isComplete()) return;
    const auto volume = disks_->volumeFor(canonical);
    if (!volume || volume->url.fileSystemPath() != source_->disk().url.fileSystemPath()) return;
    const auto relative = Disks::relativePath(canonical, source_->disk());
    const auto& roots = source_->coverage().roots;
    // The result was read through the access just forgotten.
    if (relative && std::find(roots.begin(), roots.end(), *relative) != roots.end()) closeResult();
}

}  // namespace ferrowind
