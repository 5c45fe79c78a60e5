// The daily snapshots over a model on a described machine: "/" and a disk "VOL" mounted in the temporary
// folder with remembered whole-disk access, scripted background scanners, a fake login item and a real
// history store.
#include "Ferrowind/MenuBar/DailyScans.hpp"
#include "SablemereCore/History/SnapshotReadingBudget.hpp"

#include <QScopeGuard>
#include <QSignalSpy>
#include <future>
#include <thread>

#include <gtest/gtest.h>

#include "tests/Ferrowind/Model/AppModelFixture.hpp"
#include "tests/Ferrowind/Model/HeldSnapshotReads.hpp"
#include "tests/Ferrowind/MenuBar/FakeLoginItem.hpp"
#include "Ferrowind/Alerts/SpaceWatch.hpp"
#include "Ferrowind/MenuBar/MenuBarPanelContent.hpp"
#include "Ferrowind/MenuBar/PanelDiskContent.hpp"
#include "Ferrowind/Platform/OpenMainWindow.hpp"
#include "Ferrowind/Sources/Disks.hpp"
#include "tests/SablemereCore/History/HistoryStoreFixture.hpp"
#include "tests/SablemereCore/Maps/HandMadeTree.hpp"
#include "SablemereCore/History/HistoryStore.hpp"
#include "SablemereCore/Scan/ScanTree.hpp"

namespace ferrowind {
namespace {

using namespace sablemere::handmade;
using sablemere::Date;
using sablemere::HistorySource;
using sablemere::MenuBarStyle;
using testing::AppModelTest;
using testing::FakeLoginItem;
using testing::processEventsUntil;
using Result = DailyScans::PassResult;
using Tree = std::shared_ptr<const sablemere::ScanTree>;

// Sizes are decimal units, so the expected differences in the tests are exact multiples: 150 MB
// against 100 MB gives 50 * MB with no rounding.
constexpr std::int64_t MB = 1'000'000;
constexpr std::int64_t GB = 1'000'000'000;

// Builds a disk with one folder per size, each holding a single file. Rows are flat and name their
// parent by index: the root is row 0, and for the sizes {50, 60} folder0 is row 1, its file row 2,
// folder1 row 3 and its file row 4.
Tree diskTree(std::vector<std::int64_t> folderSizes) {
    std::vector<Row> rows{folder(-1, "vol")};
    for (std::size_t i = 0; i < folderSizes.size(); ++i) {
        rows.push_back(folder(0, "folder" + std::to_string(i)));
        // The parent index is worked out before the file is appended, so rows.size() - 1 is still
        // the folder just pushed.
        rows.push_back(file(std::int32_t(rows.size() - 1), "data", folderSizes[i]));
    }
    return makeTree(rows);
}

// Fixture for one DailyScans over a lazily built model. The daily scans get their own scripted
// scanners, separate from the inherited `scanners` that serve the user's scans, so a test can
// count and finish the two kinds independently. Work that is normally timed or measured (timers,
// battery, heat, snapshot reads) goes through hooks that the fields below control.
class DailyScansTest : public AppModelTest {
protected:
    // The device numbers tie the mount to its disk entry. With 400 of 1000 GB available the volume
    // is 60 percent full, which the fullness rule of 50 percent in the summary test depends on.
    DailyScansTest() {
        std::filesystem::create_directories(volumePath());
        machine.mount(volumePath(), "ext4", 8, 17, "/dev/sdb1");
        machine.disk(8, 17, "/dev/sdb1", "VOL", std::string("Backup"));
        machine.capacity(volumePath(), 1000 * GB, 400 * GB);
        openStore();
    }
    // The order matters: DailyScans works on the model and goes first, then the history writes
    // still pending are let finish by running events, and only then is the model dropped. The
    // window handler is taken out at the start because a test may have installed one that refers
    // to its own local variables.
    ~DailyScansTest() override {
        OpenMainWindow::set(nullptr);
        daily.reset();
        if (model_) processEventsUntil([this] { return model_->pendingHistoryWrites() == 0; });
        model_.reset();
    }

    std::string volumePath() const { return path("vol"); }

    // Makes the model on the first call and returns the same one afterwards. The calendar, the
    // user-folder switch and the store are handed over only at that moment, so a test has to set
    // them before anything calls this, directly or through makeDaily() or enabledDaily().
    AppModel& dailyModel() {
        if (!model_) {
            AppEnvironment made = environment();
            made.calendar = calendar;
            made.systemAsksAboutUserFolders = asksAboutUserFolders;
            model_ = std::make_unique<AppModel>(*suite, std::move(made));
            model_->setHistory(store);
            model_->disks().refresh();
        }
        return *model_;
    }
    // Returns void because the ASSERT macros need it. A failed assertion therefore leaves only
    // this helper, and the calling test goes on.
    void rememberVolume() {
        Disks& disks = dailyModel().disks();
        // A mount in the temporary folder is listed once it was looked up.
        ASSERT_TRUE(disks.volumeFor(volumePath()));
        ASSERT_TRUE(disks.volumeStore().remember(sablemere::FileURL::directory(volumePath()), "VOL"));
        // The access was written straight into the volume store, so the disks have to read it
        // again before the volume counts as remembered.
        disks.reloadRemembered();
    }
    // Replaces the current DailyScans, which ends every reference an earlier call returned. The
    // hooks are assigned after construction, so they are in place only once this returns; switch
    // the scans on or call start() after that, not before.
    DailyScans& makeDaily(bool usesScheduler = true) {
        daily = std::make_unique<DailyScans>(dailyModel(), *standard, login.item(), usesScheduler);
        daily->makeScanner = [this](const sablemere::FileURL& root, const sablemere::ScanCoverage& coverage) {
            return dailyScanners.factory()(root, coverage, false);
        };
        daily->isLowPowerOrHot = [this] { return lowPowerOrHot; };
        daily->configureScheduler = [this](ActivityScheduler& scheduler) {
            // Keeps the action instead of waiting for the delay, which is ignored. A test fires a
            // scheduled run by calling the stored function itself.
            scheduler.timer = [this](QObject*, std::chrono::milliseconds, std::function<void()> action) {
                timers.push_back(std::move(action));
            };
            scheduler.systemDefers = [this] { return onBattery; };
        };
        // Counts each read and then does the real one, so a test can prove that a refresh managed
        // without reading any snapshot.
        daily->readSnapshot = [this](const sablemere::HistoryStore& from, const HistorySource& source,
                                     const sablemere::HistoryEntry& entry) {
            ++snapshotReads;
            return from.snapshot(source, entry);
        };
        return *daily;
    }
    /// A ready daily snapshot: on, with the disk remembered.
    DailyScans& enabledDaily() {
        // The volume is remembered before the switch goes on, so the disk is already covered when
        // the scheduler and the summaries start.
        rememberVolume();
        makeDaily().setEnabled(true);
        return *daily;
    }

