// The sidebar's folders: the list rebuilt from the favourites and their sizes, the folder on screen, adding,
// dropping and removing favourites, the pointer's hover and the folder card, forgetting a folder's access.

#include <algorithm>
#include <filesystem>
#include <unordered_map>
#include <unordered_set>
#include <utility>

#include <QFile>
#include <QPointer>

#include "Ferrowind/Model/AppModel.hpp"
#include "Ferrowind/Platform/LaunchOptions.hpp"
#include "Ferrowind/Platform/LocalizedText.hpp"
#include "Ferrowind/Platform/UserDefaults.hpp"
#include "Ferrowind/Sidebar/FolderFavorites.hpp"
#include "Ferrowind/Sidebar/FolderSizes.hpp"
#include "Ferrowind/Model/ResultSession.hpp"
#include "SablemereCore/History/HistoryStore.hpp"
#include "SablemereCore/History/SharedDecodeReader.hpp"
#include "SablemereCore/History/SnapshotComparison.hpp"
#include "SablemereCore/Scan/FileURL.hpp"
#include "Ferrowind/Model/Navigator.hpp"
#include "Ferrowind/Sources/Disks.hpp"
#include "Ferrowind/Alerts/SpaceWatch.hpp"
#include "Ferrowind/Sources/FolderAccessStore.hpp"
#include "Ferrowind/Sources/ScanSource.hpp"
#include "SablemereCore/Platform/Text.hpp"
#include "SablemereCore/Platform/Logger.hpp"
#include "SablemereCore/Platform/MainExecutor.hpp"
#include "SablemereCore/Platform/Saturating.hpp"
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

/// A change of the favourites that did not reach the disk was taken back: the window says so.
void tellNotSaved(AppModel& model, const UserDefaults::Written& written) {
    if (written) return;
    model.setAlert(AppAlert::notSaved(localized("favorites"), model.preferences().file().string(),
                                      model.homeDirectory().fileSystemPath(), *written.failure));
}

}  // namespace

