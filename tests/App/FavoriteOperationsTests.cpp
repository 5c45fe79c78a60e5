// The model's favourites: the folder list rebuilt from the stored favourites, drops, removal, disk numbers,
// the folder on screen and which row shows as open.

#include <QSignalSpy>
#include <gtest/gtest.h>

#include "App/AppModelFixture.hpp"
#include "Ferrowind/Model/FolderFavorites.hpp"
#include "Ferrowind/Sources/Disks.hpp"
#include "Maps/HandMadeTree.hpp"
#include "SablemereCore/History/SnapshotComparison.hpp"
#include "History/HistoryStoreFixture.hpp"

namespace ferrowind {
namespace {

using namespace sablemere::handmade;
using sablemere::NodeID;
using Paths = std::vector<std::string>;

class FavoriteOperationsTest : public testing::AppModelTest {
protected:
    // Creates missing parents too and does nothing if the folder is already there. The returned
    // string is the form the tests compare favourites with.
    std::string folderAt(std::string_view relative) {
        const std::string made = path(relative);
        std::filesystem::create_directories(made);
        return made;
    }
    static QUrl url(const std::string& path) { return QUrl::fromLocalFile(QString::fromStdString(path)); }
    void setFavorites(const Paths& paths) { model().folderFavorites().write(paths, machine.homeFolder); }
    Paths favorites() { return model().folderFavorites().paths(machine.homeFolder); }
    // Reads the list the model shows, whereas favorites() reads the stored one. Comparing both
    // catches a change that is stored but not shown.
    Paths shownPaths() {
        Paths paths;
        for (const auto& item : model().folderItems()) paths.push_back(item.path);
        return paths;
    }
};

TEST_F(FavoriteOperationsTest, AFirstStartListsHome) {
    model().reloadFolderItems();
    ASSERT_EQ(model().folderItems().size(), 1u);
    EXPECT_EQ(model().folderItems()[0].name, "Home");
    EXPECT_EQ(model().folderItems()[0].path, machine.homeFolder);
    // The spy starts after the first reload, so only a notification from the second one would be
    // counted.
    QSignalSpy changed(&model(), &AppModel::folderItemsChanged);
    model().reloadFolderItems();
    EXPECT_EQ(changed.count(), 0) << "an equal list notifies nobody";
}

TEST_F(FavoriteOperationsTest, DroppedFoldersKeepTheirDroppedOrder) {
    const auto a = folderAt("A"), b = folderAt("B"), c = folderAt("C"), x = folderAt("X"), y = folderAt("Y");
    struct Case {
        const char* what;
        Paths before;
        Paths dropped;
        std::optional<std::int64_t> index;
        Paths after;
    };
    // The index is a gap in the list as it was before the drop. Dropped folders that stood above
    // the gap leave first and move it up. With x, y, a and a drop of x, b at 2, taking x out moves
    // the gap to 1, which gives y, x, b, a. A folder standing at the index itself, like y at 1,
    // does not move it.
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
        // Only folders that exist are accepted, and unlike A, B and C these two were not made
        // above.
        std::filesystem::create_directories(path("D"));
        std::filesystem::create_directories(path("E"));
        setFavorites(k.before);
        // Set beforehand so that the check after the drop can see it being cleared.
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
    // In turn a plain file, a missing path, a web address and a drop with nothing in it. Each must
    // leave the favourites as they are and still clear the drop index.
    for (const auto& urls : std::vector<std::vector<QUrl>>{
             {url(file)}, {url(path("gone"))}, {QUrl("https://example.com/x")}, {}}) {
        model().setFavoriteDropIndex(0);
        EXPECT_FALSE(model().dropFavorites(urls, 0));
        EXPECT_EQ(favorites(), Paths{x});
        EXPECT_FALSE(model().favoriteDropIndex());
    }
}

TEST_F(FavoriteOperationsTest, ANewFavoriteHasItsAccessRememberedAndAListedOneIsOnlyMoved) {
    const auto a = folderAt("A"), x = folderAt("X");
    setFavorites({x});
    model().dropFavorites({url(a)}, 0);
    EXPECT_TRUE(model().disks().rememberedFolders().contains(a));
    // Forgets the access the first drop stored and reloads, so that the set is without the folder
    // and a second remembering would show up.
    model().disks().folderStore().forget(a);
    model().disks().reloadRemembered();
    // The list is now a, x. Index 2 is the gap after both; taking a out moves it to 1, so a lands
    // behind x.
    model().dropFavorites({url(a)}, 2);
    EXPECT_EQ(favorites(), (Paths{x, a}));
    EXPECT_FALSE(model().disks().rememberedFolders().contains(a)) << "a moved favourite remembers nothing new";
}

TEST_F(FavoriteOperationsTest, RemovingAFavoriteClearsItsHoverAndCard) {
    const auto x = folderAt("X"), y = folderAt("Y");
    setFavorites({x, y});
    model().hoverFolder(x, true);
    model().toggleFolderCard(x, true, false);
    // The trailing slash must not matter: the path still matches the favourite stored without one.
    model().removeFavorite(x + "/");
    EXPECT_EQ(shownPaths(), Paths{y});
    EXPECT_FALSE(model().hoveredFolder());
    EXPECT_FALSE(model().folderCard());
    model().hoverFolder(y, true);
    // This folder is no longer a favourite, and removing it again must leave the hover of the
    // other row alone.
    model().removeFavorite(x);
    EXPECT_EQ(model().hoveredFolder(), y);
}

TEST_F(FavoriteOperationsTest, AddToFavoritesAppendsWithoutRememberingAccess) {
    const auto x = folderAt("X"), a = folderAt("A");
    setFavorites({a, x});
    // The folder is already listed in front, so adding it moves it to the end instead of listing
    // it twice.
    model().addFavorite(a);
    EXPECT_EQ(favorites(), (Paths{x, a}));
    EXPECT_TRUE(model().isFavorite(a + "/"));
    EXPECT_FALSE(model().isFavorite(path("B")));
    // This is the difference from a drop, which does remember access for a folder that is new to
    // the list.
    EXPECT_FALSE(model().disks().rememberedFolders().contains(a));
}

TEST_F(FavoriteOperationsTest, DiskNumbersOnlyForMountedNumberedDisks) {
    const auto home = machine.homeFolder;
    setFavorites({home, "/media/ann/stick/Photos", "/media/ann/gone/Photos"});
    model().disks().refresh();
    model().reloadFolderItems();
    for (const auto& item : model().folderItems()) EXPECT_FALSE(item.diskNumber) << "one disk has no number";

    machine.mount("/media/ann/stick", "vfat", 8, 17, "/dev/sdb1");
    machine.disk(8, 17, "/dev/sdb1", "STICK", std::nullopt, {true, true, false, {}});
    // The disks are refreshed before the list is rebuilt, because the numbers depend on which
    // disks are mounted.
    model().disks().refresh();
    model().reloadFolderItems();
    const auto& items = model().folderItems();
    ASSERT_EQ(items.size(), 3u);
    EXPECT_EQ(items[0].diskNumber, 1);
    EXPECT_EQ(items[1].diskNumber, 2);
    // Home on the startup disk gets number 1, but this folder does not take over that number.
    EXPECT_FALSE(items[2].diskNumber) << "a folder of a disk that is gone falls to the startup disk";
}

TEST_F(FavoriteOperationsTest, TheOpenRowIsTheFolderOnScreenElseTheScannedRoot) {
    model().setSource(folderSource(machine.homeFolder));
    ResultState state;
    // The first argument of each folder is its parent's index, with -1 for the root. So node 0 is
    // /test, node 1 is /test/A and node 2 is the folder deep inside A.
    state.tree = makeTree({folder(-1, "test"), folder(0, "A"), folder(1, "deep")});
    model().showResult(state, nullptr, nullptr);
    struct Case {
        Paths favorites;
        NodeID current;
        std::optional<std::string> open;
    };
    // With both rows listed, the folder on screen wins over the root. On node 2, which is not
    // listed, the scanned root is taken if it is a favourite; /test/A, a parent in between, is
    // not. An empty list opens nothing.
    for (const auto& c : std::vector<Case>{{{"/test/A", "/test"}, NodeID{1}, "/test/A"},
                                           {{"/test"}, NodeID{2}, "/test"},
                                           {{"/test/A"}, NodeID{2}, std::nullopt},
                                           {{}, NodeID{0}, std::nullopt}}) {
        std::vector<FolderItem> items;
        for (const auto& favorite : c.favorites) {
            items.emplace_back();
            items.back().path = favorite;
        }
        // Sets the shown list directly, so the stored favourites and the disks play no part in the
        // result.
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
    sablemere::ScanScope scope;
    scope.selectedURL = sablemere::FileURL::directory("/");
    scope.scanRoot = scope.selectedURL;
    scope.kind = sablemere::SourceKind::volume;
    scope.mount.mountPoint = "/";
    model().setSource(ScanSource::make(disk, scope, sablemere::ScanCoverage::whole(), std::nullopt, std::set<std::string>{},
                                       std::vector<ScanSource::Access>{}, machine.environment()));
    ResultState state;
    state.tree = makeTree({folder(-1, "/"), folder(0, "A"), file(1, "f", 70'000'000)});
    model().showResult(state, nullptr, nullptr);
    model().navigator().setCurrentRoot(NodeID{1});
    // Before a comparison is loaded, the folder on screen has no item, even though the tree
    // already holds it.
    EXPECT_FALSE(model().shownFolderItem());

    // Snapshot paths are relative to the scan root, with the empty one for the root itself. A
    // grows from 30 to 70 million bytes while the root stays equal, which gives the change of 40
    // million expected below.
    const auto before = snapshotAt(utc(2025, 3, 1), {{"", 100'000'000}, {"A", 30'000'000}});
    const auto after = snapshotAt(utc(2025, 3, 3), {{"", 100'000'000}, {"A", 70'000'000}});
    model().setHistoryChanges(HistoryChanges{std::make_shared<const sablemere::SnapshotComparison>(before, after)});
    const auto item = model().shownFolderItem();
    ASSERT_TRUE(item);
    EXPECT_EQ(item->path, "/test/A");
    EXPECT_EQ(item->name, "A");
    EXPECT_EQ(item->reason, FolderItem::Reason::shown);
    EXPECT_EQ(item->size, 70'000'000);
    EXPECT_EQ(item->change, 40'000'000);
    EXPECT_EQ(item->points, (std::vector<FolderPoint>{{utc(2025, 3, 3), 70'000'000}}));
}

}  // namespace
}  // namespace ferrowind
