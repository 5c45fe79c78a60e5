// The sidebar's folders: the list rebuilt from the favourites and their sizes, the folder on screen, adding,
// dropping and removing favourites, the pointer's hover and the folder card, forgetting a folder's access.

#include <algorithm>
#include <filesystem>
#include <unordered_set>

#include <QFile>

#include "Ferrowind/Model/AppModel.hpp"
#include "Ferrowind/Model/FolderFavorites.hpp"
#include "Ferrowind/Model/FolderSizes.hpp"
#include "Ferrowind/Model/ResultSession.hpp"
#include "SablemereCore/History/HistoryStore.hpp"
#include "SablemereCore/History/SnapshotComparison.hpp"
#include "SablemereCore/Scan/FileURL.hpp"
#include "Ferrowind/Model/Navigator.hpp"
#include "Ferrowind/Sources/Disks.hpp"
#include "Ferrowind/Sources/FolderAccessStore.hpp"
#include "Ferrowind/Sources/ScanSource.hpp"
#include "SablemereCore/Platform/Logger.hpp"
#include "SablemereCore/Platform/MainExecutor.hpp"
#include "SablemereCore/Scan/ScanTree.hpp"
#include "SablemereCore/Scan/ScopeResolver.hpp"

namespace ferrowind {
namespace {

std::string canonicalFolder(std::string_view path) {
    return sablemere::ScopeResolver::canonicalPath(sablemere::withoutTrailingSlashes(path));
}

/// The open result as the folder sizes see it; none without a source or a result.
std::optional<FolderSizes::Screen> screenOf(const AppModel& model) {
    const auto* state = model.resultState();
    if (!model.source() || !state || !state->tree) return std::nullopt;
    FolderSizes::Screen screen;
    screen.tree = state->tree;
    screen.volume = model.source()->disk().historyKey();
    if (model.historyChanges()) screen.comparison = model.historyChanges()->comparison;
    if (model.session()) screen.snapshot = model.session()->snapshot();
    return screen;
}

}  // namespace

void AppModel::reloadFolderItems() {
    sablemere::assertMainThread("AppModel::reloadFolderItems");
    const std::string home = canonicalFolder(homeDirectory().fileSystemPath());
    const auto screen = screenOf(*this);
#ifndef NDEBUG
    // Paths below the tree's root are taken as paths below its volume's root: the model roots every tree
    // at its volume and records which folders it read in the coverage. Test fixtures root trees anywhere.
    if (screen && screen->tree->path(sablemere::NodeID::root) != source_->disk().url.fileSystemPath()) {
        sablemere::log(sablemere::LogCategory::general, sablemere::LogLevel::debug,
                       "folder sizes: the tree on screen is not rooted at its volume");
    }
#endif
    const auto resolver = [this](const std::string& path) -> std::optional<sablemere::HistorySource> {
        const auto volume = disks_->volumeFor(path);
        if (!volume) return std::nullopt;
        const auto relative = Disks::relativePath(path, *volume);
        if (!relative) return std::nullopt;
        return sablemere::HistorySource{volume->historyKey(), *relative};
    };
    auto items = folderSizes_->items(folderFavorites_->items(home), screen ? &*screen : nullptr, history_.get(),
                                     chosenPeriod_, resolver);
    for (auto& item : items) item.diskNumber = disks_->number(item.path);
    setFolderItems(std::move(items));
}

std::optional<FolderItem> AppModel::shownFolderItem() {
    sablemere::assertMainThread("AppModel::shownFolderItem");
    const auto screen = screenOf(*this);
    if (!screen || !screen->comparison) return std::nullopt;
    const auto& tree = *screen->tree;
    const auto node = navigator_->currentRoot();
    if (node.rawValue < 0 || node.rawValue >= tree.nodeCount()) return std::nullopt;
    FolderItem item;
    item.path = tree.path(node);
    item.name = node == sablemere::NodeID::root ? source_->displayName() : std::string(tree.name(node));
    item.reason = FolderItem::Reason::shown;
    item.symbol = "folder";
    item.size = tree.allocated(node);
    const std::string relative = tree.relativePath(node);
    if (const auto change = screen->comparison->change(relative); !change.unknown) {
        item.change = change.bytes;
        item.isUncertain = change.isUncertain;
        const auto snapshots =
            folderSizes_->snapshots(sablemere::HistorySource{screen->volume, ""}, history_.get(), chosenPeriod_);
        item.points = FolderSizes::points(relative, *item.size, *screen->comparison, screen->snapshot.get(), *snapshots);
    }
    item.diskNumber = disks_->number(source_->disk());
    return item;
}

bool AppModel::isFavorite(const std::string& path) const {
    const auto paths = folderFavorites_->paths(homeDirectory().fileSystemPath());
    return std::find(paths.begin(), paths.end(), canonicalFolder(path)) != paths.end();
}

void AppModel::addFavorite(const std::string& path) {
    sablemere::assertMainThread("AppModel::addFavorite");
    folderFavorites_->insert(canonicalFolder(path), std::nullopt, homeDirectory().fileSystemPath());
    reloadFolderItems();
}

void AppModel::removeFavorite(const std::string& path) {
    sablemere::assertMainThread("AppModel::removeFavorite");
    const std::string folder = canonicalFolder(path);
    folderFavorites_->remove(folder, homeDirectory().fileSystemPath());
    if (hoveredFolder_ == folder) setHoveredFolder(std::nullopt);
    if (folderCard_ == folder) setFolderCard(std::nullopt);
    reloadFolderItems();
}

bool AppModel::dropFavorites(const std::vector<QUrl>& urls, std::optional<std::int64_t> index) {
    sablemere::assertMainThread("AppModel::dropFavorites");
    const std::string home = homeDirectory().fileSystemPath();
    auto next = index;
    bool taken = false;
    for (const auto& url : urls) {
        if (!url.isLocalFile()) continue;
        // The raw bytes of the name, so that a folder whose name is not UTF-8 is still found.
        const std::string raw = QFile::encodeName(url.toLocalFile()).toStdString();
        std::error_code error;
        if (raw.empty() || !std::filesystem::is_directory(raw, error)) continue;
        const auto folderURL = sablemere::FileURL::directory(raw);
        const std::string folder = canonicalFolder(folderURL.fileSystemPath());
        const auto listed = folderFavorites_->paths(home);
        const auto found = std::find(listed.begin(), listed.end(), folder);
        const bool wasListed = found != listed.end();
        if (!wasListed) {
            disks_->folderStore().remember(folderURL, folder);
            disks_->reloadRemembered();
        }
        folderFavorites_->insert(folder, next, home);
        // Several dropped folders keep their dropped order.
        if (next && (!wasListed || *next <= found - listed.begin())) *next += 1;
        taken = true;
    }
    setFavoriteDropIndex(std::nullopt);
    reloadFolderItems();
    return taken;
}

std::optional<std::string> AppModel::openFavoritePath() const {
    const auto tree = this->tree();
    if (!tree || !source_) return std::nullopt;
    std::unordered_set<std::string> listed;
    for (const auto& item : folderItems_) listed.insert(canonicalFolder(item.path));
    const auto current = navigator_->currentRoot();
    if (current.rawValue >= 0 && current.rawValue < tree->nodeCount()) {
        if (auto path = canonicalFolder(tree->path(current)); listed.contains(path)) return path;
    }
    if (auto path = canonicalFolder(tree->path(sablemere::NodeID::root)); listed.contains(path)) return path;
    return std::nullopt;
}

bool AppModel::offerAgentFolders(const sablemere::ScanTree& tree, const VolumeEntry& disk) {
    return folderFavorites_->offerAgentFolders(tree, disk, canonicalFolder(homeDirectory().fileSystemPath()));
}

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
