// What keeps the model current without being asked: the mount table, the keys of an open folder search,
// the clock and the calendar day; and the layout state the views read: whether a side panel lies over the
// content, and the compact layout.

#include <QMetaObject>
#include <QPointer>
#include <QTimer>

#include "Ferrowind/Model/AppModel.hpp"
#include "Ferrowind/Shell/PanelLayout.hpp"
#include "Ferrowind/Model/ResultSession.hpp"
#include "Ferrowind/Platform/DeviceTable.hpp"
#include "Ferrowind/Platform/MountChange.hpp"
#include "Ferrowind/Platform/MountWatcher.hpp"
#include "Ferrowind/Sources/Disks.hpp"
#include "Ferrowind/Sources/ScanSource.hpp"
#include "SablemereCore/Platform/MainExecutor.hpp"
#include "SablemereCore/Platform/MountTable.hpp"

namespace ferrowind {
namespace {

std::vector<sablemere::MountEntry> mountEntries(const SourcesEnvironment& sources) {
    return sources.mounts ? sources.mounts->entries() : std::vector<sablemere::MountEntry>{};
}

bool lists(const Disks& disks, const std::string& path) {
    const auto& volumes = disks.volumes();
    return std::any_of(volumes.begin(), volumes.end(),
                       [&](const VolumeEntry& volume) { return volume.url.fileSystemPath() == path; });
}

}  // namespace

void AppModel::panelsCoverContent() {
    if (isContentUncovered()) return;
    setDetailHover(std::nullopt);
    setPointerOnMap(false);
    if (isFolderCardInDetail) setFolderCard(std::nullopt);
    withdrawFolderSearchHover();
}

bool AppModel::handleKey(int key, Qt::KeyboardModifiers modifiers, const KeyContext& context) {
    sablemere::assertMainThread("AppModel::handleKey");
    if (modifiers & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier)) return false;
    if (showsDiskList_) return false;
    if (!context.hasWindow || context.isToolWindow || context.hasModalDialog) return false;
    if (!folderSearch_) return false;
    if (key == Qt::Key_Escape) {
        if (!folderSearch_->query().empty()) searchFolders({});
        else closeFolderSearch();
        return true;
    }
    if (key == Qt::Key_Return || key == Qt::Key_Enter) {
        if (context.focusInTextField || context.focusOnButton) return false;
        openSelectedFolder();
        return true;
    }
    return false;
}

void AppModel::startObserving() {
    sablemere::assertMainThread("AppModel::startObserving");
    if (mountWatcher_) return;
    // A change is told by comparing the table with the one seen last, so the disk list must never be older
    // than that table: a disk mounted after the list was read (the list may be read before the watch starts,
    // by the space watch or a login start) but before the table was would be in both tables the watch
    // compares, and missing from the list until some other disk came or went. So the watch opens first (every
    // change from now on signals), then the table is read, then the list, which is thus at least as new.
    mountWatcher_ = new MountWatcher(mountInfoPath, this);
    connect(mountWatcher_, &MountWatcher::changed, this, &AppModel::mountsChanged);
    mountsSeen_ = mountEntries(environment_.sources);
    const std::vector<VolumeEntry> listed = disks_->volumes();
    disks_->refresh();
    if (disks_->volumes() != listed) {
        reloadVolumeTimelines();
        reloadFolderItems();
    }
    clockTimer_ = new QTimer(this);
    clockTimer_->setInterval(clockInterval);
    clockTimer_->setTimerType(Qt::CoarseTimer);
    connect(clockTimer_, &QTimer::timeout, this, &AppModel::tickClock);
    clockTimer_->start();
}

