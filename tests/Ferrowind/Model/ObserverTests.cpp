// What keeps the model current: the mount table's changes, the clock, the keys of an open folder search,
// and whether a side panel lies over the content.

#include <thread>

#include <QSignalSpy>
#include <gtest/gtest.h>

#include "tests/Ferrowind/Model/AppModelFixture.hpp"
#include "Ferrowind/Shell/PanelLayout.hpp"
#include "Ferrowind/Platform/MountChange.hpp"
#include "Ferrowind/Platform/MountWatcher.hpp"
#include "Ferrowind/Sources/Disks.hpp"
#include "tests/SablemereCore/History/HistoryStoreFixture.hpp"
#include "tests/SablemereCore/Maps/HandMadeTree.hpp"
#include "SablemereCore/History/HistoryStore.hpp"
#include "SablemereCore/History/VolumeMeasurement.hpp"
#include "SablemereCore/Platform/MountTable.hpp"

namespace ferrowind {
namespace {

using namespace sablemere::handmade;
using testing::AppModelTest;

sablemere::MountEntry entry(std::string point, std::uint32_t minor, std::string root = "/") {
    sablemere::MountEntry made;
    made.mountPoint = std::move(point);
    made.deviceMajor = 8;
    made.deviceMinor = minor;
    made.root = std::move(root);
    return made;
}

TEST(MountChange, TellsMountsUnmountsAndMoves) {
    using Kind = MountChange::Kind;
    const std::vector<sablemere::MountEntry> before{entry("/", 1), entry("/media/ann/a", 17), entry("/media/ann/b", 33),
                                                    entry("/srv/sub", 49, "/@sub")};
    const std::vector<sablemere::MountEntry> after{entry("/", 1), entry("/media/ann/c", 65), entry("/mnt/b", 33),
                                                   entry("/srv/other", 49, "/@other")};
    EXPECT_EQ(MountChange::between(before, after),
              (std::vector<MountChange>{{Kind::unmounted, "/media/ann/a"},
                                        {Kind::unmounted, "/srv/sub"},
                                        {Kind::renamed, "/mnt/b"},
                                        {Kind::mounted, "/media/ann/c"},
                                        {Kind::mounted, "/srv/other"}}));
    EXPECT_TRUE(MountChange::between(after, after).empty());
}

class ObserverTest : public AppModelTest {
protected:
    ObserverTest() {
        machine.mount("/media/ann/stick", "vfat", 8, 17, "/dev/sdb1");
        machine.disk(8, 17, "/dev/sdb1", "STICK", std::nullopt, {true, true, false, {}});
        model().mountInfoPath = path("mountinfo");  // a plain file: it never signals
        model().delay = [this](QObject*, std::chrono::milliseconds after, std::function<void()> action) {
            delays.push_back(after);
            delayed.push_back(std::move(action));
        };
        model().disks().refresh();
        model().startObserving();
    }

    bool lists(const std::string& point) {
        const auto& volumes = model().disks().volumes();
        return std::any_of(volumes.begin(), volumes.end(),
                           [&](const auto& volume) { return volume.url.fileSystemPath() == point; });
    }
    /// Runs the delayed retries in order, `before(i)` ahead of the i-th (0-based).
    void runDelayed(const std::function<void(std::size_t)>& before = {}) {
        for (std::size_t i = 0; i < delayed.size(); ++i) {
            if (before) before(i);
            delayed[i]();
        }
    }
    void showResultOf(const std::string& mountPoint) {
        sablemere::ScanScope scope;
        scope.selectedURL = sablemere::FileURL::directory(mountPoint);
        scope.scanRoot = scope.selectedURL;
        scope.kind = sablemere::SourceKind::volume;
        scope.mount.mountPoint = mountPoint;
        model().setSource(ScanSource::make(testing::volumeEntry(mountPoint, "STICK"), scope, sablemere::ScanCoverage::whole(),
                                           std::nullopt, std::set<std::string>{}, std::vector<ScanSource::Access>{},
                                           machine.environment()));
        ResultState state;
        state.tree = makeTree({folder(-1, "stick"), file(0, "a", 10)});
        model().showResult(state, nullptr, nullptr);
    }

