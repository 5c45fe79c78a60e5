// The ways into the model: a chosen folder, a volume, folders handed over, a favourite, a rescan; and the
// open step that keeps to one location at a time.
#include "Ferrowind/Model/AppModel.hpp"

#include <sys/stat.h>

#include <QPointer>

#include "Ferrowind/Model/Navigator.hpp"
#include "Ferrowind/Model/ResultSession.hpp"
#include "Ferrowind/Model/ScanRun.hpp"
#include "Ferrowind/Platform/AccessScope.hpp"
#include "Ferrowind/Platform/LocalizedText.hpp"
#include "Ferrowind/Sources/DiskAccess.hpp"
#include "Ferrowind/Sources/Disks.hpp"
#include "Ferrowind/Sources/ScanSource.hpp"
#include "SablemereCore/History/HistoryStore.hpp"
#include "SablemereCore/Platform/MainExecutor.hpp"
#include "SablemereCore/Platform/Text.hpp"
#include "SablemereCore/Scan/ScanPreview.hpp"
#include "SablemereCore/Scan/ScanTree.hpp"
#include "SablemereCore/Scan/ScopeResolver.hpp"

namespace ferrowind {
namespace {

using sablemere::FileURL;
using sablemere::ScopeResolver;

bool isDirectoryOnDisk(const std::string& path) {
    struct stat status {};
    return ::stat(sablemere::diskBytes(path).c_str(), &status) == 0 && S_ISDIR(status.st_mode);
}

/// The path with links resolved, else as given. A scan reads real paths, so every path that becomes a
/// coverage root, a remembered folder or a folder to show is taken in this form: a link would otherwise
/// name a place the scan never reaches, or one on another volume.
std::string realOrGivenPath(const FileURL& url) { return url.realPath().value_or(url.fileSystemPath()); }

std::optional<sablemere::NodeID> folderNode(const sablemere::ScanTree* tree, std::string_view path) {
    if (tree == nullptr) return std::nullopt;
    const auto node = tree->node(path);
    if (!node || !sablemere::isFolderLike(tree->kind(*node))) return std::nullopt;
    return node;
}

bool sameLocation(const ScanSource& a, const ScanSource& b) {
    return a.disk().url.fileSystemPath() == b.disk().url.fileSystemPath() && a.coverage() == b.coverage();
}

void stopStartedAccess(const DiskAccess& access, AccessScope& scope) {
    for (const auto& entry : access.access) {
        if (entry.isStarted) scope.stop(entry.url.fileSystemPath());
    }
}

}  // namespace

void AppModel::runOpenPanelThenOpen(const OpenPanelRequest& request) {
    if (!runOpenPanel) return;
    const QPointer<AppModel> self(this);
    // The panel answers later; by then the model may be gone, and then the answer opens nothing.
    runOpenPanel(request, [self](std::optional<FileURL> chosen) {
        if (self && chosen) self->openChosenURL(*chosen);
    });
}

void AppModel::chooseFolderToScan() {
    sablemere::assertMainThread("AppModel::chooseFolderToScan");
    runOpenPanelThenOpen(OpenPanelRequest{std::nullopt, localized("Choose a folder or volume to scan."), false});
}

void AppModel::openChosenURL(const FileURL& url) {
    sablemere::assertMainThread("AppModel::openChosenURL");
    const std::string place = displayName(url.fileSystemPath(), environment_.sources);
    const auto scope = ScopeResolver::resolve(url, environment_.sources.mountLookup());
    if (!scope) {
        setAlert(AppAlert::scopeError(scope.error(), place));
        return;
    }
    const std::string canonical = ScopeResolver::canonicalPath(realOrGivenPath(url));
    const auto volume = disks_->volumeFor(canonical);
    if (!volume) {
        setAlert(AppAlert::scopeError(sablemere::ScopeError::unreachable(), place));
        return;
    }
    const FileURL granted = FileURL::directory(canonical);
    DiskAccess access = disks_->access(*volume, ScanSource::Access{granted, false, ScanSource::Origin::openPanel}, true);
    const auto relative = Disks::relativePath(canonical, *volume);
    std::optional<std::string> folder;
    if (relative && !relative->empty()) folder = canonical;
    openDisk(std::move(access), std::move(folder), false);
}

void AppModel::open(const std::vector<FileURL>& urls, bool compact) {
    sablemere::assertMainThread("AppModel::open");
    if (urls.empty()) return;
    AccessScope& scope = *environment_.sources.accessScope;
    // The system starts access to what it hands over; here the hand-over is the system, so the access is
    // started as it arrives and each URL has its one stop below.
    for (std::size_t i = 1; i < urls.size(); ++i) {
        const std::string path = urls[i].fileSystemPath();
        if (scope.start(path)) scope.stop(path);
    }
    const FileURL& first = urls.front();
    const std::string givenPath = first.fileSystemPath();
    const bool started = scope.start(givenPath);
    const auto stopFirst = [&] {
        if (started) scope.stop(givenPath);
    };
    const std::string place = displayName(givenPath, environment_.sources);
    if (urls.size() > 1) {
        setAlert(AppAlert::make(localized("Only \u201C%1\u201D opened", {place}),
                                localized("Ferrowind scans one location at a time; the other locations you handed "
                                          "over weren't opened.")));
    }
    const std::string canonical = ScopeResolver::canonicalPath(realOrGivenPath(first));
    // While an opening reads its saved snapshot, the result on screen is about to be replaced: a folder in it
    // is opened as a place of its own, which supersedes that opening, instead of being shown for a moment.
    if (!isScanUnderWay() && session_) {
        if (const auto node = folderNode(session_->state().tree.get(), canonical)) {
            stopFirst();
            setPrefersCompactLayout(compact);
            setShowsDiskList(false);
            closeFolderSearch();
            navigator_->open(*node);
            return;
        }
    }
    const auto resolved = ScopeResolver::resolve(first, environment_.sources.mountLookup());
    if (!resolved) {
        stopFirst();
        setAlert(AppAlert::scopeError(resolved.error(), place));
        return;
    }
    const auto volume = disks_->volumeFor(canonical);
    if (!volume) {
        stopFirst();
        setAlert(AppAlert::scopeError(sablemere::ScopeError::unreachable(), place));
        return;
    }
    // The started URL is the one given: its stop must name the same path as its start.
    ScanSource::Access granted{FileURL::directory(givenPath), started, ScanSource::Origin::handOver};
    if (canonical != givenPath) {
        // Reached through a link: the grant names the real folder, and the link's access ends here.
        stopFirst();
        granted = ScanSource::Access{FileURL::directory(canonical), false, ScanSource::Origin::handOver};
    }
    DiskAccess access = disks_->access(*volume, granted, false);
    const auto relative = Disks::relativePath(canonical, *volume);
    std::optional<std::string> folder;
    if (relative && !relative->empty()) folder = canonical;
    openDisk(std::move(access), std::move(folder), compact);
}

void AppModel::openVolume(const VolumeEntry& volume) {
    sablemere::assertMainThread("AppModel::openVolume");
    if (volume.unsupportedReason) {
        setAlert(AppAlert::make(localized("\u201C%1\u201D can't be scanned", {volume.name}), *volume.unsupportedReason));
        return;
    }
    DiskAccess access = disks_->access(volume, std::nullopt, true);
    if (access.coverage.roots.empty()) {
        explainAccess(access.volume);
        return;
    }
    openDisk(std::move(access), std::nullopt, false);
}

void AppModel::showVolume(const VolumeEntry& volume) {
    sablemere::assertMainThread("AppModel::showVolume");
    if (!isSourceVolume(volume)) {
        openVolume(volume);
        return;
    }
    setShowsDiskList(false);
    if (!tree()) return;
    if (navigator_->currentRoot() != sablemere::NodeID::root || folderSearch_) {
        closeFolderSearch();
        navigator_->open(sablemere::NodeID::root);
    }
}

bool AppModel::isSourceVolume(const VolumeEntry& volume) const {
    return source_ && source_->disk().url.fileSystemPath() == volume.url.fileSystemPath();
}

bool AppModel::openFolderIfReadable(const std::string& path, bool onlyThisFolder) {
    sablemere::assertMainThread("AppModel::openFolderIfReadable");
    if (!isDirectoryOnDisk(path)) return false;
    const FileURL url = FileURL::directory(path);
    // The volume and every relative path come from the real folder: a link on one volume may lead to a
    // folder on another, and a coverage root must never be a link.
    const std::string canonical = ScopeResolver::canonicalPath(realOrGivenPath(url));
    const auto volume = disks_->volumeFor(canonical);
    if (!volume) return false;
    DiskAccess access = disks_->access(*volume, std::nullopt, true);
    const auto relative = Disks::relativePath(canonical, *volume);
    if (relative && access.coverage.covers(*relative)) {
        if (onlyThisFolder) access.coverage = sablemere::ScanCoverage{sablemere::ScanCoverage::sortedUniqueRoots(std::vector{*relative})};
        std::optional<std::string> folder;
        // The given path names the folder unless it is a link; the tree holds the real one.
        folder = canonical == ScopeResolver::canonicalPath(url.fileSystemPath()) ? path : canonical;
        openDisk(std::move(access), std::move(folder), false);
        return true;
    }
    stopStartedAccess(access, *environment_.sources.accessScope);
    return false;
}

void AppModel::openFolderItem(const FolderItem& item) {
    sablemere::assertMainThread("AppModel::openFolderItem");
    // The tree on screen while an opening reads its saved snapshot is the one that opening replaces.
    const auto onScreen = storedReading_ ? nullptr : tree();
    if (const auto node = folderNode(onScreen.get(), item.path)) {
        closeFolderSearch();
        navigator_->open(*node);
        return;
    }
    if (scan_ && source_) {
        const auto volume = disks_->volumeFor(item.path);
        if (volume && volume->url.fileSystemPath() == source_->disk().url.fileSystemPath()) {
            const auto relative = Disks::relativePath(item.path, source_->disk());
            if (relative && source_->coverageLookup().covers(*relative)) {
                setShowsDiskList(false);
                setPendingFolder(item.path);
                return;
            }
        }
    }
    if (openFolderIfReadable(item.path, false)) return;
    if (item.isHome) {
        requestHomeFolderAccess();
        return;
    }
    runOpenPanelThenOpen(OpenPanelRequest{FileURL::directory(item.path),
                                          localized("Click Scan to let Ferrowind read \u201C%1\u201D.", {item.name}),
                                          true});
}

void AppModel::rescan() {
    sablemere::assertMainThread("AppModel::rescan");
    // While an opening reads its saved snapshot, the source on screen is about to be replaced: a rescan of
    // it now would refuse that opening once its read ends.
    if (!source_ || isScanUnderWay()) return;
    runAfterPrivacyCheck(PendingScan::rescan(), source_);
}

void AppModel::openDisk(DiskAccess access, std::optional<std::string> folder, bool compact) {
    sablemere::assertMainThread("AppModel::openDisk");
    AccessScope& scope = *environment_.sources.accessScope;
    if (access.coverage.roots.empty()) {
        // Nothing here may be read: a grant that arrived started (one for another volume) ends now.
        stopStartedAccess(access, scope);
        explainAccess(access.volume);
        return;
    }
    auto resolved = sablemere::ScopeResolver::resolve(access.volume.url, environment_.sources.mountLookup());
    if (!resolved) {
        stopStartedAccess(access, scope);
        setAlert(AppAlert::scopeError(resolved.error(), access.volume.name));
        return;
    }
    sablemere::ScanScope sourceScope = *resolved;
    if (sourceScope.kind == sablemere::SourceKind::macData && !access.coverage.isComplete()) {
        sourceScope = sablemere::ScanScope{sourceScope.selectedURL, FileURL::directory("/"), sablemere::SourceKind::macData,
                                           sourceScope.mount};
    }
    auto source = ScanSource::make(access.volume, std::move(sourceScope), access.coverage, access.rememberedVolumeUUID,
                                   access.rememberedRoots, access.access, environment_.sources);
    openSource(std::move(source), std::move(folder), compact);
}

void AppModel::openSource(std::shared_ptr<ScanSource> source, std::optional<std::string> folder, bool compact) {
    sablemere::assertMainThread("AppModel::openSource");
    // A newer opening supersedes one whose saved snapshot is still being read.
    dropStoredRead();
    if (pendingScan_) {
        if (const auto* opening = std::get_if<Opening>(&pendingScan_->scan)) opening->source->stopAccessing();
        setPendingScan(std::nullopt);
    }
    if (refuseWhileScanning(*source, folder, compact)) return;
    const auto entry = history_ ? history_->currentEntry(sablemere::HistorySource{source->disk().historyKey(), ""})
                                : std::nullopt;
    if (!entry) {
        // Nothing saved to read: the opening goes on at once.
        storedRead_ = StoredReadResult{history_, source, std::nullopt, std::nullopt};
        openSourceRead(std::move(source), std::move(folder), compact);
        return;
    }
    // Reading and decoding the saved snapshot, and rebuilding its tree, take long for a large disk: they run
    // on a worker from a frozen copy of the store, and the opening goes on when they are done.
    std::shared_ptr<const sablemere::HistoryStore> frozen = history_->readingCopy();
    const QPointer<AppModel> self(this);
    StoredReading pending{source, {}, now(), {}};
    pending.work = BackgroundWork::run<std::optional<StoredRead>>(
        WorkPriority::userInitiated, this,
        std::function<std::optional<StoredRead>()>([frozen, whole = sablemere::HistorySource{source->disk().historyKey(), ""},
                                                    scanRoot = source->scope().scanRoot,
                                                    calendar = environment_.calendar, period = effectivePeriod()] {
            return readStored(*frozen, whole, scanRoot, calendar, true, period);
        }),
        std::function<void(std::optional<StoredRead>)>(
            [self, source, folder = std::move(folder), compact, store = std::weak_ptr(history_),
             entryID = entry->id](std::optional<StoredRead> read) mutable {
                if (!self || !self->storedReading_ || self->storedReading_->source != source) return;
                const std::vector<std::function<void()>> after = std::move(self->storedReading_->after);
                self->storedReading_.reset();
                self->storedRead_ = StoredReadResult{std::move(store), source, entryID, std::move(read)};
                // The read ends and the opening goes on in this one call: whoever waits for the scan under
                // way never sees a moment in which neither the read nor the scan it leads to is there.
                self->openSourceRead(std::move(source), std::move(folder), compact);
                for (const auto& step : after) {
                    if (!self) return;
                    step();
                }
                if (self) emit self->storedReadingChanged();
            }));
    storedReading_ = std::move(pending);
    emit storedReadingChanged();
}

bool AppModel::afterStoredRead(std::function<void()> step) {
    sablemere::assertMainThread("AppModel::afterStoredRead");
    if (!storedReading_) return false;
    storedReading_->after.push_back(std::move(step));
    return true;
}

bool AppModel::refuseWhileScanning(ScanSource& source, const std::optional<std::string>& folder, bool compact) {
    if (!(scan_ && source_)) return false;
    source.stopAccessing();
    if (sameLocation(source, *source_)) {
        setShowsDiskList(false);
        setPrefersCompactLayout(compact);
        setPendingFolder(folder);
        showPendingFolder();
        return true;
    }
    const std::string name = folder ? displayName(*folder, environment_.sources) : source.displayName();
    setAlert(AppAlert::make(
        localized("Can't open \u201C%1\u201D while \u201C%2\u201D is scanning", {name, source_->displayName()}),
        localized("Ferrowind scans one location at a time. Stop that scan to open \u201C%1\u201D.", {name})));
    return true;
}

void AppModel::openSourceRead(std::shared_ptr<ScanSource> source, std::optional<std::string> folder, bool compact) {
    // A scan may have started while the snapshot was read.
    if (refuseWhileScanning(*source, folder, compact)) {
        storedRead_.reset();
        return;
    }
    std::optional<StoredSnapshot> stored;
    if (const auto kept = keptStoredRead(*source)) {
        if (*kept) stored = decideStored(**kept, *source);
    } else {
        // The store changed while the snapshot was read: decided afresh.
        stored = storedSnapshot(*source);
    }
    if (stored && stored->stands) {
        // Nothing will be read, so there is nothing to confirm.
        begin(std::move(source), std::move(folder), compact);
        return;
    }
    auto shared = source;
    runAfterPrivacyCheck(PendingScan::opening(Opening{std::move(source), std::move(folder), compact}), std::move(shared));
}

void AppModel::begin(std::shared_ptr<ScanSource> source, std::optional<std::string> folder, bool compact) {
    sablemere::assertMainThread("AppModel::begin");
    closeResult();
    setSource(std::move(source));
    setPrefersCompactLayout(compact);
    setPendingFolder(std::move(folder));
    reloadFolderItems();
    if (!showStoredSnapshot()) startScan();
    showPendingFolder();
    // A saved result that stands is all there will be: a folder it lacks is not waited for.
    if (!scan_) setPendingFolder(std::nullopt);
}

void AppModel::showPendingFolder() {
    sablemere::assertMainThread("AppModel::showPendingFolder");
    if (!pendingFolder_) return;
    const auto onScreen = tree();
    const auto node = folderNode(onScreen.get(), *pendingFolder_);
    if (!node) return;
    setPendingFolder(std::nullopt);
    if (*node == navigator_->currentRoot()) return;
    closeFolderSearch();
    navigator_->open(*node);
}

bool AppModel::canOpenDuringScan(const std::string& path) {
    sablemere::assertMainThread("AppModel::canOpenDuringScan");
    if (!scan_ || !source_) return true;
    const auto onScreen = tree();
    if (folderNode(onScreen.get(), path)) return true;
    const auto volume = disks_->volumeContaining(path);
    if (!volume || volume->url.fileSystemPath() != source_->disk().url.fileSystemPath()) return false;
    const auto relative = Disks::relativePath(path, source_->disk());
    return relative && source_->coverageLookup().covers(*relative);
}

std::optional<std::string> AppModel::stopScanTitle(const std::string& placeName) const {
    sablemere::assertMainThread("AppModel::stopScanTitle");
    if (!scan_ || !source_) return std::nullopt;
    return localized("Stop the scan of \u201C%1\u201D to open \u201C%2\u201D.", {source_->displayName(), placeName});
}

std::vector<std::string> AppModel::coverageNames(const std::vector<std::string>& roots, const VolumeEntry& volume) const {
    sablemere::assertMainThread("AppModel::coverageNames");
    const std::string home = ScopeResolver::canonicalPath(homeDirectory().fileSystemPath());
    std::optional<std::string> homeRoot;
    const auto homeVolume = disks_->volumeContaining(home);
    if (homeVolume && homeVolume->url.fileSystemPath() == volume.url.fileSystemPath()) {
        homeRoot = Disks::relativePath(home, volume);
    }
    std::vector<std::string> names;
    names.reserve(roots.size());
    for (const std::string& root : roots) {
        if (homeRoot && root == *homeRoot) {
            names.push_back(localized("Home"));
            continue;
        }
        const auto slash = root.rfind('/');
        std::string last = slash == std::string::npos ? root : root.substr(slash + 1);
        names.push_back(last.empty() ? root : std::move(last));
    }
    return names;
}

std::vector<std::string> AppModel::partialCoverageNames() const {
    sablemere::assertMainThread("AppModel::partialCoverageNames");
    const auto onScreen = tree();
    if (!source_ || !onScreen || onScreen->coverage().isComplete()) return {};
    return coverageNames(onScreen->coverage().roots, source_->disk());
}

}  // namespace ferrowind