void AppModel::mountsChanged() {
    sablemere::assertMainThread("AppModel::mountsChanged");
    auto entries = mountEntries(environment_.sources);
    const auto changes = MountChange::between(mountsSeen_, entries);
    mountsSeen_ = std::move(entries);
    if (changes.empty()) return;
    // A disk that came, went or moved changes the list's keys: the timelines follow on their own.
    disks_->refresh();
    if (!diskKeysFollowPending_) reloadFolderItems();
    for (const auto& change : changes) {
        switch (change.kind) {
        case MountChange::Kind::mounted:
            if (awaitsDeviceLink(change.path)) retryRefresh(change.path, 1, RefreshWait::deviceLink);
            break;
        case MountChange::Kind::renamed:
            // The disk list can lag behind the table (its device links come from udev a little later).
            if (!lists(*disks_, change.path)) retryRefresh(change.path, 1, RefreshWait::listed);
            break;
        case MountChange::Kind::unmounted:
            if (source_ && session_ && source_->scope().mount.mountPoint == change.path) {
                ResultState state = session_->state();
                state.notice = ResultState::Notice::sourceDisconnected();
                setResultState(std::move(state));
            }
            break;
        }
    }
}

bool AppModel::awaitsDeviceLink(const std::string& path) const {
    const auto& volumes = disks_->volumes();
    const auto listed = std::find_if(volumes.begin(), volumes.end(),
                                     [&](const VolumeEntry& volume) { return volume.url.fileSystemPath() == path; });
    if (listed == volumes.end() || listed->volumeUUID) return false;
    const auto& devices = environment_.sources.devices;
    if (!devices) return false;
    const auto mount = std::find_if(mountsSeen_.begin(), mountsSeen_.end(),
                                    [&](const sablemere::MountEntry& entry) { return entry.mountPoint == path; });
    if (mount == mountsSeen_.end()) return false;
    // A file system of no block device (tmpfs, a network share) never gets a UUID link; one on a block
    // device gets it from udev, which may link it only after the mount.
    if (devices->device((std::uint64_t{mount->deviceMajor} << 32) | mount->deviceMinor)) return true;
    const auto named = devices->deviceNamedBy(mount->source);
    return named && devices->device(*named);
}

void AppModel::retryRefresh(std::string path, int attempt, RefreshWait wait) {
    const QPointer<AppModel> self(this);
    delay(this, refreshRetryInterval, [self, path = std::move(path), attempt, wait] {
        if (!self) return;
        // A change of the list brings the timelines and folder sizes along.
        self->disks_->refresh();
        const bool settled =
            wait == RefreshWait::listed ? lists(*self->disks_, path) : !self->awaitsDeviceLink(path);
        if (settled || attempt >= refreshRetryLimit) return;
        self->retryRefresh(path, attempt + 1, wait);
    });
}

void AppModel::followDiskKeys() {
    sablemere::assertMainThread("AppModel::followDiskKeys");
    // The list is followed once the timelines were first read (when the model is given its store).
    if (diskKeysFollowPending_ || timelinesGeneration_ == 0 || listedDiskKeys() == timelineKeys_) return;
    // The list changes inside a refresh, which a lookup of the folder items may make: the reading waits for
    // the refresh to end, and a burst of changes is read once.
    diskKeysFollowPending_ = true;
    QMetaObject::invokeMethod(
        this,
        [this] {
            diskKeysFollowPending_ = false;
            if (listedDiskKeys() == timelineKeys_) return;
            loadVolumeTimelines();
            reloadFolderItems();
        },
        Qt::QueuedConnection);
}

void AppModel::tickClock() {
    sablemere::assertMainThread("AppModel::tickClock");
    setClock(now());
    noticeDay();
}

void AppModel::scheduleMidnight() {
    const auto current = now();
    const auto midnight = environment_.calendar.startOfDay(environment_.calendar.dayNumber(current) + 1);
    // A second past midnight, so that a timer a little early still finds the new day.
    const double seconds = std::clamp(midnight.secondsSince(current) + 1, 1.0, 2.0 * 86400);
    midnightTimer_->start(std::chrono::milliseconds(static_cast<std::int64_t>(seconds * 1000)));
}

void AppModel::noticeDay() {
    const auto day = environment_.calendar.dayNumber(now());
    if (day == observedDay_) return;
    observedDay_ = day;
    QMetaObject::invokeMethod(this, &AppModel::calendarDayChanged, Qt::QueuedConnection);
}

void AppModel::calendarDayChanged() {
    sablemere::assertMainThread("AppModel::calendarDayChanged");
    // The date groups (today, past 7 days, ...) of the date maps are counted from the day they were made.
    applyNewDayToColors();
}

}  // namespace ferrowind