    std::vector<std::chrono::milliseconds> delays;
    std::vector<std::function<void()>> delayed;
};

TEST_F(ObserverTest, StartingTwiceInstallsOneWatcherAndOneClock) {
    auto* watcher = model().mountWatcher();
    model().startObserving();
    EXPECT_EQ(model().mountWatcher(), watcher);
    EXPECT_EQ(model().findChildren<MountWatcher*>().size(), 1);
}

TEST_F(ObserverTest, MountsAndUnmountsRefreshTheDiskList) {
    ASSERT_TRUE(lists("/media/ann/stick"));
    machine.mount("/media/ann/new", "ext4", 8, 33, "/dev/sdc1");
    machine.disk(8, 33, "/dev/sdc1", "NEW");
    model().mountWatcher()->notify();
    EXPECT_TRUE(lists("/media/ann/new"));
    machine.unmount("/media/ann/stick");
    model().mountWatcher()->notify();
    EXPECT_FALSE(lists("/media/ann/stick"));
    EXPECT_TRUE(delays.empty());
}

TEST_F(ObserverTest, UnmountingTheShownSourcesVolumeMarksTheResultDisconnected) {
    showResultOf("/media/ann/stick");
    machine.mount("/media/ann/other", "ext4", 8, 33, "/dev/sdc1");
    machine.disk(8, 33, "/dev/sdc1", "OTHER");
    model().mountWatcher()->notify();
    machine.unmount("/media/ann/other");
    model().mountWatcher()->notify();
    EXPECT_FALSE(model().resultState()->notice);
    machine.unmount("/media/ann/stick");
    model().mountWatcher()->notify();
    ASSERT_TRUE(model().resultState()->notice);
    EXPECT_EQ(model().resultState()->notice->kind, ResultState::Notice::Kind::sourceDisconnected);
}

TEST_F(ObserverTest, ARenameNotListedYetIsRetriedUntilItIs) {
    // Moved to a place the disk list shows only once something asks for it.
    machine.unmount("/media/ann/stick");
    machine.mount("/srv/stick", "vfat", 8, 17, "/dev/sdb1");
    model().mountWatcher()->notify();
    ASSERT_EQ(delays.size(), 1u);
    EXPECT_EQ(delays[0], std::chrono::milliseconds(300));
    runDelayed([&](std::size_t i) {
        if (i == 2) {
            ASSERT_TRUE(model().disks().volumeFor("/srv/stick/x"));
        }
    });
    EXPECT_EQ(delays.size(), 3u);
}

TEST_F(ObserverTest, ARenameNeverListedStopsAfterTenRetries) {
    machine.unmount("/media/ann/stick");
    machine.mount("/srv/stick", "vfat", 8, 17, "/dev/sdb1");
    model().mountWatcher()->notify();
    QSignalSpy refreshed(&model().disks(), &Disks::volumesChanged);
    runDelayed();
    EXPECT_EQ(delays.size(), 10u);
    EXPECT_FALSE(lists("/srv/stick"));
}

/// The disk list read before the mount table's watch starts, as the space watch or a start into the tray
/// read it.
class EarlyListTest : public AppModelTest {
protected:
    EarlyListTest() {
        machine.mount("/media/ann/stick", "vfat", 8, 17, "/dev/sdb1");
        machine.disk(8, 17, "/dev/sdb1", "STICK");
        model().mountInfoPath = path("mountinfo");  // a plain file: it never signals
        model().disks().refresh();
    }
    bool lists(const std::string& point) {
        const auto& volumes = model().disks().volumes();
        return std::any_of(volumes.begin(), volumes.end(),
                           [&](const auto& volume) { return volume.url.fileSystemPath() == point; });
    }
};

TEST_F(EarlyListTest, ADiskMountedBeforeTheWatchStartsIsListedAtOnce) {
    // Mounted after the list was read but before the watch read the table it compares with: no later
    // change of the table tells of it, so the start of the watch must list it.
    machine.mount("/media/ann/late", "ext4", 8, 33, "/dev/sdc1");
    machine.disk(8, 33, "/dev/sdc1", "LATE");
    ASSERT_FALSE(lists("/media/ann/late"));
    model().startObserving();
    EXPECT_TRUE(lists("/media/ann/late"));

    // A change of the table that leaves it alone keeps it; the other disk's unmount is seen.
    machine.unmount("/media/ann/stick");
    model().mountWatcher()->notify();
    EXPECT_TRUE(lists("/media/ann/late"));
    EXPECT_FALSE(lists("/media/ann/stick"));
}

/// Disks with a history that come and go while the program runs: what a restart would show must show at once.
class ReturningDiskTest : public AppModelTest {
protected:
    ReturningDiskTest() {
        files = std::make_shared<sablemere::storefixture::FaultyFileSystem>();
        store = std::make_shared<sablemere::HistoryStore>(root.path() / "History", sablemere::Calendar::utc(),
                                                          sablemere::HistoryStore::defaultSizeLimit,
                                                          [c = clock] { return c->now(); }, files);
        for (const auto* key : {"STICK", "path:/tmp/ram"}) {
            EXPECT_TRUE(store->record(sablemere::VolumeMeasurement{clock->now(), 1000, 400, std::nullopt}, key));
        }
        mountStick(true);
        model().mountInfoPath = path("mountinfo");  // a plain file: it never signals
        model().delay = [this](QObject*, std::chrono::milliseconds, std::function<void()> action) {
            delayed.push_back(std::move(action));
        };
        model().setHistory(store);
        model().disks().refresh();
        model().connectHistory();
        model().startObserving();
        testing::settleBackgroundWork();
    }

