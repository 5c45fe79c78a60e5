#pragma once
#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include <QObject>
#include <QPointer>

#include "Ferrowind/MenuBar/DiskChanges.hpp"
#include "Ferrowind/MenuBar/LoginItem.hpp"
#include "Ferrowind/Platform/ActivityScheduler.hpp"
#include "Ferrowind/Platform/UserDefaults.hpp"
#include "Ferrowind/Sources/VolumeEntry.hpp"
#include "SablemereCore/History/HistoryStore.hpp"
#include "SablemereCore/History/SpaceAlert.hpp"
#include "SablemereCore/MenuBar/MenuBarDisk.hpp"
#include "SablemereCore/MenuBar/MenuBarStyle.hpp"
#include "SablemereCore/Platform/NotificationCenter.hpp"
#include "SablemereCore/Scan/FileURL.hpp"
#include "SablemereCore/Scan/ScanCoverage.hpp"

class QTimer;

namespace sablemere {
class FileScanner;
class SnapshotComparison;
struct ScanOutcome;
}  // namespace sablemere

namespace ferrowind {

class AppModel;
class ScanSource;
class UserDefaults;

/// The daily background snapshot and the tray item's state: the two switches and the item's style,
/// the login item kept in step with them, the scheduled pass that scans every disk with remembered
/// whole-disk access once a calendar day at background priority, and the change summaries of the disks.
/// GUI thread only; created once by the application.
class DailyScans final : public QObject {
    Q_OBJECT

public:
    using PassResult = ActivityScheduler::Result;
    /// A scanner of a whole disk at background priority without previews.
    using MakeScanner = std::function<std::shared_ptr<sablemere::FileScanner>(const sablemere::FileURL& root,
                                                                               const sablemere::ScanCoverage& coverage)>;
    using ReadSnapshot = std::function<sablemere::HistoryStore::Result<sablemere::Snapshot>(
        const sablemere::HistoryStore& store, const sablemere::HistorySource& source, const sablemere::HistoryEntry& entry)>;

    static constexpr std::string_view enabledKey = "DailyScansEnabled";
    static constexpr std::string_view shownKey = "MenuBarItemShown";
    static constexpr std::string_view olderShownKey = "DailyScansShowsMenuBarItem";
    static constexpr std::string_view styleKey = "MenuBarStyle";
    static constexpr std::chrono::seconds watchInterval{5};

    DailyScans(AppModel& model, UserDefaults& defaults, LoginItem loginItem, bool usesScheduler,
               QObject* parent = nullptr);
    ~DailyScans() override;

    bool isEnabled() const { return isEnabled_; }
    bool showsMenuBarItem() const { return showsMenuBarItem_; }
    const sablemere::MenuBarStyle& menuBarStyle() const { return menuBarStyle_; }
    bool needsApproval() const { return needsApproval_; }
    const std::optional<std::string>& scanningName() const { return scanningName_; }
    /// The change summaries of the daily disks and of the listed disk images, each with a snapshot.
    const std::vector<DiskChanges>& disks() const { return disks_; }
    const std::vector<std::string>& waitingDisks() const { return waitingDisks_; }
    /// The defaults the switches are kept in.
    UserDefaults& defaults() const { return defaults_; }

    /// Once, by the application after creation.
    void start();
    void setEnabled(bool enabled);
    void setShowsMenuBarItem(bool shows);
    /// A style that shows nothing is refused.
    void setMenuBarStyle(const sablemere::MenuBarStyle& style);
    /// The stored choice, else off with the daily snapshot off, else the older stored choice, else on.
    static bool showsMenuBarItemDefault(UserDefaults& defaults, bool enabled);
    void schedule();

    /// The daily pass; a call while one runs joins it and gets its result. `completion` runs on this thread.
    void scanDisks(bool manual, std::function<bool()> shouldDefer, std::function<void(PassResult)> completion);
    bool isPassRunning() const { return pass_ != nullptr; }
    /// The disks with remembered whole-disk access, in the model's order; unconfined, every listed disk
    /// that is not a disk image.
    std::vector<VolumeEntry> dailyVolumes() const;
    std::set<std::string> coveredDiskKeys() const;