void AppModel::reloadFolderItems() {
    sablemere::assertMainThread("AppModel::reloadFolderItems");
    const std::string home = canonicalFolder(homeDirectory().fileSystemPath());
    auto screen = screenOf(*this);
#ifndef NDEBUG
    // Paths below the tree's root are taken as paths below its volume's root: the model roots every tree
    // at its volume and records which folders it read in the coverage. Test fixtures root trees anywhere.
    if (screen && screen->tree->path(sablemere::NodeID::root) != source_->disk().url.fileSystemPath()) {
        sablemere::log(sablemere::LogCategory::general, sablemere::LogLevel::debug,
                       "folder sizes: the tree on screen is not rooted at its volume");
    }
#endif
    auto listed = folderFavorites_->items(home);
    // The list itself changes at once; each folder keeps the figures it shows until the rebuild's come.
    std::vector<FolderItem> shown = listed;
    for (auto& item : shown) {
        const auto before = std::find_if(folderItems_.begin(), folderItems_.end(),
                                         [&](const FolderItem& old) { return old.path == item.path; });
        if (before != folderItems_.end()) {
            item.size = before->size;
            item.sizeStatus = before->sizeStatus;
            item.change = before->change;
            item.isUncertain = before->isUncertain;
            item.points = before->points;
            item.sizeDate = before->sizeDate;
        }
        item.diskNumber = disks_->number(item.path);
    }
    setFolderItems(std::move(shown));
    const auto itemsWritten = folderItemsGeneration_;

    // The disks are the GUI thread's: every place is resolved here, the worker only looks them up. Only a
    // history needs places, and finding one may add a disk to the list, which nothing else asked for.
    std::unordered_map<std::string, std::optional<sablemere::HistorySource>> places;
    for (const auto& item : history_ ? listed : std::vector<FolderItem>{}) {
        auto& place = places[item.path];
        const auto volume = disks_->volumeFor(item.path);
        if (!volume) continue;
        if (const auto relative = Disks::relativePath(item.path, *volume)) {
            place = sablemere::HistorySource{volume->historyKey(), *relative};
        }
    }
    // Decoding the stored snapshots takes seconds for a large disk: the sizes are rebuilt on a worker from
    // a frozen copy of the store and a copy of the caches, both handed back with the items.
    struct Rebuilt {
        std::vector<FolderItem> items;
        std::unique_ptr<FolderSizes> sizes;
    };
    folderSizesWork_.cancel();
    const auto generation = ++folderSizesGeneration_;
    std::shared_ptr<const sablemere::HistoryStore> frozen = history_ ? history_->readingCopy() : nullptr;
    auto known = spaceWatch_ ? spaceWatch_->knownStoredSnapshots()
                             : std::vector<sablemere::SharedDecodeReader::KnownFile>{};
    const QPointer<AppModel> self(this);
    folderSizesWork_ = BackgroundWork::run<std::shared_ptr<Rebuilt>>(
        WorkPriority::userInitiated, this,
        std::function<std::shared_ptr<Rebuilt>(std::stop_token)>(
            [sizes = std::make_shared<FolderSizes>(*folderSizes_), listed, screen, frozen = std::move(frozen),
             known = std::move(known), places = std::move(places),
             period = chosenPeriod_](std::stop_token stop) mutable -> std::shared_ptr<Rebuilt> {
                const auto resolver = [&places](const std::string& path) -> std::optional<sablemere::HistorySource> {
                    const auto found = places.find(path);
                    return found == places.end() ? std::nullopt : found->second;
                };
                std::optional<sablemere::SharedDecodeReader> reader;
                if (frozen) reader.emplace(frozen, std::move(known));
                auto made = std::make_shared<Rebuilt>();
                made->items = sizes->items(std::move(listed), screen ? &*screen : nullptr, frozen.get(), period,
                                           resolver, reader ? &*reader : nullptr, stop);
                made->sizes = std::make_unique<FolderSizes>(std::move(*sizes));
                return made;
            }),
        std::function<void(std::shared_ptr<Rebuilt>)>(
            [self, generation, itemsWritten, listed, screen, store = std::weak_ptr(history_),
             period = chosenPeriod_](std::shared_ptr<Rebuilt> made) {
                // The caches hold the decoded snapshots of every favourite's disk, hundreds of megabytes over a
                // long history: what this result leaves unused, and the caches it replaces, are let go of where
                // unmapping them keeps no frame waiting.
                struct LetGoElsewhere {
                    std::shared_ptr<Rebuilt>& made;
                    ~LetGoElsewhere() { BackgroundWork::release(std::move(made)); }
                } letGo{made};
                if (!self || self->folderSizesGeneration_ != generation) return;
                self->folderSizesWork_ = {};
                // What the rebuild read changed without a rebuild of its own: its figures are not this
                // list's.
                const auto now = screenOf(*self);
                const auto sameScreen = [](const std::optional<FolderSizes::Screen>& a,
                                           const std::optional<FolderSizes::Screen>& b) {
                    if (!a || !b) return a.has_value() == b.has_value();
                    return a->tree == b->tree && a->volume == b->volume && a->comparison == b->comparison &&
                           a->snapshot == b->snapshot;
                };
                if (self->history_ != store.lock() || self->chosenPeriod_ != period || !sameScreen(screen, now) ||
                    self->folderFavorites_->items(canonicalFolder(self->homeDirectory().fileSystemPath())) != listed) {
                    self->reloadFolderItems();
                    return;
                }
                // The card of the folder on screen reads its disk's snapshots, which the favourites may
                // not have needed: a load of them the model took meanwhile is kept.
                if (now) {
                    const sablemere::HistorySource whole{now->volume, ""};
                    if (!made->sizes->cachedSnapshots(whole, self->history_.get(), period)) {
                        made->sizes->adoptSnapshots(whole, *self->folderSizes_);
                    }
                }
                BackgroundWork::release(std::exchange(self->folderSizes_, std::move(made->sizes)));
                // The list was written since by someone else; it stays.
                if (self->folderItemsGeneration_ != itemsWritten) return;
                for (auto& item : made->items) item.diskNumber = self->disks_->number(item.path);
                self->setFolderItems(std::move(made->items));
            }));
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
    item.sizeStatus = tree.flags(node);
    const std::string relative = tree.relativePath(node);
    if (const auto change = screen->comparison->change(relative); !change.unknown) {
        item.change = change.bytes;
        item.isUncertain = change.isUncertain;
        const sablemere::HistorySource whole{screen->volume, ""};
        // Until the points between are known, the comparison alone tells the folder's size at both of its
        // ends: the card shows that change rather than claim there was only one scan.
        item.points = {FolderPoint{screen->comparison->from(),
                                   FolderPoint::rounded(sablemere::saturatingSubtract(*item.size, change.bytes))},
                       FolderPoint{screen->comparison->to(), FolderPoint::rounded(*item.size)}};
        if (const auto snapshots = folderSizes_->cachedSnapshots(whole, history_.get(), chosenPeriod_)) {
            if (!FolderSizes::pointsCompare(*screen->comparison, screen->snapshot.get(), *snapshots)) {
                // No snapshot between the ends: nothing to compare, and the end is all there is to chart.
                item.points =
                    FolderSizes::points(relative, *item.size, *screen->comparison, screen->snapshot.get(), *snapshots);
            } else if (auto known = shownPoints(relative, *item.size, screen->comparison, screen->snapshot, snapshots)) {
                item.points = std::move(*known);
            }
        } else {
            loadShownSnapshots(whole);
        }
    }
    item.diskNumber = disks_->number(source_->disk());
    return item;
}

