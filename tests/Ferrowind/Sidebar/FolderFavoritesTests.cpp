// The favourites list in the user defaults: migration of the older keys, reading and editing, bare items
// with their symbols, and the once-per-disk offer of coding agents' data folders.

#include <map>

#include <gtest/gtest.h>

#include "tests/Ferrowind/Sources/FakeMachine.hpp"
#include "tests/Ferrowind/Model/ModelTestSupport.hpp"
#include "Ferrowind/Sidebar/FolderFavorites.hpp"
#include "Ferrowind/Platform/UserDefaults.hpp"
#include "tests/SablemereCore/Maps/HandMadeTree.hpp"
#include "Support/TemporaryFolder.hpp"

namespace ferrowind {
namespace {

using Paths = std::vector<std::string>;

// Decimal units, not powers of two; the size limit tested further down is exactly 100 of these
// megabytes.
constexpr std::int64_t MB = 1'000'000;
constexpr std::int64_t GB = 1'000'000'000;

class FolderFavoritesTest : public testing::ModelTest {
protected:
    static constexpr const char* home = "/test/home/ann";

    // Each call builds a new object over the same defaults, as a new start of the program would.
    // The constructor does the migration of the older keys, so a test has to store those keys
    // before it calls this.
    FolderFavorites favorites() { return FolderFavorites(defaults, FolderItem::UserFolders::inside(home)); }
    // The marker tells a key that is absent or holds no string array from a stored empty list,
    // which is a valid value with a meaning of its own.
    Paths stored() { return defaults.stringArray(FolderFavorites::favoritesKey).value_or(Paths{"<none>"}); }

