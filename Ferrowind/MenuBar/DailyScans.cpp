/*
 * Keeps the daily-scan switch, the tray item's switch and style, and the scheduler that starts
 * background passes in step with the stored settings. The constructor loads the stored values and
 * subscribes to history and volume changes; start() then checks the login item, sets up the
 * scheduler and refreshes the summaries. The public setters write to the defaults first and go on
 * to the member, its signal, the scheduler and the login item only if that write succeeded.
 * History changes can arrive on another thread and are queued to the application's thread before
 * they lead to refresh().
 */
#include "Ferrowind/MenuBar/DailyScans.hpp"

#include "Ferrowind/MenuBar/DailyScansPass.hpp"
#include "Ferrowind/Model/AppModel.hpp"
#include "Ferrowind/Sources/Disks.hpp"
#include "Ferrowind/Model/WriteProperty.hpp"
#include "Ferrowind/Platform/SystemConditions.hpp"
#include "Ferrowind/Platform/LocalizedText.hpp"
#include "Ferrowind/Platform/UserDefaults.hpp"
#include "SablemereCore/History/SnapshotComparison.hpp"
#include "SablemereCore/Platform/Logger.hpp"
#include "SablemereCore/Platform/MainExecutor.hpp"
#include "SablemereCore/Scan/FileScanner.hpp"

#include <QCoreApplication>
#include <QTimer>