std::optional<std::vector<FolderPoint>> AppModel::shownPoints(
    const std::string& relative, std::int64_t size, const std::shared_ptr<const sablemere::SnapshotComparison>& comparison,
    const std::shared_ptr<const sablemere::Snapshot>& latest,
    const std::shared_ptr<const std::vector<sablemere::Snapshot>>& snapshots) {
    // Held weakly: a card closed, or a result replaced, keeps none of them alive.
    if (shownPoints_ && shownPoints_->relative == relative && shownPoints_->size == size &&
        shownPoints_->comparison.lock() == comparison && shownPoints_->latest.lock() == latest &&
        shownPoints_->snapshots.lock() == snapshots) {
        return shownPoints_->points;
    }
    shownPointsWork_.cancel();
    const std::uint64_t generation = ++shownPointsGeneration_;
    shownPoints_ = ShownPoints{relative, size, comparison, latest, snapshots, std::nullopt, generation};
    const QPointer<AppModel> self(this);
    shownPointsWork_ = BackgroundWork::run<std::vector<FolderPoint>>(
        WorkPriority::userInitiated, this,
        std::function<std::vector<FolderPoint>()>([relative, size, comparison, latest, snapshots] {
            return FolderSizes::points(relative, size, *comparison, latest.get(), *snapshots);
        }),
        std::function<void(std::vector<FolderPoint>)>([self, generation](std::vector<FolderPoint> points) {
            if (!self || !self->shownPoints_ || self->shownPoints_->generation != generation) return;
            self->shownPointsWork_ = {};
            self->shownPoints_->points = std::move(points);
            emit self->shownFolderItemChanged();
        }));
    return std::nullopt;
}