    // Declared before the defaults because they take their file path from it; members are
    // destroyed in reverse, so the folder also outlives them.
    const sablemere::testing::TemporaryFolder root{"ferrowind-favorites"};
    UserDefaults defaults{root.path() / "defaults.json"};
};

TEST_F(FolderFavoritesTest, AFirstStartListsTheHomeFolderAlone) {
    // Two older keys, one holding a string and one an array. Both are dropped at the start,
    // whatever their type.
    defaults.set("HiddenFolders", std::string("x"));
    defaults.set("RecentFolders", Paths{"/a"});
    const auto items = favorites().items(home);
    // Nothing to move over: the list is not written, so a start never waits on the settings' lock for it.
    EXPECT_FALSE(defaults.contains(FolderFavorites::favoritesKey));
    ASSERT_EQ(items.size(), 1u);
    EXPECT_EQ(items[0].path, home);
    EXPECT_EQ(items[0].name, "Home");
    EXPECT_EQ(items[0].symbol, "house");
    EXPECT_TRUE(items[0].isHome);
    EXPECT_EQ(items[0].reason, FolderItem::Reason::favorite);
    // The list supplies bare items. Sizes are filled in separately, so an unknown size is empty
    // and not zero.
    EXPECT_FALSE(items[0].size);
    EXPECT_FALSE(defaults.contains("HiddenFolders"));
    EXPECT_FALSE(defaults.contains("RecentFolders"));
}

// Pinned folders are taken over when the favourites key holds no usable list: absent, of another
// type, or an array with an element that is no string. They follow the home folder and lose a
// trailing slash, so "/data/a/" becomes "/data/a". A valid list wins even when it is empty, since
// the user may have removed everything, and the old key is then left untouched.
TEST_F(FolderFavoritesTest, PinnedFoldersMoveOverOnlyWhileTheListIsNoStringArray) {
    struct Case {
        const char* what;
        std::optional<nlohmann::json> favorites;
        Paths expected;
        bool pinnedKept;
    };
    for (const auto& c : {
             Case{"absent", std::nullopt, {"~", "/data/a", "/b"}, false},
             Case{"wrong type", nlohmann::json(5), {"~", "/data/a", "/b"}, false},
             Case{"mixed array", nlohmann::json::array({"/x", 3}), {"~", "/data/a", "/b"}, false},
             Case{"a list", nlohmann::json::array({"~", "/x"}), {"~", "/x"}, true},
             Case{"an empty list", nlohmann::json::array(), {}, true},
         }) {
        // Clears what the case before stored, so that "absent" really means absent.
        defaults.removeObject(FolderFavorites::favoritesKey);
        if (c.favorites) defaults.setObject(FolderFavorites::favoritesKey, *c.favorites);
        defaults.set(FolderFavorites::pinnedKey, Paths{"/data/a/", "/b"});
        // The object is dropped at once: constructing it is what runs the migration.
        favorites();
        EXPECT_EQ(stored(), c.expected) << c.what;
        EXPECT_EQ(defaults.contains(FolderFavorites::pinnedKey), c.pinnedKept) << c.what;
    }
}

TEST_F(FolderFavoritesTest, AWrongTypedListReadsAsEmpty) {
    // Built before the bad value is stored. A later construction would replace that value by
    // migration, and the reading of a wrong type would not be tested.
    auto list = favorites();
    defaults.setObject(FolderFavorites::favoritesKey, nlohmann::json::array({"/a", nullptr}));
    EXPECT_TRUE(list.paths(home).empty());
    EXPECT_TRUE(list.items(home).empty());
}

// An index means a gap in the list as it stands before the moved item is taken out. Moving "/A" to
// 2 in A, B, C means in front of "/C"; taking "/A" out shifts that gap to 1, which gives B, A, C.
// An index past the end is clamped to the end, a negative one to the front, and no index appends.
// A path already listed is moved, not doubled, even when written with a trailing slash.
TEST_F(FolderFavoritesTest, InsertingCountsPositionsInTheListBeforeTheMove) {
    struct Case {
        const char* path;
        std::optional<std::int64_t> index;
        Paths expected;
    };
    auto list = favorites();
    for (const auto& c : {
             Case{"/A", 2, {"/B", "/A", "/C"}},
             Case{"/C", 0, {"/C", "/A", "/B"}},
             Case{"/B", std::nullopt, {"/A", "/C", "/B"}},
             Case{"/D", 9, {"/A", "/B", "/C", "/D"}},
             Case{"/D", -1, {"/D", "/A", "/B", "/C"}},
             Case{"/D", 1, {"/A", "/D", "/B", "/C"}},
             Case{"/B/", 3, {"/A", "/C", "/B"}},
         }) {
        // The list is set afresh for each case, so every index counts in A, B, C.
        list.write({"/A", "/B", "/C"}, home);
        list.insert(c.path, c.index, home);
        EXPECT_EQ(list.paths(home), c.expected) << c.path << " at " << c.index.value_or(-99);
    }
}

// "~" and the absolute home path are the same folder. Reading drops repeats and keeps the first
// place of each; the stored array is put in order by the next write.
TEST_F(FolderFavoritesTest, TheHomeFolderListedTwiceIsOneItemAndIsWrittenBackOnceAsTilde) {
    auto list = favorites();
    defaults.set(FolderFavorites::favoritesKey, Paths{"~", "/x", home, "/x"});
    EXPECT_EQ(list.paths(home), (Paths{home, "/x"}));
    EXPECT_EQ(list.items(home).size(), 2u);
    // Removing a path that is not listed still writes the list back, which is what turns the four
    // stored entries into two.
    list.remove("/not-listed", home);
    EXPECT_EQ(stored(), (Paths{"~", "/x"}));
    list.remove(std::string(home) + "/", home);
    EXPECT_EQ(stored(), Paths{"/x"});
}

TEST_F(FolderFavoritesTest, FoldersThatDifferOnlyInNormalisationAreTwoFavourites) {
    // "é" precomposed and "e" with a combining accent are two folders on Linux: both stay listed, and removing
    // one leaves the other.
    const std::string composed = "/x/caf\u00e9", decomposed = "/x/cafe\u0301";
    auto list = favorites();
    list.write({composed}, home);
    list.insert(decomposed, std::nullopt, home);
    EXPECT_EQ(list.paths(home), (Paths{composed, decomposed}));
    EXPECT_EQ(list.items(home).size(), 2u);
    list.remove(decomposed, home);
    EXPECT_EQ(stored(), Paths{composed});
}

// The symbol follows the whole path, not the last component: Desktop inside Documents is a plain
// folder, while Desktop directly in the home folder has its own symbol. The root has no last
// component, so its name is the path itself.
TEST_F(FolderFavoritesTest, ItemsAreNamedAfterTheirLastComponentWithTheirSymbol) {
    const std::string h = home;
    auto list = favorites();
    list.write({h, h + "/Desktop", h + "/Documents", h + "/Downloads", h + "/Movies", h + "/Music",
                h + "/Pictures", "/Applications", h + "/Applications", h + "/Documents/Desktop", "/"},
               home);
    std::vector<std::pair<std::string, std::string>> seen;
    for (const auto& item : list.items(home)) seen.emplace_back(item.name, item.symbol);
    EXPECT_EQ(seen, (std::vector<std::pair<std::string, std::string>>{
                        {"Home", "house"},
                        {"Desktop", "menubar.dock.rectangle"},
                        {"Documents", "doc"},
                        {"Downloads", "arrow.down.circle"},
                        {"Movies", "film"},
                        {"Music", "music.note"},
                        {"Pictures", "photo"},
                        {"Applications", "folder"},
                        {"Applications", "folder"},
                        {"Desktop", "folder"},
                        {"/", "folder"},
                    }));
}

// Home has to be tested before the user folders. Both paths are equal here, and the other order
// would give the home folder the symbol of the desktop.
TEST_F(FolderFavoritesTest, TheHomeFolderWinsOverAUserFolderThatIsHome) {
    FolderItem::UserFolders folders;
    folders.desktop = home;  // what the desktop answers when the user has no desktop folder
    EXPECT_EQ(FolderItem::symbolFor(home, home, folders), "house");
}

// The offer of coding agents' folders, on trees rooted at "/test" that hold the home folder.
class AgentOfferTest : public FolderFavoritesTest {
protected:
    /// A tree with one file of the given size in each folder (paths relative to the home folder).
    static std::shared_ptr<const sablemere::ScanTree> treeWith(const std::vector<std::pair<std::string, std::int64_t>>& folders,
                                                               bool withHome = true) {
        using namespace sablemere::handmade;
        // Row numbers matter below: "test" is 0, "home" is 1, and the next row pushed, "bob" or
        // "ann", is 2.
        std::vector<Row> rows{folder(-1, "test"), folder(0, "home")};
        // Without the home folder the tree holds another user's folder instead, and the given
        // folders are ignored.
        if (!withHome) rows.push_back(folder(1, "bob"));
        if (!withHome) return makeTree(rows);
        rows.push_back(folder(1, "ann"));
        // Maps a path relative to the home folder to its row. The empty path is "ann", row 2, and
        // serves as the parent of first components.
        std::map<std::string, std::int32_t> index{{"", 2}};
        for (const auto& [path, bytes] : folders) {
            std::string walked;
            std::size_t start = 0;
            // Walks the path one component at a time and adds the rows still missing, so paths
            // with a common beginning share their parents. For ".local/share/claude" alone this
            // adds rows 3, 4 and 5, and the file below becomes row 6.
            while (start < path.size()) {
                // At the last component find gives npos, which min turns into the length of the
                // path.
                const auto end = std::min(path.find('/', start), path.size());
                const std::string parent = walked;
                walked += (walked.empty() ? "" : "/") + path.substr(start, end - start);
                if (!index.contains(walked)) {
                    index[walked] = static_cast<std::int32_t>(rows.size());
                    rows.push_back(folder(index[parent], path.substr(start, end - start)));
                }
                // Steps over the slash. After the last component this lies past the end and stops
                // the loop.
                start = end + 1;
            }
            rows.push_back(file(index[path], "data", bytes));
        }
        return makeTree(rows);
    }
    bool offer(const sablemere::ScanTree& tree, std::optional<std::string> uuid = std::string("UUID-1"),
               std::string mount = "/") {
        return list.offerAgentFolders(tree, testing::volumeEntry(mount, "Disk", true, std::move(uuid)), home);
    }
    Paths added() {
        Paths all = list.paths(home);
        // Needs a list that starts with the home folder: erasing from an empty list would be
        // undefined, and any other first entry would be lost from the answer.
        all.erase(all.begin());  // the home folder the first start stored
        for (auto& path : all) path = path.substr(std::string(home).size() + 1);
        return all;
    }
    Paths offeredDisks() { return defaults.stringArray(FolderFavorites::offeredDisksKey).value_or(Paths{"<none>"}); }

