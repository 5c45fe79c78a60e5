// The model's favourites: the folder list rebuilt from the stored favourites, drops, removal, disk numbers,
// the folder on screen and which row shows as open.

#include <thread>

#include <QSignalSpy>
#include <gtest/gtest.h>

#include "tests/Ferrowind/Model/AppModelFixture.hpp"
#include "Ferrowind/Sidebar/FolderFavorites.hpp"
#include "Ferrowind/Sidebar/FolderSizes.hpp"
#include "Ferrowind/Sources/Disks.hpp"
#include "SablemereCore/History/HistoryStore.hpp"
#include "tests/SablemereCore/Maps/HandMadeTree.hpp"
#include "SablemereCore/History/SnapshotComparison.hpp"
#include "tests/SablemereCore/History/HistoryStoreFixture.hpp"

namespace ferrowind {
namespace {

using namespace sablemere::handmade;
using sablemere::NodeID;
using Paths = std::vector<std::string>;

// Runs the model's favourite operations against real folders and a defaults file. The stored paths
// and the list the model shows are read by separate helpers, because a test often has to prove
// that both changed, or that neither did.
class FavoriteOperationsTest : public testing::AppModelTest {
protected:
    // Creates the folder on disk as well as naming it, since a drop accepts only folders that
    // exist.
    std::string folderAt(std::string_view relative) {
        const std::string made = path(relative);
        std::filesystem::create_directories(made);
        return made;
    }
    static QUrl url(const std::string& path) { return QUrl::fromLocalFile(QString::fromStdString(path)); }
    // Writes to the store without telling the model, so the shown list stays as it was until a
    // reload or a model operation rebuilds it.
    void setFavorites(const Paths& paths) { model().folderFavorites().write(paths, machine.homeFolder); }
    Paths favorites() { return model().folderFavorites().paths(machine.homeFolder); }
    Paths shownPaths() {
        Paths paths;
        for (const auto& item : model().folderItems()) paths.push_back(item.path);
        return paths;
    }
};

// Nothing has been stored yet, and the list falls back to the home folder under a fixed name.
TEST_F(FavoriteOperationsTest, AFirstStartListsHome) {
    model().reloadFolderItems();
    ASSERT_EQ(model().folderItems().size(), 1u);
    EXPECT_EQ(model().folderItems()[0].name, "Home");
    EXPECT_EQ(model().folderItems()[0].path, machine.homeFolder);
    // Attached after the first reload, so it counts only what the second, unchanged one sends.
    QSignalSpy changed(&model(), &AppModel::folderItemsChanged);
    model().reloadFolderItems();
    EXPECT_EQ(changed.count(), 0) << "an equal list notifies nobody";
}

// The index counts rows of the list as it was before the drop, so dropped folders that were
// already listed above it must be discounted.
TEST_F(FavoriteOperationsTest, DroppedFoldersKeepTheirDroppedOrder) {
    const auto a = folderAt("A"), b = folderAt("B"), c = folderAt("C"), x = folderAt("X"), y = folderAt("Y");
    struct Case {
        const char* what;
        Paths before;
        Paths dropped;
        std::optional<std::int64_t> index;
        Paths after;
    };
    // Moving x to 3 in x, y, a first takes x out, which leaves y, a and turns 3 into 2: y, a, x.
    // Dropping x and b at 2 turns 2 into 1 for the same reason: y, x, b, a. Dropping y and b at 1
    // keeps the 1, because y stood at the index and not above it: x, y, b, a.
    for (const auto& k : std::vector<Case>{
             {"two new at 0", {x, y}, {a, b}, 0, {a, b, x, y}},
             {"a listed one and a new one", {x, y}, {y, a}, 0, {y, a, x}},
             {"three on row 2", {x, y, a, b}, {c, path("D"), path("E")}, 2, {x, y, c, path("D"), path("E"), a, b}},
             {"moved to the end strip", {x, y, a}, {x}, 3, {y, a, x}},
             {"a listed one from above and a new one", {x, y, a}, {x, b}, 2, {y, x, b, a}},
             {"a listed one at the index and a new one", {x, y, a}, {y, b}, 1, {x, y, b, a}},
             {"without an index", {x}, {a, b}, std::nullopt, {x, a, b}},
             {"onto an empty list", {}, {a}, 0, {a}},
         }) {
        // The table names D and E by path only, so they are made here, before the drop looks for
        // them; making them again in later rounds does no harm.
        std::filesystem::create_directories(path("D"));
        std::filesystem::create_directories(path("E"));
        setFavorites(k.before);
        // Set to some row beforehand, so that the last check of the round proves the drop cleared
        // the insertion mark.
        model().setFavoriteDropIndex(1);
        std::vector<QUrl> urls;
        for (const auto& p : k.dropped) urls.push_back(url(p));
        EXPECT_TRUE(model().dropFavorites(urls, k.index)) << k.what;
        EXPECT_EQ(favorites(), k.after) << k.what;
        EXPECT_EQ(shownPaths(), k.after) << k.what;
        EXPECT_FALSE(model().favoriteDropIndex()) << k.what;
    }
}

TEST_F(FavoriteOperationsTest, OnlyExistingLocalFoldersAreTaken) {
    const auto x = folderAt("X");
    const std::string file = path("file.txt");
    std::ofstream(file) << "x";
    setFavorites({x});
    // A plain file, a path that doesn't exist, a remote address and an empty drop are each
    // refused, and the insertion mark is cleared even then.
    for (const auto& urls : std::vector<std::vector<QUrl>>{
             {url(file)}, {url(path("gone"))}, {QUrl("https://example.com/x")}, {}}) {
        model().setFavoriteDropIndex(0);
        EXPECT_FALSE(model().dropFavorites(urls, 0));
        EXPECT_EQ(favorites(), Paths{x});
        EXPECT_FALSE(model().favoriteDropIndex());
    }
}

// Separates the two outcomes of a drop: a folder new to the list is also remembered for access,
// one already there only changes its place.
TEST_F(FavoriteOperationsTest, ANewFavoriteHasItsAccessRememberedAndAListedOneIsOnlyMoved) {
    const auto a = folderAt("A"), x = folderAt("X");
    setFavorites({x});
    model().dropFavorites({url(a)}, 0);
    EXPECT_TRUE(model().disks().rememberedFolders().contains(a));
    // Forgets what the first drop remembered and reloads, so that the folder could only be back in
    // the set if the second drop put it there.
    model().disks().folderStore().forget(a);
    model().disks().reloadRemembered();
    // The list is a, x, so index 2 is its end; once a is taken out that becomes 1, and the result
    // is x, a.
    model().dropFavorites({url(a)}, 2);
    EXPECT_EQ(favorites(), (Paths{x, a}));
    EXPECT_FALSE(model().disks().rememberedFolders().contains(a)) << "a moved favourite remembers nothing new";
}

TEST_F(FavoriteOperationsTest, RemovingAFavoriteClearsItsHoverAndCard) {
    const auto x = folderAt("X"), y = folderAt("Y");
    setFavorites({x, y});
    model().hoverFolder(x, true);
    model().toggleFolderCard(x, true, false);
    // The trailing slash checks that the path is normalised before it is compared with the list,
    // the hover and the card.
    model().removeFavorite(x + "/");
    EXPECT_EQ(shownPaths(), Paths{y});
    EXPECT_FALSE(model().hoveredFolder());
    EXPECT_FALSE(model().folderCard());
    model().hoverFolder(y, true);
    // x is no longer listed, and removing it again must leave the hover on another row alone.
    model().removeFavorite(x);
    EXPECT_EQ(model().hoveredFolder(), y);
}

TEST_F(FavoriteOperationsTest, AddToFavoritesAppendsWithoutRememberingAccess) {
    const auto x = folderAt("X"), a = folderAt("A");
    setFavorites({a, x});
    // a is already listed first, so adding it moves it to the end instead of listing it twice.
    model().addFavorite(a);
    EXPECT_EQ(favorites(), (Paths{x, a}));
    EXPECT_TRUE(model().isFavorite(a + "/"));
    EXPECT_FALSE(model().isFavorite(path("B")));
    EXPECT_FALSE(model().disks().rememberedFolders().contains(a));
}

// Each operation must leave the shown list, the values in memory and the file as they were, and
// raise an alert naming the cause.
TEST_F(FavoriteOperationsTest, AChangeTheStoreCannotTakeIsTakenBackAndTheWindowSaysWhy) {
    const auto x = folderAt("X"), y = folderAt("Y"), a = folderAt("A");
    setFavorites({x, y});
    // A folder where the lock file belongs stops every writer, root included.
    const std::filesystem::path lock = suite->file().string() + ".lock";
    // Writing the favourites above may have left a lock file, and a folder can't be created where
    // a file stands.
    std::filesystem::remove(lock);
    // The inner folder keeps the lock path from being an empty directory, which a plain remove
    // could clear away.
    std::filesystem::create_directories(lock / "inside");
    const std::string title = "The favorites couldn't be saved";
    const std::string message = "Ferrowind can't write " + suite->file().string() +
                                " (Is a directory), so nothing was changed. Fix the file, then try again.";
    const auto expectRefused = [&](const char* what) {
        SCOPED_TRACE(what);
        // An assertion ends only this lambda, so the later operations still run; it also guards
        // the dereferences below.
        ASSERT_TRUE(model().alert());
        EXPECT_EQ(model().alert()->title, title);
        EXPECT_EQ(model().alert()->message, message);
        EXPECT_EQ(favorites(), (Paths{x, y}));
        EXPECT_EQ(shownPaths(), (Paths{x, y}));
        // A new object reads the file itself, so a change kept only in the model's memory can't
        // hide here.
        EXPECT_EQ(UserDefaults(suite->file()).stringArray(FolderFavorites::favoritesKey), (Paths{x, y}));
        // Dismissed so that the next operation has to raise an alert of its own to pass.
        model().dismissAlert(model().alert()->id);
    };
    model().addFavorite(a);
    expectRefused("added");
    model().removeFavorite(x);
    expectRefused("removed");
    EXPECT_FALSE(model().dropFavorites({url(a)}, 0));
    expectRefused("dropped");

    // The lock path is a folder with content, so it takes the recursive removal; after it the same
    // addition goes through without an alert.
    std::filesystem::remove_all(lock);
    model().addFavorite(a);
    EXPECT_FALSE(model().alert());
    EXPECT_EQ(UserDefaults(suite->file()).stringArray(FolderFavorites::favoritesKey), (Paths{x, y, a}));
}

// Numbers tell several disks apart, so they appear only once a second disk is mounted.
TEST_F(FavoriteOperationsTest, DiskNumbersOnlyForMountedNumberedDisks) {
    const auto home = machine.homeFolder;
    setFavorites({home, "/media/ann/stick/Photos", "/media/ann/gone/Photos"});
    model().disks().refresh();
    model().reloadFolderItems();
    for (const auto& item : model().folderItems()) EXPECT_FALSE(item.diskNumber) << "one disk has no number";

    // The mount and the disk share the device numbers 8 and 17 and the device path, which ties the
    // file system to its description.
    machine.mount("/media/ann/stick", "vfat", 8, 17, "/dev/sdb1");
    machine.disk(8, 17, "/dev/sdb1", "STICK", std::nullopt, {true, true, false, {}});
    // The disks are refreshed before the list is rebuilt, because the rebuild takes its numbers
    // from the volumes known at that moment.
    model().disks().refresh();
    model().reloadFolderItems();
    const auto& items = model().folderItems();
    ASSERT_EQ(items.size(), 3u);
    EXPECT_EQ(items[0].diskNumber, 1);
    EXPECT_EQ(items[1].diskNumber, 2);
    EXPECT_FALSE(items[2].diskNumber) << "a folder of a disk that is gone falls to the startup disk";
}

// The sizes are worked out off the GUI thread: the list follows a change at once, its sizes when the worker
// is done, and a list written meanwhile is not replaced by sizes worked out before it.
TEST_F(FavoriteOperationsTest, TheSizesFollowTheListAndNeverReplaceALaterOne) {
    model().setSource(folderSource(machine.homeFolder));
    ResultState state;
    // The first argument is the parent's index: movie has parent 1, so its 5,000,000 bytes count
    // for A, while B stays empty.
    state.tree = makeTree({folder(-1, "test"), folder(0, "A"), file(1, "movie", 5'000'000), folder(0, "B")});
    model().showResult(state, nullptr, nullptr);
    // Lets the work started by showing the result finish first, so what follows concerns the
    // reload alone.
    testing::settleBackgroundWork();
    setFavorites({"/test/A"});
    model().reloadFolderItems();
    ASSERT_EQ(shownPaths(), (Paths{"/test/A"}));
    EXPECT_FALSE(model().folderItems()[0].size) << "measured on the GUI thread";
    testing::settleBackgroundWork();
    ASSERT_EQ(shownPaths(), (Paths{"/test/A"}));
    EXPECT_EQ(model().folderItems()[0].size, 5'000'000);

    setFavorites({"/test/A", "/test/B"});
    model().reloadFolderItems();
    ASSERT_EQ(shownPaths(), (Paths{"/test/A", "/test/B"}));
    EXPECT_EQ(model().folderItems()[0].size, 5'000'000) << "a folder keeps its size until the new one comes";
    // Stands for a list written while the worker is busy with the A and B rebuild; it has one row
    // and no size.
    std::vector<FolderItem> written(1);
    written[0].path = "/test/B";
    model().setFolderItems(written);
    testing::settleBackgroundWork();
    // Compares whole items, so a size filled in late fails as surely as a row for A coming back.
    EXPECT_EQ(model().folderItems(), written);
}

TEST_F(FavoriteOperationsTest, TheOpenRowIsTheFolderOnScreenElseTheScannedRoot) {
    model().setSource(folderSource(machine.homeFolder));
    ResultState state;
    state.tree = makeTree({folder(-1, "test"), folder(0, "A"), folder(1, "deep")});
    model().showResult(state, nullptr, nullptr);
    struct Case {
        Paths favorites;
        NodeID current;
        std::optional<std::string> open;
    };
    // Node 1 is A and node 2 is the folder inside it. On A the row for A wins over the root's. On
    // the inner folder, which isn't listed, the root's row is open; with only A listed no row is,
    // since a parent in between doesn't count.
    for (const auto& c : std::vector<Case>{{{"/test/A", "/test"}, NodeID{1}, "/test/A"},
                                           {{"/test"}, NodeID{2}, "/test"},
                                           {{"/test/A"}, NodeID{2}, std::nullopt},
                                           {{}, NodeID{0}, std::nullopt}}) {
        std::vector<FolderItem> items;
        for (const auto& favorite : c.favorites) {
            items.emplace_back();
            items.back().path = favorite;
        }
        model().setFolderItems(items);
        model().navigator().setCurrentRoot(c.current);
        EXPECT_EQ(model().openFavoritePath(), c.open);
    }
}

TEST_F(FavoriteOperationsTest, TheShownFolderHasAnItemOnceAComparisonIsLoaded) {
    using sablemere::storefixture::snapshotAt;
    using sablemere::storefixture::utc;
    model().disks().refresh();
    const auto disk = model().disks().volumes().front();
    // Describes a scan of the whole startup disk, with the same root for the selection, the scan
    // and the mount point.
    sablemere::ScanScope scope;
    scope.selectedURL = sablemere::FileURL::directory("/");
    scope.scanRoot = scope.selectedURL;
    scope.kind = sablemere::SourceKind::volume;
    scope.mount.mountPoint = "/";
    model().setSource(ScanSource::make(disk, scope, sablemere::ScanCoverage::whole(), std::nullopt, std::set<std::string>{},
                                       std::vector<ScanSource::Access>{}, machine.environment()));
    ResultState state;
    // A folder read only in part: its size is a lower bound in the card as in the tree.
    auto partly = folder(0, "A");
    partly.flags = sablemere::NodeFlags::allocatedLowerBound;
    state.tree = makeTree({folder(-1, "/"), partly, file(1, "f", 70'000'000)});
    model().showResult(state, nullptr, nullptr);
    model().navigator().setCurrentRoot(NodeID{1});
    // The result is on screen and a folder chosen, but without a comparison there is no item yet.
    EXPECT_FALSE(model().shownFolderItem());

    // Paths are relative to the scan root, so the empty one is the root itself. A grows from 30 to
    // 70 MB, which gives the change of 40 MB checked below.
    const auto before = snapshotAt(utc(2025, 3, 1), {{"", 100'000'000}, {"A", 30'000'000}});
    const auto after = snapshotAt(utc(2025, 3, 3), {{"", 100'000'000}, {"A", 70'000'000}});
    model().setHistoryChanges(HistoryChanges{std::make_shared<const sablemere::SnapshotComparison>(before, after)});
    const auto item = model().shownFolderItem();
    ASSERT_TRUE(item);
    EXPECT_EQ(item->path, "/test/A");
    EXPECT_EQ(item->name, "A");
    EXPECT_EQ(item->reason, FolderItem::Reason::shown);
    EXPECT_EQ(item->size, 70'000'000);
    EXPECT_TRUE(item->sizeStatus.contains(sablemere::NodeFlags::allocatedLowerBound));
    EXPECT_EQ(item->change, 40'000'000);
    EXPECT_EQ(item->points, (std::vector<FolderPoint>{{utc(2025, 3, 3), 70'000'000}}));
}

// Sizes from the history of a large disk take seconds to decode: they come from a worker, and until they do
// the folders show what they showed before. Favourites here are sources of their own in the store.
class FavoriteSizesTest : public FavoriteOperationsTest {
protected:
    // The disks are read first, as the helpers below look up a folder's volume; the store is
    // already open, because members are initialised before this body runs.
    FavoriteSizesTest() {
        model().disks().refresh();
        model().setHistory(store);
    }
    /// Where the model finds a folder in the history.
    sablemere::HistorySource placeOf(const std::string& folder) {
        const auto volume = model().disks().volumeFor(folder);
        EXPECT_TRUE(volume);
        // Combines the disk's key with the folder's path inside that disk, which keeps two
        // favourites on one disk apart in the store.
        return sablemere::HistorySource{volume->historyKey(), *Disks::relativePath(folder, *volume)};
    }
    /// Two scans of the folder, a week apart: `size` now, 100 MB less before.
    void saveScans(const std::string& folder, std::int64_t size) {
        using sablemere::storefixture::encoded;
        using sablemere::storefixture::snapshotAt;
        const auto place = placeOf(folder);
        // For a size of 700 MB this saves 600 MB on 1 February and 700 MB on 8 February, with the
        // store's clock set to each scan's own date before saving.
        for (const auto& [date, bytes] : {std::pair{first, size - 100'000'000}, std::pair{second, size}}) {
            harness.clock.set(date);
            ASSERT_TRUE(store->save(encoded(snapshotAt(date, {{"", bytes}})), place, std::nullopt, std::nullopt));
        }
    }
    // Returns as soon as the rows are in place; sizes that need the history arrive later, through
    // the event loop.
    void showFavorites(const Paths& paths) {
        setFavorites(paths);
        model().reloadFolderItems();
    }
    /// Every list the sidebar was given from now on.
    QMetaObject::Connection recordLists() {
        // The caller must disconnect the returned connection, or lists from a later round are
        // recorded twice.
        return QObject::connect(&model(), &AppModel::folderItemsChanged, &model(),
                                [this] { lists.push_back(model().folderItems()); });
    }
    // Gives nothing both for a folder without a size and for one not listed, so tests check the
    // shown paths as well.
    std::optional<std::int64_t> sizeOf(const std::string& folder) {
        for (const auto& item : model().folderItems()) {
            if (item.path == folder) return item.size;
        }
        return std::nullopt;
    }