    /// Starts a pass; its result lands in `result`.
    void pass(bool manual, std::function<bool()> shouldDefer = [] { return false; }) {
        // Cleared before the pass starts, not after: a pass that ends at once may already have
        // reported its result by the time scanDisks returns.
        result.reset();
        daily->scanDisks(manual, std::move(shouldDefer), [this](Result value) { result = value; });
    }
    bool waitForResult() { return processEventsUntil([this] { return result.has_value(); }); }
    /// A manual pass at `date` that scans `tree`; true when it finished.
    bool scanAt(Date date, Tree tree) {
        // Made for a single covered disk: the pass must create exactly one scanner before it
        // returns. Otherwise last() could be the scanner of an earlier pass, so the helper gives
        // up with false and the caller's assertion stops the test.
        clock->set(date);
        const std::size_t before = dailyScanners.count();
        pass(true);
        if (dailyScanners.count() != before + 1) return false;
        dailyScanners.last().finish(testing::completed(std::move(tree), 10));
        return waitForResult() && *result == Result::finished;
    }

    std::size_t storedEntries() const { return store->entries(disk).size(); }

    // The key has to equal the disk identifier given to machine.disk in the constructor, since the
    // snapshots of that volume are looked up under it.
    const HistorySource disk{"VOL", ""};
    sablemere::Calendar calendar = sablemere::Calendar::utc();
    bool asksAboutUserFolders = false;
    sablemere::storefixture::StoreHarness harness{Date{800000000}};
    std::shared_ptr<sablemere::HistoryStore> store;
    FakeLoginItem login;
    testing::ScriptedScanners dailyScanners;
    // Scheduled actions not yet run, oldest first. Running one may append the next, so tests move
    // the action out and clear the list before calling it.
    std::vector<std::function<void()>> timers;
    bool lowPowerOrHot = false;
    bool onBattery = false;
    int snapshotReads = 0;
    std::optional<Result> result;
    std::unique_ptr<DailyScans> daily;