    // Base class members are built first, so the defaults exist when this initialiser uses them.
    FolderFavorites list = favorites();
};

// An offer adds at most five folders, largest first, and at most one for each agent. It is made
// once per disk, whatever came of it.
TEST_F(AgentOfferTest, TheLargestFolderOfEachAgentIsAppendedOncePerDisk) {
    struct Case {
        const char* what;
        std::vector<std::pair<std::string, std::int64_t>> folders;
        Paths favoritesBefore;
        Paths expected;
    };
    // Worked cases: 100 MB is enough and one byte less is not. ".gemini" counts what lies inside
    // it, 500 + 1500 = 2000 MB, so it beats its own subfolder. An agent that already has a folder
    // in the list gets no second one, even if the listed folder is not in the tree. Of
    // ".config/Cursor" and ".cursor" the larger is taken. Equal sizes are ordered by path, so
    // ".aider" comes before ".kiro".
    for (const auto& c : std::vector<Case>{
             {"sizes", {{".claude", 3 * GB}, {".codex", 500 * MB}, {".cursor", 50 * MB}}, {}, {".claude", ".codex"}},
             {"the limit", {{".claude", 100 * MB}, {".codex", 100 * MB - 1}}, {}, {".claude"}},
             {"inside another", {{".gemini", 500 * MB}, {".gemini/antigravity", 1500 * MB}}, {}, {".gemini"}},
             {"agent listed", {{".gemini", 500 * MB}, {".gemini/antigravity", 1500 * MB}}, {".gemini"}, {".gemini"}},
             {"listed by another row", {{".local/share/claude", 5 * GB}}, {".claude"}, {".claude"}},
             {"the Linux twin", {{".config/Cursor", 4 * GB}, {".cursor", 1 * GB}}, {}, {".config/Cursor"}},
             {"equal sizes", {{".kiro", 2 * GB}, {".aider", 2 * GB}}, {}, {".aider", ".kiro"}},
             {"five of seven",
              {{".claude", 7 * GB}, {".codex", 6 * GB}, {".pi", 5 * GB}, {".kiro", 4 * GB}, {".trae", 3 * GB},
               {".junie", 2 * GB}, {".qwen", 1 * GB}, {".config/opencode", 8 * GB}},
              {},
              {".config/opencode", ".claude", ".codex", ".pi", ".kiro"}},
             {"a file", {}, {}, {}},
         }) {
        Paths before{"~"};
        for (const auto& path : c.favoritesBefore) before.push_back(std::string(home) + "/" + path);
        defaults.set(FolderFavorites::favoritesKey, before);
        // The case before recorded this disk; unless it is forgotten, the offer would be refused
        // here.
        defaults.removeObject(FolderFavorites::offeredDisksKey);
        const auto tree = treeWith(c.folders);
        // The answer is true only if something was appended, that is, if the expected list is
        // longer than the one before.
        EXPECT_EQ(offer(*tree), c.expected.size() > c.favoritesBefore.size()) << c.what;
        EXPECT_EQ(added(), c.expected) << c.what;
        // The disk is recorded even when nothing was found worth adding.
        EXPECT_EQ(offeredDisks(), Paths{"UUID-1"}) << c.what;
        // A new agent far above the limit changes nothing, because the disk has been asked about
        // already.
        EXPECT_FALSE(offer(*treeWith({{".amp", 9 * GB}, {".config/amp", 9 * GB}}))) << c.what << ": asked again";
        EXPECT_EQ(added(), c.expected) << c.what;
    }
}

// A scan that does not hold the home folder says nothing about agents' folders. The disk is
// therefore not recorded, and the next scan that does hold it can still make the offer.
TEST_F(AgentOfferTest, AScanWithoutTheHomeFolderLeavesTheDiskToALaterScan) {
    EXPECT_FALSE(offer(*treeWith({}, false)));
    EXPECT_EQ(offeredDisks(), Paths{"<none>"});
    EXPECT_TRUE(offer(*treeWith({{".claude", GB}})));
}

// The file is far above the size limit, so only its kind keeps it out. The home folder was in the
// tree, so the disk counts as asked.
TEST_F(AgentOfferTest, AFileWhereAnAgentFolderBelongsIsSkipped) {
    using namespace sablemere::handmade;
    const auto tree = makeTree({folder(-1, "test"), folder(0, "home"), folder(1, "ann"), file(2, ".claude", 5 * GB)});
    EXPECT_FALSE(offer(*tree));
    EXPECT_EQ(offeredDisks(), Paths{"UUID-1"});
}

// A disk is known by its UUID, or by its mount path if it has none. The list is kept in byte
// order, where "/" comes before capitals and capitals before small letters.
TEST_F(AgentOfferTest, DisksAreRememberedSortedByUUIDElseByMountPath) {
    defaults.set(FolderFavorites::offeredDisksKey, Paths{"zz"});
    offer(*treeWith({}), std::string("AA"));
    offer(*treeWith({}), std::nullopt, "/media/ann/stick");
    EXPECT_EQ(offeredDisks(), (Paths{"/media/ann/stick", "AA", "zz"}));
    // Without a UUID another mount path is another disk, so the offer is made again.
    EXPECT_TRUE(offer(*treeWith({{".claude", GB}}), std::nullopt, "/media/ann/other"));
}

}  // namespace
}  // namespace ferrowind