    // The order of these members matters: the harness starts its clock at the first date, and the
    // store is opened from the harness.
    const sablemere::Date first = sablemere::storefixture::utc(2025, 2, 1);
    const sablemere::Date second = sablemere::storefixture::utc(2025, 2, 8);
    sablemere::storefixture::StoreHarness harness{first};
    std::shared_ptr<sablemere::HistoryStore> store = harness.open();
    std::vector<std::vector<FolderItem>> lists;
};

TEST_F(FavoriteSizesTest, TheGUIThreadNeverDecodesAndTheFoldersShowTheirLastFiguresMeanwhile) {
    const auto photos = folderAt("Photos"), music = folderAt("Music");
    saveScans(photos, 700'000'000);
    saveScans(music, 300'000'000);
    setFavorites({photos});
    // Drops the file calls made while saving, so the threads looked up at the end are those of the
    // rebuilds only.
    harness.files->forgetCalls();

    model().reloadFolderItems();
    ASSERT_EQ(shownPaths(), (Paths{photos}));
    EXPECT_FALSE(sizeOf(photos)) << "a first rebuild shows the folder without figures until they come";
    ASSERT_TRUE(testing::processEventsUntil([&] { return sizeOf(photos).has_value(); }));
    const auto sized = model().folderItems().front();
    EXPECT_EQ(sized.size, 700'000'000);
    EXPECT_EQ(sized.change, 100'000'000);
    EXPECT_EQ(sized.sizeDate, second);

    showFavorites({music, photos});
    EXPECT_EQ(shownPaths(), (Paths{music, photos})) << "the list itself changes at once";
    EXPECT_FALSE(sizeOf(music));
    // Compares the whole item, so its change and date must survive the rebuild along with its
    // size.
    EXPECT_EQ(model().folderItems()[1], sized) << "the folder keeps its figures while the new ones are made";
    ASSERT_TRUE(testing::processEventsUntil([&] { return sizeOf(music).has_value(); }));
    EXPECT_EQ(sizeOf(music), 300'000'000);

    const auto reads = harness.files->threadsOf("readFile");
    // Checked first because an empty set would let the next expectation pass without anything
    // having been read.
    EXPECT_FALSE(reads.empty());
    EXPECT_FALSE(reads.contains(std::this_thread::get_id())) << "the GUI thread decoded a stored snapshot";
}

// The card of the folder on screen charts its size at each stored snapshot of its disk. Those are decoded,
// and the folder's size at each worked out, by workers: until they come the card has the comparison's two
// ends, then exactly the points that decoding them on the spot gave.
TEST_F(FavoriteSizesTest, TheShownFoldersPointsAreDecodedOffTheGUIThread) {
    using sablemere::storefixture::encoded;
    using sablemere::storefixture::snapshotAt;
    using sablemere::storefixture::utc;
    const auto disk = model().disks().volumes().front();
    // An empty relative path makes the disk itself the source, unlike the favourites, which are
    // stored under their own folders.
    const sablemere::HistorySource whole{disk.historyKey(), ""};
    std::vector<sablemere::Snapshot> saved;
    // The root is 100 MB larger than A at each date, so mistaking the disk's size for the folder's
    // would show in the points.
    for (const auto& [date, bytes] : {std::pair{utc(2025, 3, 1), 30'000'000}, std::pair{utc(2025, 3, 4), 50'000'000},
                                      std::pair{utc(2025, 3, 8), 70'000'000}}) {
        harness.clock.set(date);
        saved.push_back(snapshotAt(date, {{"", 100'000'000 + bytes}, {"A", bytes}}));
        ASSERT_TRUE(store->save(encoded(saved.back()), whole, std::nullopt, std::nullopt));
    }
    sablemere::ScanScope scope;
    scope.selectedURL = sablemere::FileURL::directory("/");
    scope.scanRoot = scope.selectedURL;
    scope.kind = sablemere::SourceKind::volume;
    scope.mount.mountPoint = "/";
    model().setSource(ScanSource::make(disk, scope, sablemere::ScanCoverage::whole(), std::nullopt, std::set<std::string>{},
                                       std::vector<ScanSource::Access>{}, machine.environment()));
    ResultState state;
    state.tree = makeTree({folder(-1, "/"), folder(0, "A"), file(1, "f", 70'000'000)});
    model().showResult(state, std::make_shared<const sablemere::Snapshot>(saved.back()), nullptr);
    model().navigator().setCurrentRoot(NodeID{1});
    // The model compares the result with the disk's snapshot of a month before by itself.
    model().setChosenPeriod(sablemere::HistoryPeriod::month);
    testing::settleBackgroundWork();
    ASSERT_TRUE(model().historyChanges() && model().historyChanges()->comparison);
    const auto comparison = model().historyChanges()->comparison;
    // The month reaches back to the oldest of the three snapshots, so the 4 March one lies inside
    // the range and is missing from the comparison's ends.
    ASSERT_EQ(comparison->from(), utc(2025, 3, 1));
    harness.files->forgetCalls();
    // Created once the earlier work has settled, so its count covers only the signals that follow
    // the first request below.
    QSignalSpy loaded(&model(), &AppModel::shownFolderItemChanged);

    const auto first = model().shownFolderItem();
    ASSERT_TRUE(first);
    EXPECT_EQ(first->change, 40'000'000);
    EXPECT_EQ(first->points, (std::vector<FolderPoint>{{utc(2025, 3, 1), 30'000'000}, {utc(2025, 3, 8), 70'000'000}}))
        << "the comparison's ends until the snapshots are decoded";
    EXPECT_EQ(model().shownFolderItem(), first) << "asked again while they load";
    EXPECT_EQ(loaded.count(), 0);

    // The first signal means that the snapshots are decoded, the second that the points are worked
    // out from them.
    ASSERT_TRUE(testing::processEventsUntil([&] { return loaded.count() > 0; }));
    // Decoded, each point still takes a comparison of two snapshots of the whole disk: a worker works them out
    // too, and the card keeps the ends meanwhile.
    EXPECT_EQ(model().shownFolderItem(), first) << "the points worked out on the GUI thread";
    ASSERT_TRUE(testing::processEventsUntil([&] { return loaded.count() > 1; }));
    const auto later = model().shownFolderItem();
    ASSERT_TRUE(later);
    const std::vector<FolderPoint> points{
        {utc(2025, 3, 1), 30'000'000}, {utc(2025, 3, 4), 50'000'000}, {utc(2025, 3, 8), 70'000'000}};
    EXPECT_EQ(later->points, points);
    EXPECT_EQ(model().shownFolderItem(), later) << "asked again, the points worked out are kept";
    testing::processPendingEvents();
    // Asking again after the points arrived must not start another round, which would show up here
    // as a third signal.
    EXPECT_EQ(loaded.count(), 2) << "the snapshots are loaded once, and the points worked out once";

    const auto reads = harness.files->threadsOf("readFile");
    EXPECT_FALSE(reads.empty()) << "no stored snapshot was read";
    EXPECT_FALSE(reads.contains(std::this_thread::get_id())) << "the GUI thread decoded a stored snapshot";

    // Works out the same points synchronously as a reference. This thread reads the store here, so
    // it has to come after the thread set was taken above.
    FolderSizes onTheSpot;
    const auto decoded = onTheSpot.snapshots(whole, store.get(), model().chosenPeriod());
    EXPECT_EQ(later->points, FolderSizes::points("A", 70'000'000, *comparison, &saved.back(), *decoded));
}

// In each case a first rebuild has finished but not been taken when something changes, and its
// figures must not reach a single list.
TEST_F(FavoriteSizesTest, ARebuildSupersededWhileItRanIsDropped) {
    const auto photos = folderAt("Photos"), music = folderAt("Music");
    saveScans(photos, 700'000'000);
    saveScans(music, 300'000'000);
    struct Case {
        const char* what;
        /// Changes what the first rebuild read, after it finished and before its result is taken.
        std::function<void()> between;
        Paths after;
        std::int64_t size;
    };
    const std::vector<Case> cases{
        {"a newer rebuild of other favourites", [&] { showFavorites({music}); }, {music}, 300'000'000},
        // Without a rebuild of its own: the result is stale all the same, and the list rebuilt.
        {"favourites changed behind its back", [&] { model().folderFavorites().write({music}, machine.homeFolder); },
         {music}, 300'000'000},
        // The same inputs, but the store gained a scan that only the newer rebuild read.
        {"a newer rebuild after a scan was saved",
         [&] {
             // The new scan makes Photos 800 MB from here on. The case comes last because the
             // check below recognises an outdated result by its 700 MB, which later rebuilds would
             // no longer produce.
             harness.clock.set(sablemere::storefixture::utc(2025, 2, 15));
             ASSERT_TRUE(store->save(sablemere::storefixture::encoded(sablemere::storefixture::snapshotAt(
                                         harness.clock.now(), {{"", 800'000'000}})),
                                     placeOf(photos), std::nullopt, std::nullopt));
             model().reloadFolderItems();
         },
         {photos}, 800'000'000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Starts from an empty list, since a folder keeps its last figures during a rebuild and an
        // old 700 MB would look like the superseded result.
        showFavorites({});
        ASSERT_TRUE(testing::processEventsUntil([&] { return model().folderItems().empty(); }));
        lists.clear();
        const auto recording = recordLists();
        showFavorites({photos});
        // The first rebuild's result now waits in the queue, ahead of anything that follows.
        BackgroundWork::waitForAll();
        c.between();
        // Waits for the size as well as the path, because the row appears first without figures;
        // the emptiness test guards the access to the first item.
        ASSERT_TRUE(testing::processEventsUntil([&] {
            const auto& items = model().folderItems();
            return shownPaths() == c.after && !items.empty() && items.front().size == c.size;
        }));
        // Delivers what is queued, waits for work that this may start and delivers that too, so a
        // late outdated result is still recorded before the connection is cut.
        testing::processPendingEvents();
        BackgroundWork::waitForAll();
        testing::processPendingEvents();
        QObject::disconnect(recording);
        // Searches every recorded list and not just the last, as outdated figures could show
        // briefly and then be replaced. Photos without a size is allowed: that is the first
        // rebuild's placeholder.
        const auto superseded = std::find_if(lists.begin(), lists.end(), [&](const std::vector<FolderItem>& list) {
            return std::any_of(list.begin(), list.end(), [&](const FolderItem& item) {
                return item.path == photos && item.size == 700'000'000;
            });
        });
        EXPECT_EQ(superseded, lists.end()) << "the superseded rebuild's figures reached the sidebar";
        EXPECT_EQ(shownPaths(), c.after);
        EXPECT_EQ(model().folderItems().front().size, c.size);
    }
}

}  // namespace
}  // namespace ferrowind