    // Summaries (DailyScansSummaries.cpp).
    void refresh();
    /// Every supported mounted disk with its figures, yesterday's change and whether a fullness alert of
    /// it is among `exceeded`.
    std::vector<sablemere::MenuBarDisk> menuBarDisks(const std::vector<sablemere::SpaceAlert>& exceeded) const;

    // Login item (DailyScansLoginItem.cpp).
    void updateLoginItem(bool wasActive);

    /// The watcher's check while a daily scan runs: the scan stops when the pass should defer, the daily
    /// snapshot was turned off or the user's own scan runs. A timer calls it every `watchInterval`.
    void checkRunningScan();

    ActivityScheduler* scheduler() const { return scheduler_; }

    // Seams, set by the application or a test.
    MakeScanner makeScanner;
    /// Low-power mode or a hot machine: no pass starts.
    std::function<bool()> isLowPowerOrHot;
    /// Whether the main window is on screen; the shell sets it.
    std::function<bool()> hasVisibleMainWindow;
    /// Reads a stored snapshot; the store's own reading unless a test counts them.
    ReadSnapshot readSnapshot;
    /// Sets up each new scheduler (timers, randomness, probes); nothing by default.
    std::function<void(ActivityScheduler&)> configureScheduler;

signals:
    void isEnabledChanged();
    void showsMenuBarItemChanged();
    void menuBarStyleChanged();
    void needsApprovalChanged();
    void scanningNameChanged();
    void disksChanged();
    void waitingDisksChanged();

private:
    struct Pass;

    void setIsEnabled(bool value);
    void setShowsMenuBarItemValue(bool value);
    /// Whether a switch's change reached the disk; when not, the window says so and `changed` tells the
    /// views to show the switch as it still is.
    bool stored(const UserDefaults::Written& written, void (DailyScans::*changed)());
    void setNeedsApproval(bool value);
    void setScanningName(std::optional<std::string> value);
    void setWaitingDisks(std::vector<std::string> value);
    void setDisks(std::vector<DiskChanges> value);

    void observeHistory();
    void observeVolumes();
    void dropScheduler();

    // The pass (DailyScansPass.cpp).
    void continuePass();
    void startScan(const VolumeEntry& disk);
    void scanEnded(sablemere::ScanOutcome outcome);
    void endPass(PassResult result);
    void cancelPass();
    bool wasScannedToday(const VolumeEntry& disk, sablemere::Date now) const;
    /// Whether the home-folder rule holds the disk back until the user scanned it once in the window.
    bool waitsForUser(const VolumeEntry& disk) const;

    QPointer<AppModel> model_;
    UserDefaults& defaults_;
    LoginItem loginItem_;
    bool usesScheduler_;

    bool isEnabled_ = false;
    bool showsMenuBarItem_ = false;
    sablemere::MenuBarStyle menuBarStyle_;
    bool needsApproval_ = false;
    std::optional<std::string> scanningName_;
    std::vector<DiskChanges> disks_;
    std::vector<std::string> waitingDisks_;

    ActivityScheduler* scheduler_ = nullptr;
    std::unique_ptr<Pass> pass_;
    std::uint64_t nextPassID_ = 1;
    QTimer* watcher_ = nullptr;
    /// What a summary shows of the comparison of two snapshots of a disk: kept between refreshes while the
    /// same two are compared, rather than the comparison, so that nothing read is held after a refresh.
    struct Compared {
        std::optional<DiskChanges::Change> change;
        std::vector<sablemere::SnapshotChange> grewMost;
        sablemere::Date from;
    };
    std::map<std::string, Compared> comparisonCache_;
    std::optional<sablemere::NotificationCenter::Token> historyObserver_;
};

}  // namespace ferrowind