namespace ferrowind {
namespace {

/// A stored value of another type counts as absent.
std::optional<bool> storedBool(UserDefaults& defaults, std::string_view key) {
    // An absent result is kept apart from false, because the fallbacks in showsMenuBarItemDefault
    // run only for a switch that was never stored.
    auto value = defaults.object(key);
    if (!value || !value->is_boolean()) return std::nullopt;
    return value->get<bool>();
}

sablemere::MenuBarStyle storedStyle(UserDefaults& defaults) {
    auto data = defaults.data(DailyScans::styleKey);
    if (!data) return {};
    auto style = sablemere::MenuBarStyle::decode(std::string_view(reinterpret_cast<const char*>(data->data()), data->size()));
    // An unreadable style stays stored until the next choice replaces it.
    return style ? *style : sablemere::MenuBarStyle{};
}

}  // namespace

// Stored values go straight into the members here, not through the setters, so construction emits
// no change signal.
DailyScans::DailyScans(AppModel& model, UserDefaults& defaults, LoginItem loginItem, bool usesScheduler,
                       QObject* parent)
    : QObject(parent), model_(&model), defaults_(defaults), loginItem_(std::move(loginItem)),
      usesScheduler_(usesScheduler) {
    makeScanner = [](const sablemere::FileURL& root, const sablemere::ScanCoverage& coverage) {
        return sablemere::FileScanner::make(root, coverage, sablemere::ScanWorkers::adaptive(), false,
                                            sablemere::ScanPriority::background);
    };
    isLowPowerOrHot = [] { return SystemConditions().isLowPowerOrHot(); };
    hasVisibleMainWindow = [] { return false; };
    readSnapshot = [](const sablemere::HistoryStore& store, const sablemere::HistorySource& source,
                      const sablemere::HistoryEntry& entry) { return store.snapshot(source, entry); };

    // Only configured here: startScan starts the timer, and scanEnded and endPass stop it.
    watcher_ = new QTimer(this);
    watcher_->setInterval(watchInterval);
    connect(watcher_, &QTimer::timeout, this, &DailyScans::checkRunningScan);

    isEnabled_ = storedBool(defaults_, enabledKey).value_or(false);
    // Needs isEnabled_ from the line above, since the item's default depends on it.
    showsMenuBarItem_ = showsMenuBarItemDefault(defaults_, isEnabled_);
    menuBarStyle_ = storedStyle(defaults_);
    observeHistory();
    observeVolumes();
}

DailyScans::~DailyScans() {
    if (historyObserver_) sablemere::NotificationCenter::shared().unsubscribe(*historyObserver_);
    // A scan under way stops; its result finds nobody and nothing is stored.
    if (pass_) {
        // Both are empty while a finished scan's snapshot is being stored: scanEnded has taken
        // them out of the pass, and its callback ends the access instead.
        if (pass_->scanner) pass_->scanner->cancel();
        if (pass_->source) pass_->source->stopAccessing();
    }
}

// With neither key stored, enabled true gives true; with only the older key stored as false it
// gives false; a stored shownKey of true wins even when enabled is false.
bool DailyScans::showsMenuBarItemDefault(UserDefaults& defaults, bool enabled) {
    if (auto shown = storedBool(defaults, shownKey)) return *shown;
    if (!enabled) return false;
    return storedBool(defaults, olderShownKey).value_or(true);
}

// These setters store nothing, so a switch's new value has to be written to the defaults
// separately.
void DailyScans::setIsEnabled(bool value) { writeProperty(this, &DailyScans::isEnabledChanged, isEnabled_, value); }
void DailyScans::setShowsMenuBarItemValue(bool value) {
    writeProperty(this, &DailyScans::showsMenuBarItemChanged, showsMenuBarItem_, value);
}
void DailyScans::setNeedsApproval(bool value) {
    writeProperty(this, &DailyScans::needsApprovalChanged, needsApproval_, value);
}
void DailyScans::setScanningName(std::optional<std::string> value) {
    writeProperty(this, &DailyScans::scanningNameChanged, scanningName_, std::move(value));
}
void DailyScans::setWaitingDisks(std::vector<std::string> value) {
    writeProperty(this, &DailyScans::waitingDisksChanged, waitingDisks_, std::move(value));
}
void DailyScans::setDisks(std::vector<DiskChanges> value) {
    writeProperty(this, &DailyScans::disksChanged, disks_, std::move(value), Notify::always);
}

void DailyScans::observeHistory() {
    const QPointer<DailyScans> self(this);
    historyObserver_ = sablemere::NotificationCenter::shared().subscribe(
        std::string(sablemere::HistoryStore::didChangeNotification), [self](const sablemere::Notification& notification) {
            // The pointer form of any_cast gives null for a payload of another type, which then
            // counts as no store and is ignored.
            const auto* sender = std::any_cast<sablemere::HistoryStore*>(&notification.payload);
            const sablemere::HistoryStore* store = sender ? *sender : nullptr;
            // Posted on the thread that changed the store.
            QMetaObject::invokeMethod(
                QCoreApplication::instance(),
                [self, store] {
                    // The store is compared by address and not dereferenced, because it may be
                    // gone by the time the queued call runs. A change in a store other than the
                    // model's current one is dropped.
                    if (!self || !self->model_ || !store || self->model_->history().get() != store) return;
                    self->refresh();
                },
                Qt::QueuedConnection);
        });
}

void DailyScans::observeVolumes() {
    if (!model_) return;
    Disks& disks = model_->disks();
    // Queued, so that whoever changed the disks finishes before refresh() runs, including
    // scanDisks() when its own disks().refresh() sets off the signal.
    connect(&disks, &Disks::volumesChanged, this, &DailyScans::refresh, Qt::QueuedConnection);
    connect(&disks, &Disks::rememberedVolumeUUIDsChanged, this, &DailyScans::refresh, Qt::QueuedConnection);
}

// Callers have not touched the member yet when they ask, so returning on false leaves the object
// as it was.
bool DailyScans::stored(const UserDefaults::Written& written, void (DailyScans::*changed)()) {
    if (written) return true;
    // The switch stays as it was on disk, so what the user sees is what the next start does; the switch
    // that was flipped is told to show that again.
    if (model_) {
        model_->setAlert(AppAlert::notSaved(localized("setting"), defaults_.file().string(),
                                            model_->homeDirectory().fileSystemPath(), *written.failure));
    }
    emit(this->*changed)();
    return false;
}

void DailyScans::setEnabled(bool enabled) {
    sablemere::assertMainThread("DailyScans::setEnabled");
    // Taken before the switch moves, as updateLoginItem needs the state that is being left.
    const bool wasActive = isEnabled_ || showsMenuBarItem_;
    if (!stored(defaults_.set(enabledKey, enabled), &DailyScans::isEnabledChanged)) return;
    setIsEnabled(enabled);
    // Without a choice under shownKey the item follows this switch, and the derived value is not
    // stored, so it goes on following. A stored choice is left alone.
    if (!storedBool(defaults_, shownKey)) setShowsMenuBarItemValue(showsMenuBarItemDefault(defaults_, enabled));
    if (enabled) {
        schedule();
    } else {
        dropScheduler();
        // This only asks for a stop; the pass ends later through scanEnded or continuePass, and
        // its waiters get their answer then.
        cancelPass();
        setWaitingDisks({});
    }
    updateLoginItem(wasActive);
}

void DailyScans::setShowsMenuBarItem(bool shows) {
    sablemere::assertMainThread("DailyScans::setShowsMenuBarItem");
    if (!stored(defaults_.set(shownKey, shows), &DailyScans::showsMenuBarItemChanged)) return;
    setShowsMenuBarItemValue(shows);
    // When the item is turned on, updateLoginItem returns before it reads this argument; it
    // matters only when the item is turned off.
    updateLoginItem(true);
}

void DailyScans::setMenuBarStyle(const sablemere::MenuBarStyle& style) {
    sablemere::assertMainThread("DailyScans::setMenuBarStyle");
    if (!style.showsAnything()) return;
    const std::string encoded = style.encoded();
    // Like the switches beside it in the settings: a style that is not stored is not shown.
    if (!stored(defaults_.set(styleKey, UserDefaults::Data(encoded.begin(), encoded.end())),
                &DailyScans::menuBarStyleChanged)) {
        return;
    }
    writeProperty(this, &DailyScans::menuBarStyleChanged, menuBarStyle_, style);
}

void DailyScans::start() {
    sablemere::assertMainThread("DailyScans::start");
    if (!isEnabled_ && !showsMenuBarItem_) return;
    const LoginItem::Status status = loginItem_.status();
    // updateLoginItem registers the item whenever a switch is on, so a missing one is taken as the
    // user's wish to turn both off.
    if (status == LoginItem::Status::notRegistered) {
        sablemere::log(sablemere::LogCategory::dailyScans, sablemere::LogLevel::debug,
                       "login item removed in the autostart settings, turning off");
        // The item has to be off before setEnabled(false): updateLoginItem looks at both switches
        // and would register the login item again if this one were still on.
        if (showsMenuBarItem_) {
            defaults_.set(shownKey, false);
            setShowsMenuBarItemValue(false);
        }
        setEnabled(false);
        return;
    }
    setNeedsApproval(status == LoginItem::Status::requiresApproval);
    if (isEnabled_) schedule();
    if (model_) {
        model_->startObserving();
        model_->disks().refresh();
        model_->reloadVolumeTimelines();
        model_->reloadFolderItems();
    }
    refresh();
}

void DailyScans::schedule() {
    sablemere::assertMainThread("DailyScans::schedule");
    // An existing scheduler is kept, so start() and setEnabled() can both call this without a
    // second one appearing.
    if (!usesScheduler_ || scheduler_) return;
    scheduler_ = new ActivityScheduler(this);
    if (configureScheduler) configureScheduler(*scheduler_);
    // Weak pointers, because a pass can outlast the scheduler that began it. Turning the switch
    // off and on creates a new scheduler, and the old pass then finds its own gone and defers.
    const QPointer<DailyScans> self(this);
    const QPointer<ActivityScheduler> scheduler(scheduler_);
    scheduler_->schedule([self, scheduler](ActivityScheduler::Completion completion) {
        if (!self) {
            completion(PassResult::finished);
            return;
        }
        // Without its scheduler the pass defers, as a scheduler that went away asks.
        self->scanDisks(false, [scheduler] { return !scheduler || scheduler->shouldDefer(); }, std::move(completion));
    });
}

void DailyScans::dropScheduler() {
    if (!scheduler_) return;
    scheduler_->invalidate();
    // Deletion waits for the event loop, so scheduler code still on the call stack can return;
    // clearing the member lets schedule() create a new one at once.
    scheduler_->deleteLater();
    scheduler_ = nullptr;
}

// The pass and coveredDiskKeys() both take their disks from here, so a rule added here changes
// what is scanned and what counts as covered alike.
std::vector<VolumeEntry> DailyScans::dailyVolumes() const {
    std::vector<VolumeEntry> volumes;
    if (!model_) return volumes;
    const Disks& disks = model_->disks();
    for (const auto& volume : disks.volumes()) {
        if (volume.unsupportedReason) continue;
        // Unconfined, every disk reads as a remembered one does, with its volume key where it has no UUID;
        // an attached disk image is a file on another disk, not a disk of the machine's.
        if (!disks.isSandboxed() && volume.isDiskImage) continue;
        if (disks.hasWholeDiskAccess(volume)) volumes.push_back(volume);
    }
    return volumes;
}

std::set<std::string> DailyScans::coveredDiskKeys() const {
    std::set<std::string> keys;
    // Volumes that share a history key give one entry, so the set can be smaller than the list.
    for (const auto& volume : dailyVolumes()) keys.insert(volume.historyKey());
    return keys;
}

}  // namespace ferrowind