void AppModel::loadShownSnapshots(const sablemere::HistorySource& source) {
    const auto same = [&](const ShownSnapshotsLoad& load) {
        return load.source == source && load.period == chosenPeriod_ && load.store.lock() == history_;
    };
    if (shownSnapshotsLoad_ && same(*shownSnapshotsLoad_)) return;
    shownSnapshotsWork_.cancel();
    shownSnapshotsLoad_ = ShownSnapshotsLoad{source, chosenPeriod_, history_};
    // Decoding a whole disk's snapshots takes seconds: a worker loads them from a frozen copy of the store
    // into a cache of its own, which the model takes if the store and period are still those it read.
    auto known = spaceWatch_ ? spaceWatch_->knownStoredSnapshots()
                             : std::vector<sablemere::SharedDecodeReader::KnownFile>{};
    const QPointer<AppModel> self(this);
    shownSnapshotsWork_ = BackgroundWork::run<std::shared_ptr<FolderSizes>>(
        WorkPriority::userInitiated, this,
        std::function<std::shared_ptr<FolderSizes>(std::stop_token)>(
            [frozen = history_->readingCopy(), known = std::move(known), source,
             period = chosenPeriod_](std::stop_token stop) mutable {
                const sablemere::SharedDecodeReader reader(frozen, std::move(known));
                auto loaded = std::make_shared<FolderSizes>();
                loaded->loadSnapshots(source, *frozen, period, reader, std::move(stop));
                return loaded;
            }),
        std::function<void(std::shared_ptr<FolderSizes>)>([self, source](std::shared_ptr<FolderSizes> loaded) {
            if (!self || !self->shownSnapshotsLoad_) return;
            const ShownSnapshotsLoad load = *self->shownSnapshotsLoad_;
            self->shownSnapshotsWork_ = {};
            self->shownSnapshotsLoad_.reset();
            if (load.store.lock() == self->history_ && load.period == self->chosenPeriod_) {
                self->folderSizes_->adoptSnapshots(source, *loaded);
            }
            // Taken or stale, the card asks again: what is still missing then is loaded anew.
            emit self->shownFolderItemChanged();
        }));
}

bool AppModel::isFavorite(const std::string& path) const {
    const auto paths = folderFavorites_->paths(homeDirectory().fileSystemPath());
    return std::find(paths.begin(), paths.end(), canonicalFolder(path)) != paths.end();
}

void AppModel::addFavorite(const std::string& path) {
    sablemere::assertMainThread("AppModel::addFavorite");
    tellNotSaved(*this, folderFavorites_->insert(canonicalFolder(path), std::nullopt, homeDirectory().fileSystemPath()));
    reloadFolderItems();
}

void AppModel::removeFavorite(const std::string& path) {
    sablemere::assertMainThread("AppModel::removeFavorite");
    const std::string folder = canonicalFolder(path);
    const auto written = folderFavorites_->remove(folder, homeDirectory().fileSystemPath());
    tellNotSaved(*this, written);
    if (written && hoveredFolder_ == folder) setHoveredFolder(std::nullopt);
    if (written && folderCard_ == folder) setFolderCard(std::nullopt);
    reloadFolderItems();
}

bool AppModel::dropFavorites(const std::vector<QUrl>& urls, std::optional<std::int64_t> index) {
    sablemere::assertMainThread("AppModel::dropFavorites");
    const std::string home = homeDirectory().fileSystemPath();
    auto next = index;
    bool taken = false;
    for (const auto& url : urls) {
        if (!url.isLocalFile()) continue;
        // The raw bytes of the name from the URL's percent-encoding (a QString would hold U+FFFD in place of
        // bytes that are not UTF-8), so that a folder whose name is not UTF-8 is found, and no other.
        const std::string raw = pathFromFileURI(url.toEncoded().toStdString()).value_or(std::string());
        std::error_code error;
        if (raw.empty() || !std::filesystem::is_directory(raw, error)) continue;
        const auto folderURL = sablemere::FileURL::directory(sablemere::storedForm(raw));
        const std::string folder = canonicalFolder(folderURL.fileSystemPath());
        const auto listed = folderFavorites_->paths(home);
        const auto found = std::find(listed.begin(), listed.end(), folder);
        const bool wasListed = found != listed.end();
        if (!wasListed) {
            disks_->folderStore().remember(folderURL, folder);
            disks_->reloadRemembered();
        }
        if (const auto written = folderFavorites_->insert(folder, next, home); !written) {
            // The rest would fail the same way; one alert says so.
            tellNotSaved(*this, written);
            break;
        }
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
    if (const auto failure = disks_->folderStore().forget(canonical)) return tellAccessNotForgotten(*failure);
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