    /// The stick as udev describes it; without its UUID link, as it is for a moment after the mount.
    void mountStick(bool linked) {
        machine.mount("/media/ann/stick", "ext4", 7, 0, "/dev/loop0");
        machine.disk(7, 0, "/dev/loop0", linked ? std::optional<std::string>("STICK") : std::nullopt, std::nullopt,
                     {false, false, true, {}});
    }
    bool hasTimeline(const std::string& point) { return model().volumeTimelines().contains(point); }
    void notify() {
        model().mountWatcher()->notify();
        testing::settleBackgroundWork();
    }
    void runDelayed() {
        auto due = std::move(delayed);
        delayed.clear();
        for (auto& action : due) action();
        testing::settleBackgroundWork();
    }

    std::shared_ptr<sablemere::storefixture::FaultyFileSystem> files;
    std::shared_ptr<sablemere::HistoryStore> store;
    std::vector<std::function<void()>> delayed;
};

TEST_F(ReturningDiskTest, ADiskMountedAgainShowsItsTimelineReadOffTheGUIThread) {
    ASSERT_TRUE(hasTimeline("/media/ann/stick"));
    machine.unmount("/media/ann/stick");
    notify();
    EXPECT_FALSE(hasTimeline("/media/ann/stick"));

    files->forgetCalls();
    mountStick(true);
    notify();
    EXPECT_TRUE(hasTimeline("/media/ann/stick"));
    const auto readers = files->threadsOf("readFile", "STICK.log");
    EXPECT_FALSE(readers.empty());
    EXPECT_FALSE(readers.contains(std::this_thread::get_id()));
    EXPECT_TRUE(delayed.empty()) << "its UUID was linked with the mount";
}

TEST_F(ReturningDiskTest, AUUIDThatUdevLinksAfterTheMountIsWaitedFor) {
    machine.unmount("/media/ann/stick");
    notify();
    machine.deviceTable->uuids.clear();
    mountStick(false);
    notify();
    // Listed by its mount path until its link comes: a key with no history.
    EXPECT_FALSE(hasTimeline("/media/ann/stick"));
    ASSERT_EQ(delayed.size(), 1u);
    runDelayed();
    ASSERT_EQ(delayed.size(), 1u) << "still no link: asked again";
    machine.deviceTable->uuids.push_back({"STICK", 7, 0});
    runDelayed();
    EXPECT_TRUE(hasTimeline("/media/ann/stick"));
    EXPECT_TRUE(delayed.empty());
}

TEST_F(ReturningDiskTest, NoLinkIsWaitedForWhereNoBlockDeviceIsAndTheWaitEnds) {
    // A share has no block device and so never a UUID.
    machine.mount("/mnt/share", "nfs4", 0, 60, "nas:/export");
    notify();
    EXPECT_TRUE(delayed.empty());

    // A block device that udev never links is asked about a bounded number of times.
    machine.mount("/media/ann/raw", "ext4", 8, 49, "/dev/sdd1");
    machine.disk(8, 49, "/dev/sdd1", std::nullopt);
    notify();
    int retries = 0;
    while (!delayed.empty() && retries < 100) {
        runDelayed();
        ++retries;
    }
    EXPECT_EQ(retries, AppModel::refreshRetryLimit);
}

TEST_F(ReturningDiskTest, ADiskALookupAddsShowsItsTimeline) {
    // A RAM disk is not listed until something of it is looked up (a rule, a favourite, a scan).
    machine.mount("/tmp/ram", "tmpfs", 0, 70, "tmpfs");
    notify();
    ASSERT_FALSE(hasTimeline("/tmp/ram"));
    ASSERT_TRUE(model().disks().volumeFor("/tmp/ram/folder"));
    testing::settleBackgroundWork();
    EXPECT_TRUE(hasTimeline("/tmp/ram"));
}

TEST_F(ObserverTest, TheClockNotifiesOnlyWhenTheTimeMoved) {
    QSignalSpy changed(&model(), &AppModel::clockChanged);
    model().tickClock();
    EXPECT_EQ(changed.count(), 0);
    clock->advance(30);
    model().tickClock();
    EXPECT_EQ(changed.count(), 1);
    EXPECT_EQ(model().clock(), clock->now());
}

TEST_F(ObserverTest, KeysPassWithoutAnOpenFolderSearchOrWithModifiers) {
    using Context = AppModel::KeyContext;
    struct Case {
        const char* what;
        int key;
        Qt::KeyboardModifiers modifiers;
        Context context;
    };
    for (const auto& c : {Case{"Escape", Qt::Key_Escape, Qt::NoModifier, Context{}},
                          Case{"Return", Qt::Key_Return, Qt::NoModifier, Context{}},
                          Case{"Ctrl+Escape", Qt::Key_Escape, Qt::ControlModifier, Context{}},
                          Case{"Escape with a sheet", Qt::Key_Escape, Qt::NoModifier, Context{.hasModalDialog = true}},
                          Case{"Escape in a tool window", Qt::Key_Escape, Qt::NoModifier, Context{.isToolWindow = true}}}) {
        EXPECT_FALSE(model().handleKey(c.key, c.modifiers, c.context)) << c.what;
    }
}

TEST_F(ObserverTest, TheContentIsCoveredOnlyByAPanelOverIt) {
    model().setSource(folderSource(machine.homeFolder));
    auto& panels = model().panels();
    panels.delay = [](QObject*, std::chrono::milliseconds, std::function<void()> action) { action(); };
    panels.setWindowContentWidth(1100);
    if (!panels.state(PanelLayout::Side::sidebar).isPinned) panels.toggleKeptOpen(PanelLayout::Side::sidebar, false);
    if (panels.state(PanelLayout::Side::inspector).isPinned) panels.toggleKeptOpen(PanelLayout::Side::inspector, false);
    ASSERT_TRUE(panels.fitsPinned(PanelLayout::Side::sidebar));
    EXPECT_TRUE(model().isContentUncovered());

    model().setPointerOnMap(true);
    model().setFolderCard("/home/ann/Music");
    model().isFolderCardInDetail = true;
    panels.setHovering(PanelLayout::Side::inspector, true);
    EXPECT_FALSE(model().isContentUncovered());
    // The layout told the model, which let go of what the pointer held on the content.
    EXPECT_FALSE(model().pointerOnMap());
    EXPECT_FALSE(model().folderCard());

    model().setPrefersCompactLayout(true);
    EXPECT_TRUE(model().isContentUncovered());
}

TEST_F(ObserverTest, TheCompactLayoutTogglesOnlyWithASource) {
    model().toggleCompactLayout();
    EXPECT_FALSE(model().prefersCompactLayout());
    model().setSource(folderSource(machine.homeFolder));
    model().toggleCompactLayout();
    EXPECT_TRUE(model().prefersCompactLayout());
}

}  // namespace
}  // namespace ferrowind