    // Opens the store with the calendar as it is now. A test that changes the calendar calls this
    // again before the model is made, or the store would keep dividing days by the old one.
    void openStore() { store = harness.open(sablemere::HistoryStore::defaultSizeLimit, calendar); }
    // Lets the next dailyModel() call build a fresh model from the current settings. Reset `daily`
    // first, since it works on the model that goes away here.
    void destroyDailyModel() { model_.reset(); }

private:
    std::unique_ptr<AppModel> model_;
};

TEST_F(DailyScansTest, MenuBarItemDefault) {
    // The rows show the precedence: a Boolean under the current key decides, then a Boolean under
    // the older key, and with neither the item follows the daily switch. In the last row the
    // number 1 is no Boolean, so the older false wins although the daily switch is on.
    const struct {
        std::optional<nlohmann::json> shown, older;
        bool enabled;
        bool expected;
    } cases[] = {
        {std::nullopt, std::nullopt, false, false},
        {std::nullopt, std::nullopt, true, true},
        {std::nullopt, false, true, false},
        {std::nullopt, true, false, false},
        {true, std::nullopt, false, true},
        {false, std::nullopt, true, false},
        {"YES", std::nullopt, true, true},   // another type counts as absent
        {1, false, true, false},
    };
    for (const auto& item : cases) {
        UserDefaults defaults(root.path() / "cases" / "defaults.json");
        // All rows share one settings file, so both keys are removed first; otherwise a value from
        // the previous row would decide this one.
        defaults.removeObject(DailyScans::shownKey);
        defaults.removeObject(DailyScans::olderShownKey);
        if (item.shown) defaults.setObject(DailyScans::shownKey, *item.shown);
        if (item.older) defaults.setObject(DailyScans::olderShownKey, *item.older);
        EXPECT_EQ(DailyScans::showsMenuBarItemDefault(defaults, item.enabled), item.expected)
            << (item.shown ? item.shown->dump() : "-") << " " << (item.older ? item.older->dump() : "-") << " "
            << item.enabled;
    }
}

TEST_F(DailyScansTest, SwitchesAndStyleAreStoredAndRead) {
    standard->setObject(DailyScans::enabledKey, "true");  // not a Boolean: off
    const std::string unreadable = R"({"disks":{"all":{},"physical":{}}})";
    // Both values are stored before makeDaily(), so the object starts over settings it cannot use
    // and has to fall back without overwriting them.
    standard->set(DailyScans::styleKey, UserDefaults::Data(unreadable.begin(), unreadable.end()));
    DailyScans& scans = makeDaily();
    EXPECT_FALSE(scans.isEnabled());
    EXPECT_FALSE(scans.showsMenuBarItem());
    EXPECT_EQ(scans.menuBarStyle(), MenuBarStyle{});
    EXPECT_EQ(standard->data(DailyScans::styleKey), UserDefaults::Data(unreadable.begin(), unreadable.end()))
        << "an unreadable style stays until the next choice";

    // Turning the daily snapshot on shows the item, off hides it again: nothing was chosen for it.
    scans.setEnabled(true);
    EXPECT_TRUE(scans.showsMenuBarItem());
    scans.setEnabled(false);
    EXPECT_FALSE(scans.showsMenuBarItem());
    EXPECT_EQ(standard->object(DailyScans::enabledKey), nlohmann::json(false));
    // The switch must not write a choice for the item. If it did, the item would stop following
    // the daily switch from then on.
    EXPECT_FALSE(standard->contains(DailyScans::shownKey));

    // With both of these turned off the style is not taken as given: it reads back as the default
    // one.
    MenuBarStyle nothing;
    nothing.showsFreePercent = nothing.showsChange = false;
    scans.setMenuBarStyle(nothing);
    EXPECT_EQ(scans.menuBarStyle(), MenuBarStyle{});
    MenuBarStyle chosen;
    chosen.disks = MenuBarStyle::Chosen{{"VOL"}};
    chosen.layout = MenuBarStyle::Layout::each;
    scans.setMenuBarStyle(chosen);
    EXPECT_EQ(scans.menuBarStyle(), chosen);
    // Checks the bytes in the settings themselves. A failed decoding yields the default style,
    // which differs from `chosen`, so it fails the comparison as well.
    const auto stored = standard->data(DailyScans::styleKey);
    ASSERT_TRUE(stored);
    EXPECT_EQ(MenuBarStyle::decode(std::string(stored->begin(), stored->end())).valueOr(MenuBarStyle{}), chosen);

    // A second object shares only the settings with the first, so the style it reports must have
    // come from there. It gets no scheduler, as it is never meant to run a pass.
    DailyScans reread(dailyModel(), *standard, login.item(), false);
    EXPECT_EQ(reread.menuBarStyle(), chosen);
}

// A switch whose change cannot reach the settings file stays as it is on disk, and the window says why:
// nothing the user turned on lives for this session only.
TEST_F(DailyScansTest, ASwitchTheSettingsFileCannotTakeStaysAsItWasAndSaysWhy) {
    DailyScans& scans = makeDaily();
    ASSERT_FALSE(scans.isEnabled());
    // A folder where the settings file belongs: no write can replace it.
    std::filesystem::remove(standard->file());
    std::filesystem::create_directories(standard->file());
    // The spies are attached once the file is blocked, so they count only the signals of the
    // failed changes.
    QSignalSpy enabledChanged(&scans, &DailyScans::isEnabledChanged);
    QSignalSpy shownChanged(&scans, &DailyScans::showsMenuBarItemChanged);

    scans.setEnabled(true);
    EXPECT_FALSE(scans.isEnabled());
    EXPECT_EQ(enabledChanged.count(), 1) << "the flipped switch is told to show the stored state";
    // The login item is left alone when saving fails; it would otherwise be registered for a
    // switch that is off.
    EXPECT_EQ(login.registers, 0);
    ASSERT_TRUE(dailyModel().alert().has_value());
    EXPECT_EQ(dailyModel().alert()->title, "The setting couldn't be saved");
    // Cleared so that the alert expected further down can only come from the second switch.
    dailyModel().setAlert(std::nullopt);

    scans.setShowsMenuBarItem(true);
    EXPECT_FALSE(scans.showsMenuBarItem());
    EXPECT_EQ(shownChanged.count(), 1);
    EXPECT_TRUE(dailyModel().alert().has_value());

    // Once the file can be written again, the switches work as before.
    std::filesystem::remove(standard->file());
    scans.setEnabled(true);
    EXPECT_TRUE(scans.isEnabled());
    EXPECT_EQ(standard->object(DailyScans::enabledKey), nlohmann::json(true));
}

// The menu-bar style beside the switches in the settings behaves like them when the file cannot take it.
TEST_F(DailyScansTest, AStyleTheSettingsFileCannotTakeStaysAsItWasAndSaysWhy) {
    DailyScans& scans = makeDaily();
    // Blocks saving in the same way as the switch test does: a directory takes the place of the
    // settings file.
    std::filesystem::remove(standard->file());
    std::filesystem::create_directories(standard->file());
    QSignalSpy styleChanged(&scans, &DailyScans::menuBarStyleChanged);
    MenuBarStyle chosen;
    chosen.disks = MenuBarStyle::Chosen{{"VOL"}};

    scans.setMenuBarStyle(chosen);
    EXPECT_EQ(scans.menuBarStyle(), MenuBarStyle{});
    EXPECT_EQ(styleChanged.count(), 1) << "the settings are told to show the stored style";
    ASSERT_TRUE(dailyModel().alert().has_value());
    EXPECT_EQ(dailyModel().alert()->title, "The setting couldn't be saved");

    std::filesystem::remove(standard->file());
    // The same style is set a second time and must not be dismissed as unchanged: after the
    // failure the current style is still the default.
    scans.setMenuBarStyle(chosen);
    EXPECT_EQ(scans.menuBarStyle(), chosen);
    EXPECT_TRUE(standard->contains(DailyScans::styleKey));
}

// The login item is needed while either switch is on. It is registered when the first one turns on
// and unregistered when the last one turns off, and the counters of the fake show that the steps
// in between do nothing.
TEST_F(DailyScansTest, LoginItemFollowsTheSwitches) {
    login.status = LoginItem::Status::notRegistered;
    DailyScans& scans = makeDaily();
    int opened = 0;
    OpenMainWindow::set([&opened] { ++opened; });
    bool windowShown = true;
    scans.hasVisibleMainWindow = [&windowShown] { return windowShown; };

    scans.setEnabled(true);
    EXPECT_EQ(login.registers, 1);
    scans.setShowsMenuBarItem(false);
    EXPECT_EQ(login.unregisters, 0) << "the daily snapshot still needs it";
    scans.setShowsMenuBarItem(true);
    EXPECT_EQ(login.registers, 1) << "already registered";
    EXPECT_FALSE(scans.needsApproval());

    // The item is hidden by an explicit choice before the daily snapshot goes off, so the second
    // call is the one that leaves nothing on and unregisters.
    scans.setShowsMenuBarItem(false);
    scans.setEnabled(false);
    EXPECT_EQ(login.unregisters, 1);
    EXPECT_EQ(opened, 0) << "the main window is on screen";

    // The explicit choice to hide the item still holds, so the daily switch alone brings the
    // application into the background here and takes it out again.
    scans.setEnabled(true);
    windowShown = false;
    scans.setEnabled(false);
    EXPECT_EQ(opened, 1) << "leaving the tray brings the main window back";

    // The item is unregistered at this point, so turning the switch on does try to register. The
    // refusal is only logged, and the switch stays on.
    login.failure = "Permission denied";
    scans.setEnabled(true);
    EXPECT_TRUE(scans.isEnabled());
    EXPECT_EQ(log.linesContaining("daily-scans: login item not registered: Permission denied").size(), 1u);
}

// An enabled daily snapshot with an unregistered login item means that the user took the item out
// of the autostart settings. start() respects that and turns everything off instead of registering
// again.
TEST_F(DailyScansTest, StartTurnsBothOffWhenTheLoginItemWasRemoved) {
    const struct {
        bool shown;
    } cases[] = {{true}, {false}};
    for (const auto& item : cases) {
        standard->set(DailyScans::enabledKey, true);
        // The first turn leaves an explicit false under this key. Without the removal, the second
        // turn would test that value and not the older key.
        standard->removeObject(DailyScans::shownKey);
        if (!item.shown) standard->setObject(DailyScans::olderShownKey, false);
        else standard->removeObject(DailyScans::olderShownKey);
        login.status = LoginItem::Status::notRegistered;
        DailyScans& scans = makeDaily();
        ASSERT_EQ(scans.showsMenuBarItem(), item.shown);
        scans.start();
        EXPECT_FALSE(scans.isEnabled());
        EXPECT_FALSE(scans.showsMenuBarItem());
        EXPECT_EQ(scans.scheduler(), nullptr);
        EXPECT_EQ(standard->object(DailyScans::enabledKey), nlohmann::json(false));
        // An explicit false is written only where the item was showing. If the older key had
        // hidden it already, nothing needs to be stored.
        EXPECT_EQ(standard->object(DailyScans::shownKey),
                  item.shown ? std::optional<nlohmann::json>(false) : std::nullopt);
        // The log is kept across both turns, so the second one finds two lines.
        EXPECT_EQ(log.linesContaining("daily-scans: login item removed in the autostart settings, turning off").size(),
                  item.shown ? 1u : 2u);
    }
}

TEST_F(DailyScansTest, APassStoresOneSnapshotADay) {
    DailyScans& scans = enabledDaily();
    ASSERT_NE(scans.scheduler(), nullptr);
    ASSERT_EQ(scans.dailyVolumes().size(), 1u);
    EXPECT_EQ(scans.coveredDiskKeys(), std::set<std::string>{"VOL"});

    clock->set(Date{800000000});
    pass(false);
    ASSERT_EQ(dailyScanners.count(), 1u);
    EXPECT_EQ(dailyScanners.last().root().fileSystemPath(), volumePath());
    // The name shown is the disk's label, not the key "VOL" under which its snapshots are stored.
    EXPECT_EQ(scans.scanningName(), "Backup");
    dailyScanners.last().finish(testing::completed(diskTree({50 * MB}), 2));
    ASSERT_TRUE(waitForResult());
    EXPECT_EQ(*result, Result::finished);
    EXPECT_EQ(scans.scanningName(), std::nullopt);
    EXPECT_EQ(storedEntries(), 1u);
    ASSERT_EQ(scans.disks().size(), 1u);
    // Each access to the remembered volume that the pass began has also been ended.
    EXPECT_EQ(machine.accessScope->unbalanced().size(), 0u);

    clock->advance(3 * 3600);
    // Three hours later it is still the same UTC day, so an automatic pass reports finished
    // without making a scanner.
    pass(false);
    ASSERT_TRUE(waitForResult());
    EXPECT_EQ(*result, Result::finished);
    EXPECT_EQ(dailyScanners.count(), 1u) << "scanned today already";

    pass(true);
    EXPECT_EQ(dailyScanners.count(), 2u) << "a manual pass scans anyway";
    dailyScanners.last().finish(testing::completed(diskTree({60 * MB}), 2));
    ASSERT_TRUE(waitForResult());

    // A full day after the last pass the calendar day has changed for certain, whatever the time
    // of day was.
    clock->advance(24 * 3600);
    pass(false);
    EXPECT_EQ(dailyScanners.count(), 3u) << "a new day";
    dailyScanners.last().finish(testing::completed(diskTree({70 * MB}), 2));
    ASSERT_TRUE(waitForResult());
}

TEST_F(DailyScansTest, TheDayIsTheLocalCalendarDay) {
    // The calendar is replaced and the store reopened before enabledDaily() builds the model, so
    // both use the same days.
    calendar = sablemere::Calendar("Europe/Berlin");
    openStore();
    DailyScans& scans = enabledDaily();
    // 23:30 on 28 March, 00:30 on 29 March (one UTC day), then 23:30 on 29 March, after the clocks went forward.
    ASSERT_TRUE(scanAt(Date::fromUnixSeconds(1774737000), diskTree({50 * MB})));
    // Only 3600 seconds after the first scan. A rule that waited 24 hours, or one that went by UTC
    // days, would skip this pass.
    clock->set(Date::fromUnixSeconds(1774740600));
    pass(false);
    EXPECT_EQ(dailyScanners.count(), 2u) << "past midnight in Berlin";
    dailyScanners.last().finish(testing::completed(diskTree({60 * MB}), 2));
    ASSERT_TRUE(waitForResult());
    // 22 hours after the second scan. From 00:30 that would be 22:30, and the hour lost to summer
    // time makes it 23:30, still on 29 March in Berlin, while in UTC the date has moved from the
    // 28th to the 29th.
    clock->set(Date::fromUnixSeconds(1774819800));
    pass(false);
    ASSERT_TRUE(waitForResult());
    EXPECT_EQ(dailyScanners.count(), 2u) << "the same day in Berlin, the next one in UTC";
    (void)scans;
}

TEST_F(DailyScansTest, APassDefersAndScansNothing) {
    DailyScans& scans = enabledDaily();
    lowPowerOrHot = true;
    pass(false);
    ASSERT_TRUE(waitForResult());
    EXPECT_EQ(*result, Result::deferred);
    EXPECT_EQ(log.linesContaining("daily-scans: deferred, low power or hot").size(), 1u);
    lowPowerOrHot = false;

    // The caller's own reason to defer counts too, even with the machine cool and on full power.
    pass(false, [] { return true; });
    ASSERT_TRUE(waitForResult());
    EXPECT_EQ(*result, Result::deferred);
    EXPECT_EQ(dailyScanners.count(), 0u);

    // On battery the scheduled run does not start at all.
    onBattery = true;
    // Turning the daily snapshot on scheduled exactly one run. The passes started by hand above
    // added none.
    ASSERT_EQ(timers.size(), 1u);
    // Moved out and the list cleared before the call, because the run appends its next timer to
    // the same vector.
    auto due = std::move(timers.front());
    timers.clear();
    due();
    EXPECT_FALSE(scans.isPassRunning());
    EXPECT_EQ(timers.size(), 1u) << "tried again later";
    onBattery = false;
    due = std::move(timers.front());
    timers.clear();
    due();
    // Running the due action starts the pass directly, so no events have to be processed before
    // this check.
    EXPECT_TRUE(scans.isPassRunning());
    EXPECT_EQ(dailyScanners.count(), 1u);
}

TEST_F(DailyScansTest, TheUsersOwnScanStopsTheDailyScan) {
    DailyScans& scans = enabledDaily();
    pass(false);
    ASSERT_EQ(dailyScanners.count(), 1u);
    // With no scan by the user there is nothing to give way to, and the check leaves the daily
    // scan running.
    scans.checkRunningScan();
    EXPECT_EQ(dailyScanners.last().cancels, 0);

    dailyModel().setSource(folderSource(path("home/ann")));
    dailyModel().startScan();
    ASSERT_NE(dailyModel().scan(), nullptr);
    scans.checkRunningScan();
    EXPECT_EQ(dailyScanners.last().cancels, 1);
    // The stopped outcome carries a partial tree on purpose: it must not be stored as the snapshot
    // of the day.
    dailyScanners.last().finish(sablemere::ScanOutcome(sablemere::ScanOutcome::Stopped{}, diskTree({1}), {}, {}, 1));
    ASSERT_TRUE(waitForResult());
    EXPECT_EQ(*result, Result::deferred);
    EXPECT_EQ(storedEntries(), 0u);

    // The user's scan ends; a pass while it ran would have deferred before scanning.
    dailyModel().stopScan();
    // The user's scan is finished through `scanners`, and events run until the model lets go of
    // it, so no scan is left when the fixture is torn down.
    scanners.last().finish(sablemere::ScanOutcome(sablemere::ScanOutcome::Stopped{}, nullptr, {}, {}, 0));
    EXPECT_TRUE(processEventsUntil([this] { return dailyModel().scan() == nullptr; }));
}

// An opening that still reads the disk's saved snapshot scans or shows it next: a daily scan that runs stops,
// and a pass defers, as for the user's scan itself.
TEST_F(DailyScansTest, AnOpeningReadingItsSnapshotStopsAndDefersTheDailyScan) {
    const auto held = std::make_shared<testing::HeldSnapshotReads>();
    // A failed ASSERT returns from the test early. The guard releases the held reads in that case
    // too, so nothing stays blocked on them.
    const auto releaseAtEnd = qScopeGuard([held] { held->release(); });
    // The store that can hold its reads has to be in place before enabledDaily() makes the model
    // and passes the store on.
    store = harness.openOn(held, sablemere::HistoryStore::defaultSizeLimit, calendar);
    DailyScans& scans = enabledDaily();
    // Yesterday's snapshot gives the opening something to read. Being a day old, it also leaves
    // today's automatic pass with a disk to scan.
    ASSERT_TRUE(scanAt(Date{800000000 - 86400}, diskTree({50 * MB})));
    clock->set(Date{800000000});
    pass(false);
    ASSERT_EQ(dailyScanners.count(), 2u);

    // Reads are held only from here on, so the scans and summaries before this point ran normally.
    held->hold();
    const auto volume = dailyModel().disks().volumeFor(volumePath());
    ASSERT_TRUE(volume);
    dailyModel().openVolume(*volume);
    ASSERT_TRUE(dailyModel().isReadingStoredSnapshot());
    // No scan of the user's exists yet, so the cancellation that follows can only be due to the
    // reading.
    ASSERT_EQ(dailyModel().scan(), nullptr);
    scans.checkRunningScan();
    EXPECT_EQ(dailyScanners.last().cancels, 1);
    dailyScanners.last().finish(sablemere::ScanOutcome(sablemere::ScanOutcome::Stopped{}, diskTree({1}), {}, {}, 1));
    ASSERT_TRUE(waitForResult());
    EXPECT_EQ(*result, Result::deferred);
    // Even a manual pass defers here, although it would scan a disk already scanned today.
    pass(true);
    ASSERT_TRUE(waitForResult());
    EXPECT_EQ(*result, Result::deferred);
    EXPECT_EQ(dailyScanners.count(), 2u) << "no daily scan while the opening reads";

    held->release();
    ASSERT_TRUE(processEventsUntil([this] { return !dailyModel().isReadingStoredSnapshot(); }));
    ASSERT_NE(dailyModel().scan(), nullptr) << "yesterday's snapshot is shown and the disk scanned";
    dailyModel().stopScan();
    scanners.last().finish(sablemere::ScanOutcome(sablemere::ScanOutcome::Stopped{}, nullptr, {}, {}, 0));
    EXPECT_TRUE(processEventsUntil([this] { return dailyModel().scan() == nullptr; }));
}

TEST_F(DailyScansTest, OnePassAtATime) {
    DailyScans& scans = enabledDaily();
    pass(false);
    std::optional<Result> joined;
    // A second request during a pass joins it, even a manual one: no other scanner is made, and
    // both callbacks receive the one result.
    scans.scanDisks(true, [] { return false; }, [&joined](Result value) { joined = value; });
    EXPECT_EQ(dailyScanners.count(), 1u);
    dailyScanners.last().finish(testing::completed(diskTree({50 * MB}), 2));
    ASSERT_TRUE(waitForResult());
    EXPECT_EQ(joined, Result::finished);
    EXPECT_EQ(storedEntries(), 1u);
}

TEST_F(DailyScansTest, TurningOffOrQuittingStopsTheScanAndStoresNothing) {
    DailyScans& scans = enabledDaily();
    pass(false);
    scans.setEnabled(false);
    EXPECT_EQ(scans.scheduler(), nullptr);
    // Cancelling is only a request. The pass reports its result once the scanner has delivered its
    // outcome, which the next line does.
    EXPECT_EQ(dailyScanners.last().cancels, 1);
    dailyScanners.last().finish(sablemere::ScanOutcome(sablemere::ScanOutcome::Stopped{}, diskTree({1}), {}, {}, 1));
    ASSERT_TRUE(waitForResult());
    EXPECT_EQ(*result, Result::deferred);

    scans.setEnabled(true);
    pass(false);
    ASSERT_EQ(dailyScanners.count(), 2u);
    // The test keeps its own handle on the scanner, to finish it after DailyScans is gone.
    auto scanner = dailyScanners.made->back();
    daily.reset();
    EXPECT_EQ(scanner->cancels, 1);
    // The scanner ends after its owner went: its outcome finds nobody.
    scanner->finish(testing::completed(diskTree({50 * MB}), 2));
    testing::processPendingEvents();
    EXPECT_FALSE(result.has_value());
    EXPECT_EQ(storedEntries(), 0u);
    EXPECT_EQ(dailyModel().pendingHistoryWrites(), 0u);
}

TEST_F(DailyScansTest, TheHomeFolderRuleAppliesOnlyWhereTheSystemAsks) {
    // Puts the home folder on the volume "Backup", which makes that disk the one the rule applies
    // to.
    machine.homeFolder = path("vol/home/ann");
    // Asking first: a scan of the home disk records the answers it saw, after which nothing waits.
    for (const bool asks : {true, false}) {
        asksAboutUserFolders = asks;
        DailyScans& scans = enabledDaily();
        EXPECT_EQ(scans.waitingDisks(), asks ? std::vector<std::string>{"Backup"} : std::vector<std::string>{});
        pass(true);
        if (asks) {
            // The waiting disk is skipped, yet the pass still ends and reports, without making a
            // scanner.
            ASSERT_TRUE(waitForResult());
            EXPECT_EQ(dailyScanners.count(), 0u);
            EXPECT_EQ(log.linesContaining("daily-scans: skipped a disk").size(), 1u);
        } else {
            ASSERT_EQ(dailyScanners.count(), 1u);
            dailyScanners.last().finish(testing::completed(diskTree({50 * MB}), 2));
            ASSERT_TRUE(waitForResult());
            dailyScanners.made->clear();
        }
        daily.reset();
        processEventsUntil([this] { return dailyModel().pendingHistoryWrites() == 0; });
        destroyDailyModel();
    }
}

// Linux confines no application: every disk of the machine counts as remembered, one without a UUID by
// its volume key, but not an attached disk image. A pass that deferred goes on the next time with the disks
// not yet scanned that day; a scan stopped half-way starts again from the beginning, storing nothing of it.
TEST_F(DailyScansTest, UnconfinedEveryDiskIsScannedAndADeferredPassGoesOnWhereItStopped) {
    machine.sandboxed = false;
    const std::string plain = path("plain"), image = path("image");
    std::filesystem::create_directories(plain);
    std::filesystem::create_directories(image);
    machine.mount(plain, "ext4", 8, 33, "/dev/sdc1");
    machine.disk(8, 33, "/dev/sdc1", std::nullopt, std::string("Plain"));
    machine.mount(image, "ext4", 7, 0, "/dev/loop0");
    machine.disk(7, 0, "/dev/loop0", "IMAGE", std::string("Image"), {false, false, true, {}});
    // A disk counts as scanned today by the reading stored with its snapshot.
    machine.capacity("/", 500 * GB, 100 * GB);
    machine.capacity(plain, 100 * GB, 50 * GB);
    Disks& disks = dailyModel().disks();
    // Looking up each mount gets it listed. The image is included, so its absence from the daily
    // volumes below comes from the rule on disk images and not from being unknown.
    for (const std::string& point : {volumePath(), plain, image}) ASSERT_TRUE(disks.volumeFor(point));
    DailyScans& scans = makeDaily();
    scans.setEnabled(true);

    std::vector<std::string> names;
    for (const auto& volume : scans.dailyVolumes()) names.push_back(volume.name);
    const std::string startup = disks.volumeFor("/")->name;
    EXPECT_EQ(names, (std::vector<std::string>{startup, "Backup", "Plain"}));
    EXPECT_EQ(scans.coveredDiskKeys(), (std::set<std::string>{"ROOT", "VOL", "path:" + plain}));

    // The first disk is stored, the second is stopped half-way: the pass defers.
    pass(false);
    ASSERT_EQ(dailyScanners.count(), 1u);
    EXPECT_EQ(dailyScanners.last().root().fileSystemPath(), "/");
    dailyScanners.last().finish(testing::completed(diskTree({10 * MB}), 2));
    // The second scanner appears only after the first disk has been dealt with, which takes some
    // events; disks are scanned one after another.
    ASSERT_TRUE(processEventsUntil([this] { return dailyScanners.count() == 2; }));
    EXPECT_EQ(dailyScanners.last().root().fileSystemPath(), volumePath());
    dailyScanners.last().finish(sablemere::ScanOutcome(sablemere::ScanOutcome::Stopped{}, diskTree({1}), {}, {}, 1));
    ASSERT_TRUE(waitForResult());
    // A stop ends the whole pass: the third disk is not tried.
    EXPECT_EQ(*result, Result::deferred);

    // The next pass leaves the stored disk alone and scans the other two, the one without a UUID included.
    clock->advance(600);
    // Ten minutes later, on the same day. The startup disk is passed over without a scanner, so
    // the third scanner belongs to the volume that was stopped.
    pass(false);
    ASSERT_EQ(dailyScanners.count(), 3u);
    EXPECT_EQ(dailyScanners.last().root().fileSystemPath(), volumePath()) << "again from its beginning";
    dailyScanners.last().finish(testing::completed(diskTree({50 * MB}), 2));
    ASSERT_TRUE(processEventsUntil([this] { return dailyScanners.count() == 4; }));
    EXPECT_EQ(dailyScanners.last().root().fileSystemPath(), plain);
    EXPECT_EQ(scans.scanningName(), "Plain");
    dailyScanners.last().finish(testing::completed(diskTree({20 * MB}), 2));
    ASSERT_TRUE(waitForResult());
    EXPECT_EQ(*result, Result::finished);
    EXPECT_EQ(store->entries(HistorySource{"ROOT", ""}).size(), 1u);
    EXPECT_EQ(storedEntries(), 1u);
    EXPECT_EQ(store->entries(HistorySource{"path:" + plain, ""}).size(), 1u);
    EXPECT_TRUE(machine.accessScope->unbalanced().empty());

    clock->advance(600);
    pass(false);
    ASSERT_TRUE(waitForResult());
    EXPECT_EQ(dailyScanners.count(), 4u) << "every disk was scanned today";
}

TEST_F(DailyScansTest, ADiskImageWithSnapshotsIsToldInTheTrayButNotScannedDaily) {
    machine.sandboxed = false;
    const std::string image = path("image");
    std::filesystem::create_directories(image);
    machine.mount(image, "ext4", 7, 0, "/dev/loop0");
    machine.disk(7, 0, "/dev/loop0", "IMAGE", std::string("Image"), {false, false, true, {}});
    machine.capacity(image, 10 * GB, 4 * GB);
    ASSERT_TRUE(dailyModel().disks().volumeFor(volumePath()));
    ASSERT_TRUE(dailyModel().disks().volumeFor(image));
    // Scanned by the user, yesterday and today, 30 MB more today.
    constexpr double day = 86400;
    const Date today = clock->now();
    // Saved directly into the store, as the daily pass would never scan the image: 20 MB yesterday
    // and 50 MB today give the change of 30 MB.
    for (const auto& [date, size] : {std::pair{today.addingSeconds(-day), 20 * MB}, std::pair{today, 50 * MB}}) {
        ASSERT_TRUE(store->save(sablemere::storefixture::encoded(sablemere::storefixture::snapshotAt(date, {{"", size}})),
                                HistorySource{"IMAGE", ""}, std::nullopt, std::nullopt));
    }
    DailyScans& scans = makeDaily();
    scans.setEnabled(true);
    EXPECT_FALSE(scans.coveredDiskKeys().contains("IMAGE")) << "the daily pass leaves disk images alone";

    // Only the image has snapshots, so it alone gets a summary; "Backup" is covered by the daily
    // pass but has none yet.
    ASSERT_EQ(scans.disks().size(), 1u);
    EXPECT_EQ(scans.disks()[0].volume.name, "Image");
    const auto disks = scans.menuBarDisks({});
    const auto listed = std::find_if(disks.begin(), disks.end(), [](const auto& d) { return d.id == "IMAGE"; });
    ASSERT_NE(listed, disks.end());
    EXPECT_EQ(listed->change, 30 * MB);

    // Its row tells its snapshot's change like any disk's; a disk without snapshots still invites a scan.
    const auto panel = MenuBarPanelContent::make(dailyModel(), scans, today);
    std::map<std::string, PanelDiskContent> rows;
    for (const auto& row : panel.rows) {
        // A row without changes passes a null pointer, and that is the case in which the panel
        // invites a first scan.
        rows.emplace(row.volume.name, PanelDiskContent::make(row.volume, row.changes ? &*row.changes : nullptr,
                                                             std::nullopt, false, today, machine.homeFolder));
    }
    ASSERT_TRUE(rows.contains("Image"));
    EXPECT_EQ(rows.at("Image").snapshotLine, std::nullopt) << "taken today";
    ASSERT_EQ(rows.at("Image").changes.size(), 1u);
    EXPECT_EQ(rows.at("Image").changes[0].since, "since yesterday");
    ASSERT_TRUE(rows.contains("Backup"));
    EXPECT_EQ(rows.at("Backup").snapshotLine, "No snapshots yet: scan it once in Ferrowind.");
    // A pass would scan none of the disks with a summary: there is nothing to scan now.
    EXPECT_FALSE(panel.canScanNow);
}

TEST_F(DailyScansTest, SummariesOfDayAndMonth) {
    DailyScans& scans = enabledDaily();
    constexpr double day = 86400;
    const Date today = Date{800000000};
    // The totals are 500 MB forty days ago, 550 MB yesterday and 620 MB today, so the day changes
    // by 70 MB and the month by 120 MB.
    ASSERT_TRUE(scanAt(today.addingSeconds(-40 * day), diskTree({100 * MB, 100 * MB, 100 * MB, 100 * MB, 100 * MB})));
    ASSERT_TRUE(scanAt(today.addingSeconds(-day), diskTree({150 * MB, 100 * MB, 100 * MB, 100 * MB, 100 * MB})));
    ASSERT_TRUE(scanAt(today, diskTree({150 * MB, 130 * MB, 120 * MB, 140 * MB, 80 * MB})));

    ASSERT_EQ(scans.disks().size(), 1u);
    // A copy, so the comparison after the refresh sets the new summary against the old values and
    // not against itself.
    const DiskChanges summary = scans.disks()[0];
    EXPECT_EQ(summary.scannedAt, today);
    ASSERT_TRUE(summary.day);
    EXPECT_EQ(summary.day->bytes, 70 * MB);
    EXPECT_EQ(summary.day->since, today.addingSeconds(-day));
    ASSERT_TRUE(summary.month);
    EXPECT_EQ(summary.month->bytes, 120 * MB);
    // Measured from forty days ago, all five folders changed: +50, +30, +20, +40 and -20 MB. Three
    // are listed, and folder0 with the largest growth comes first.
    ASSERT_EQ(summary.hotspots.size(), 3u);
    EXPECT_EQ(summary.hotspots[0].relativePath, "folder0");
    EXPECT_EQ(summary.hotspotsSince, today.addingSeconds(-40 * day));

    // No snapshot has been added since the last summary, so the refresh can reuse both
    // comparisons.
    snapshotReads = 0;
    scans.refresh();
    EXPECT_EQ(snapshotReads, 0) << "both comparisons kept";
    EXPECT_EQ(scans.disks()[0], summary);

    // Exceeded fullness rules mark their disk; other kinds and other paths do not.
    const auto rule = [](std::string path, sablemere::SpaceAlert::Condition condition) {
        return sablemere::SpaceAlert{"00000000-0000-0000-0000-000000000001", std::move(path), condition};
    };
    // The volume is 60 percent full, over the limit of 50. The second rule is about size, and the
    // third names a folder inside the disk, so neither marks the disk itself.
    const struct {
        sablemere::SpaceAlert rule;
        bool alerted;
    } cases[] = {
        {rule(volumePath(), sablemere::SpaceAlert::Condition::diskUsed(50)), true},
        {rule(volumePath(), sablemere::SpaceAlert::Condition::size(GB)), false},
        {rule(volumePath() + "/folder0", sablemere::SpaceAlert::Condition::diskUsed(50)), false},
    };
    for (const auto& item : cases) {
        const auto disks = scans.menuBarDisks({item.rule});
        const auto found = std::find_if(disks.begin(), disks.end(), [](const auto& d) { return d.id == "VOL"; });
        ASSERT_NE(found, disks.end());
        EXPECT_EQ(found->isAlerted, item.alerted) << item.rule.path;
        EXPECT_EQ(found->name, "Backup");
        // The menu bar tells the change since yesterday, 70 MB, not the 120 MB of the month.
        EXPECT_EQ(found->change, 70 * MB);
        EXPECT_EQ(found->capacity, 1000 * GB);
        EXPECT_EQ(found->available, 400 * GB);
    }
    const auto disks = scans.menuBarDisks({});
    const auto startup = std::find_if(disks.begin(), disks.end(), [](const auto& d) { return d.id == "ROOT"; });
    ASSERT_NE(startup, disks.end()) << "every mounted disk, also without remembered access";
    // The startup disk is listed with its name and space, but without a snapshot its change stays
    // unknown, which is not the same as zero.
    EXPECT_FALSE(startup->change);
}

// The summaries are worked out on the GUI thread, which never waits for memory: while other work holds nearly
// all that snapshot readings may take, a refresh reads what fits now and leaves the rest unknown, and nothing
// read is held once it returns.
TEST_F(DailyScansTest, ASummaryReadsOnlyWhatFitsNowAndHoldsNothingAfter) {
    DailyScans& scans = enabledDaily();
    constexpr double day = 86400;
    const Date today = Date{800000000};
    ASSERT_TRUE(scanAt(today.addingSeconds(-40 * day), diskTree({100 * MB, 100 * MB})));
    ASSERT_TRUE(scanAt(today.addingSeconds(-day), diskTree({150 * MB, 100 * MB})));
    ASSERT_TRUE(scanAt(today, diskTree({150 * MB, 130 * MB})));
    ASSERT_EQ(scans.disks().size(), 1u);
    const DiskChanges summary = scans.disks()[0];
    // Both comparisons are known at this point, so their absence later is the effect of the
    // missing memory.
    ASSERT_TRUE(summary.day && summary.month);
    sablemere::SnapshotReadingBudget& budget = sablemere::SnapshotReadingBudget::process();
    ASSERT_TRUE(processEventsUntil([&] { return budget.reserved() == 0; })) << "a refresh holds what it read";

    // A worker's turn holds all but a few bytes, and gives them back only when told.
    std::promise<void> holding;
    // Two signals in opposite directions: `holding` tells the test that the memory is taken, `end`
    // tells the worker to give it back.
    std::promise<void> end;
    std::jthread worker([&] {
        sablemere::SnapshotReadingBudget::Turn turn;
        auto most = budget.reserve(budget.total() - 16);
        // The turn owns the reservation, so the memory is returned when the worker's function ends
        // and not before.
        if (most) turn.hold(std::move(*most));
        holding.set_value();
        end.get_future().wait();
    });
    holding.get_future().wait();
    ASSERT_EQ(budget.reserved(), budget.total() - 16);
    // A new snapshot of today makes both comparisons new: the refresh returns without waiting for the worker,
    // which is still holding, and the changes it cannot read now are unknown.
    ASSERT_TRUE(scanAt(today.addingSeconds(3600), diskTree({150 * MB, 140 * MB})));
    scans.refresh();
    ASSERT_EQ(scans.disks().size(), 1u);
    // The date of the newest snapshot is known even now; only the comparisons need the snapshots
    // themselves.
    EXPECT_EQ(scans.disks()[0].scannedAt, today.addingSeconds(3600));
    EXPECT_FALSE(scans.disks()[0].day);
    EXPECT_FALSE(scans.disks()[0].month);
    end.set_value();
    // Joined before the refresh, so the reservation is certainly gone when the summary is worked
    // out again.
    worker.join();

    // Once the memory is back, the next refresh reads them.
    snapshotReads = 0;
    scans.refresh();
    EXPECT_GT(snapshotReads, 0);
    ASSERT_TRUE(scans.disks()[0].day);
    // Today's later snapshot holds 290 MB and yesterday's 250 MB, which gives 40 MB. Measured
    // against the earlier one of the same day, 280 MB, it would be only 10.
    EXPECT_EQ(scans.disks()[0].day->bytes, 40 * MB);
    EXPECT_EQ(budget.reserved(), 0u);
}

TEST_F(DailyScansTest, ASummaryWithOneSnapshotAndNoSummaryWhileOff) {
    DailyScans& scans = enabledDaily();
    ASSERT_TRUE(scanAt(Date{800000000}, diskTree({50 * MB})));
    ASSERT_EQ(scans.disks().size(), 1u);
    // A single snapshot has nothing to be compared with, so both changes are absent and not zero.
    EXPECT_FALSE(scans.disks()[0].day);
    EXPECT_FALSE(scans.disks()[0].month);
    EXPECT_TRUE(scans.disks()[0].hotspots.empty());
    EXPECT_FALSE(scans.disks()[0].hotspotsSince);

    scans.setEnabled(false);
    // Turning the daily snapshot off hides the item as well, since nothing was chosen for it, and
    // with neither on no summaries are kept.
    EXPECT_TRUE(scans.disks().empty());
    scans.setShowsMenuBarItem(true);
    EXPECT_EQ(scans.disks().size(), 1u) << "the tray item alone keeps the summaries";
    EXPECT_TRUE(scans.waitingDisks().empty());
}

}  // namespace
}  // namespace ferrowind
