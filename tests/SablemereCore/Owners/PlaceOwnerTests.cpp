/*
 * Checks how folders are attributed to the software that owns them. A candidate is what the rules
 * say about one node from its path; a layout then walks a whole tree, settles which candidates
 * become places, and gives each node the index of the place around it. The tests build small trees
 * from path lists, ask for single candidates first, then for layouts, and last for the chains of
 * owners from the outermost inwards, including owners that lie above the tree's root.
 */
#include <gtest/gtest.h>

#include "tests/SablemereCore/Owners/OwnerTestTrees.hpp"

using namespace sablemere;
using namespace sablemere::ownertest;
using Candidate = PlaceOwner::Candidate;
using Kind = Candidate::Kind;

namespace {

// Shared by the tests below. Its callbacks only compare and copy strings, so results do not depend
// on the accounts or links of the machine running them.
const PlaceOwner::Environment environment = testEnvironment();

// The path must be one the tree was built with, or a parent of one: an unknown path throws from
// the map lookup. An empty result therefore means that the rules found no owner, not that the path
// was mistyped.
std::optional<Candidate> candidateAt(const PathTree& tree, const std::string& path) {
    return PlaceOwner::candidate(tree[path], tree.tree(), environment);
}

// The candidate is compared as a whole, so a wrong kind or collection fails even when the name is
// right. The ASSERT guards the dereference and leaves only this helper; the calling test goes on
// with its next check.
void expectCandidate(const PathTree& tree, const std::string& path, const std::string& name, Kind kind,
                     const std::string& collection, bool isBundle = false) {
    const auto found = candidateAt(tree, path);
    ASSERT_TRUE(found.has_value()) << path;
    EXPECT_EQ(*found, (Candidate{name, kind, collection, isBundle})) << path;
}

// The place that encloses the node, by the place folder's path.
std::string placeOf(const PathTree& tree, const PlaceOwner::Layout& layout, const std::string& path) {
    // Boundaries are indexed by the node's raw value and hold an index into the places, or a
    // negative number for a node in no place, which must be caught before the cast to an unsigned
    // index.
    const std::int32_t boundary = layout.boundaries[static_cast<std::size_t>(tree[path].rawValue)];
    if (boundary < 0) return "-";
    return tree.tree().relativePath(layout.places[static_cast<std::size_t>(boundary)].node);
}

}  // namespace

TEST(PlaceOwnerCandidate, KindRawValues) {
    for (const auto kind : {Kind::collection, Kind::homeDot, Kind::appBundle, Kind::system, Kind::game, Kind::bottle,
                            Kind::developer}) {
        // Each kind must survive the trip to its raw value and back, so two kinds sharing one raw
        // value would fail here.
        EXPECT_EQ(Candidate::kindFromRawValue(Candidate::rawValue(kind)), kind);
    }
    EXPECT_EQ(Candidate::rawValue(Kind::homeDot), "homeDot");
    // Raw values are matched with their case, so a near miss gives no kind instead of a guess.
    EXPECT_FALSE(Candidate::kindFromRawValue("HomeDot").has_value());
}

TEST(PlaceOwnerTables, CollectionsAndPrefixes) {
    const auto& collections = PlaceOwner::collections();
    // Stops the test before the fixed positions below, the highest being 13, could read past the
    // end. Those positions are part of the check: inserting a collection earlier in the table
    // shifts them.
    ASSERT_GE(collections.size(), 14u);
    EXPECT_EQ(collections[0], (PlaceOwner::NameList{"Library", "Application Support"}));
    EXPECT_EQ(collections[9], (PlaceOwner::NameList{"CrossOver", "Bottles"}));
    EXPECT_EQ(collections[13], (PlaceOwner::NameList{"~", ".local", "state"}));
    const auto& prefixes = PlaceOwner::homeCollectionPrefixes();
    for (const PlaceOwner::NameList& prefix : {PlaceOwner::NameList{"~"}, PlaceOwner::NameList{"~", ".local"},
                                              PlaceOwner::NameList{"~", ".var"}, PlaceOwner::NameList{"/", "var", "lib", "flatpak"}}) {
        // A prefix is a folder on the way to a collection, and a whole list must match: {"~",
        // ".local"} has to be an entry of its own, although longer lists begin with it.
        EXPECT_NE(std::find(prefixes.begin(), prefixes.end(), prefix), prefixes.end());
    }
}

TEST(PlaceOwnerRules, LibraryCollectionsInAndOutsideHomes) {
    // The same relative paths must give the same owners under both home folders.
    for (const char* home : {"/Users/ann", "/home/ann"}) {
        const PathTree tree(home, {{"Library/Caches/com.example.editor/", 0}, {"Library/Application Support/Foo.app/", 0},
                                   {"Library/Developer/Xcode/", 0}, {"Documents/System/", 0}, {"Documents/file.txt", 4}});
        EXPECT_FALSE(candidateAt(tree, "Library/Caches").has_value());
        expectCandidate(tree, "Library/Caches/com.example.editor", "com.example.editor", Kind::collection, "Caches");
        expectCandidate(tree, "Library/Application Support/Foo.app", "Foo.app", Kind::collection, "Application Support", true);
        // The place is the Developer folder itself, yet it carries the name Xcode; its collection
        // is written with "~" whichever home it lies in.
        expectCandidate(tree, "Library/Developer", "Xcode", Kind::developer, "~/Library/Developer");
        // The name alone does not make a system folder; its position counts.
        EXPECT_FALSE(candidateAt(tree, "Documents/System").has_value());
        EXPECT_FALSE(candidateAt(tree, "Documents/file.txt").has_value());
        EXPECT_FALSE(candidateAt(tree, "").has_value());  // a home folder itself is nobody's place
    }
    // The same collection also works directly below the file system root, where no home folder is
    // involved.
    const PathTree system("/", {{"Library/Caches/x/", 0}});
    expectCandidate(system, "Library/Caches/x", "x", Kind::collection, "Caches");
}

TEST(PlaceOwnerRules, HomeFolderCollectionsAndDotFolders) {
    const PathTree tree("/home/ann", {{".config/Code/", 0}, {".local/share/Steam/", 0}, {".local/state/wireplumber/", 0},
                                      {".local/share/flatpak/app/org.mozilla.firefox/", 0}, {".npm/", 0},
                                      {".var/app/org.mozilla.firefox/", 0}, {"snap/spotify/", 0}, {"src/.git/", 0},
                                      {"src/.hidden/", 0}, {"Tools.app/", 0}, {"./", 0}});
    // The children of a collection are candidates, the collection folder is not. Without that
    // exception .config would count as an ordinary dot-folder of the home, like .npm below.
    expectCandidate(tree, ".config/Code", "Code", Kind::collection, ".config");
    EXPECT_FALSE(candidateAt(tree, ".config").has_value());
    EXPECT_FALSE(candidateAt(tree, ".local").has_value());
    EXPECT_FALSE(candidateAt(tree, ".local/share").has_value());
    expectCandidate(tree, ".local/share/Steam", "Steam", Kind::collection, "share");
    expectCandidate(tree, ".local/state/wireplumber", "wireplumber", Kind::collection, "state");
    // Although it is a child of the share collection, this folder only leads to a deeper
    // collection, so it gets no owner; otherwise every Flatpak application would be credited to
    // one "flatpak" entry.
    EXPECT_FALSE(candidateAt(tree, ".local/share/flatpak").has_value());
    EXPECT_FALSE(candidateAt(tree, ".local/share/flatpak/app").has_value());
    expectCandidate(tree, ".local/share/flatpak/app/org.mozilla.firefox", "org.mozilla.firefox", Kind::collection, "app");
    // The leading dot is dropped from the name, and the collection is the fixed word "home".
    expectCandidate(tree, ".npm", "npm", Kind::homeDot, "home");
    EXPECT_FALSE(candidateAt(tree, ".var").has_value());
    expectCandidate(tree, ".var/app/org.mozilla.firefox", "org.mozilla.firefox", Kind::collection, "app");
    EXPECT_FALSE(candidateAt(tree, "snap").has_value());
    expectCandidate(tree, "snap/spotify", "spotify", Kind::collection, "snap");
    EXPECT_FALSE(candidateAt(tree, "src/.git").has_value());  // a dot-folder outside a home folder
    // A bundle found by its suffix loses ".app" from its name, while one inside a collection, such
    // as Foo.app in Application Support, keeps it. Both are marked as bundles.
    expectCandidate(tree, "Tools.app", "Tools", Kind::appBundle, ".app", true);
}

TEST(PlaceOwnerLayout, TreeRootedAtTheFileSystemRoot) {
    const PathTree tree("/", {{"usr/share/icons/a.png", 10}, {"usr/lib/x/", 0}, {"etc/ssh/", 0}, {"boot/vmlinuz", 5},
                              {"System/Library/Caches/com.apple.x/", 0}, {"opt/google/chrome/", 0},
                              {"var/lib/docker/overlay/", 0}, {"var/lib/flatpak/app/org.gimp.GIMP/", 0},
                              {"var/cache/apt/", 0}, {"var/log/journal/", 0}, {"snap/core20/", 0},
                              {"Applications/Safari.app/Contents/", 0}, {"home/ann/.cache/pip/", 0}, {"srv/www/", 0}});
    const PlaceOwner::Layout layout(tree.tree(), environment);
    // There is one boundary for each node, files included, so any node's raw value can be used as
    // an index.
    EXPECT_EQ(layout.boundaries.size(), static_cast<std::size_t>(tree.tree().nodeCount()));
    EXPECT_EQ(layout.boundaries[0], -1);
    struct Case {
        std::string path, place;
    };
    // Each row names a node and the place it must resolve to, "-" meaning none. For
    // "opt/google/chrome" the answer is "opt/google", the child of the collection, while "opt"
    // itself has no place. Below a system folder everything stays with that folder:
    // "System/Library/Caches/com.apple.x" resolves to "System", not to a cache of its own.
    for (const auto& [path, place] : {
             Case{"usr", "usr"}, Case{"usr/share/icons/a.png", "usr"}, Case{"usr/lib/x", "usr"}, Case{"usr/lib", "usr"}, Case{"etc/ssh", "etc"},
             Case{"boot/vmlinuz", "boot"}, Case{"System/Library/Caches/com.apple.x", "System"},
             Case{"opt", "-"}, Case{"opt/google/chrome", "opt/google"}, Case{"var/lib", "-"},
             Case{"var/lib/docker/overlay", "var/lib/docker"}, Case{"var/lib/flatpak", "-"},
             Case{"var/lib/flatpak/app/org.gimp.GIMP", "var/lib/flatpak/app/org.gimp.GIMP"},
             Case{"var/cache/apt", "var/cache/apt"}, Case{"var/log/journal", "var/log/journal"},
             Case{"snap/core20", "snap/core20"}, Case{"Applications/Safari.app/Contents", "Applications/Safari.app"},
             Case{"home/ann/.cache/pip", "home/ann/.cache/pip"}, Case{"srv/www", "-"}, Case{"home", "-"},
         }) {
        EXPECT_EQ(placeOf(tree, layout, path), place) << path;
    }
    expectCandidate(tree, "usr", "System", Kind::system, "/usr");
    expectCandidate(tree, "opt/google", "google", Kind::collection, "opt");
    expectCandidate(tree, "var/lib/docker", "docker", Kind::collection, "lib");
}

// Inside a place, a further candidate normally opens no new place, so the bytes stay with the
// outer owner. Games and bottles are the exception and become places of their own within the place
// of the program that runs them.
TEST(PlaceOwnerLayout, NestedCandidatesAddNothingButGamesAndBottles) {
    const PathTree tree("/Users/ann",
                        {{"Library/Application Support/Steam/steamapps/common/Game/data.pak", 100},
                         {"Library/Containers/com.example.app/Data/Library/Caches/x/", 0},
                         {"Library/Application Support/CrossOver/Bottles/Office/drive_c/", 0},
                         {"Library/Developer/Xcode/DerivedData/", 0}});
    const PlaceOwner::Layout layout(tree.tree(), environment);
    const std::string steam = "Library/Application Support/Steam";
    const std::string game = steam + "/steamapps/common/Game";
    EXPECT_EQ(placeOf(tree, layout, steam + "/steamapps/common"), steam);
    EXPECT_EQ(placeOf(tree, layout, game + "/data.pak"), game);
    // Goes from node to boundary to place, as placeOf does, but keeps the place to look at its
    // chain. The chain runs from the outermost owner inwards, so the game's is Steam, then Game.
    const auto& gamePlace = layout.places[static_cast<std::size_t>(layout.boundaries[static_cast<std::size_t>(tree[game].rawValue)])];
    EXPECT_EQ(gamePlace.chain, (std::vector<NodeID>{tree[steam], tree[game]}));
    EXPECT_EQ(gamePlace.candidate.kind, Kind::game);
    const auto& steamPlace = layout.places[static_cast<std::size_t>(layout.boundaries[static_cast<std::size_t>(tree[steam].rawValue)])];
    EXPECT_EQ(steamPlace.chain, std::vector<NodeID>{tree[steam]});

    const std::string container = "Library/Containers/com.example.app";
    // Taken alone this cache folder is a candidate, since the rules look at one node at a time.
    // The layout still gives it to the container, which shows that nesting is settled there and
    // not in the rules.
    EXPECT_TRUE(candidateAt(tree, container + "/Data/Library/Caches/x").has_value());
    EXPECT_EQ(placeOf(tree, layout, container + "/Data/Library/Caches/x"), container);
    const std::string bottle = "Library/Application Support/CrossOver/Bottles/Office";
    EXPECT_EQ(placeOf(tree, layout, bottle + "/drive_c"), bottle);
    EXPECT_EQ(placeOf(tree, layout, "Library/Developer/Xcode/DerivedData"), "Library/Developer");
    // Places come in node order, each once.
    for (std::size_t i = 1; i < layout.places.size(); ++i) EXPECT_LT(layout.places[i - 1].node, layout.places[i].node);
}

TEST(PlaceOwnerLayout, RootInsideAPlaceStartsWithThatPlace) {
    // The root is Bar, two levels below the collection, so its owner Foo lies above the tree. The
    // place is pinned to the root node but carries Foo's name, and both nodes, the root and x, get
    // index 0.
    const PathTree inside("/Users/ann/Library/Application Support/Foo/Bar", {{"x/", 0}});
    const PlaceOwner::Layout layout(inside.tree(), environment);
    ASSERT_EQ(layout.places.size(), 1u);
    EXPECT_EQ(layout.places[0].node, NodeID::root);
    EXPECT_EQ(layout.places[0].candidate, (Candidate{"Foo", Kind::collection, "Application Support", false}));
    EXPECT_EQ(layout.boundaries, (std::vector<std::int32_t>{0, 0}));

    // The same holds for system folders: /usr is above the root, yet everything in the tree
    // belongs to it.
    const PathTree system("/usr/share", {{"doc/", 0}});
    const PlaceOwner::Layout systemLayout(system.tree(), environment);
    ASSERT_EQ(systemLayout.places.size(), 1u);
    EXPECT_EQ(systemLayout.places[0].candidate.kind, Kind::system);
    EXPECT_EQ(systemLayout.boundaries, (std::vector<std::int32_t>{0, 0}));

    const PathTree macSystem("/System/Library", {{"Frameworks/", 0}});
    EXPECT_EQ(PlaceOwner::Layout(macSystem.tree(), environment).places.size(), 1u);

    // Neither a home folder nor a collection without children yields a place.
    const PathTree home("/home/ann", {{".config/", 0}});
    EXPECT_TRUE(PlaceOwner::Layout(home.tree(), environment).places.empty());
}

TEST(PlaceOwnerChains, AncestorsAndNames) {
    EXPECT_TRUE(PlaceOwner::ancestorCandidates(FileURL::directory("/home/ann/Music"), environment).empty());
    // Of the folders on this path only Code counts: .config is the collection and User lies inside
    // Code's place.
    const auto above = PlaceOwner::ancestorCandidates(FileURL::directory("/home/ann/.config/Code/User"), environment);
    ASSERT_EQ(above.size(), 1u);
    EXPECT_EQ(above[0].name, "Code");
    // Folders above the data volume's mount point are never examined.
    EXPECT_TRUE(PlaceOwner::ancestorCandidates(FileURL::directory("/System/Volumes/Data/x/y"), environment).empty());

    const PathTree tree("/Users/ann", {{"Library/Application Support/Steam/steamapps/common/Game/data.pak", 1},
                                       {"Documents/a.txt", 1}});
    const std::string game = "Library/Application Support/Steam/steamapps/common/Game";
    // The names run from the outermost owner to the innermost, the same order as a place's chain.
    EXPECT_EQ(PlaceOwner::candidateNames(tree[game + "/data.pak"], tree.tree(), environment),
              (std::vector<std::string>{"Steam", "Game"}));
    EXPECT_TRUE(PlaceOwner::candidateNames(tree["Documents/a.txt"], tree.tree(), environment).empty());
    // The root itself is asked here, so the name can only come from the path above it: pip, the
    // child of the .cache collection.
    const PathTree inside("/home/ann/.cache/pip/http", {{"a", 1}});
    EXPECT_EQ(PlaceOwner::candidateNames(NodeID::root, inside.tree(), environment), std::vector<std::string>{"pip"});
}

TEST(PlaceOwnerChains, ExtendedChain) {
    const Candidate system{"System", Kind::system, "/usr", false};
    const Candidate app{"Steam", Kind::collection, "share", false};
    const Candidate game{"Game", Kind::game, "common", false};
    const Candidate cache{"x", Kind::collection, "Caches", false};
    using Chain = std::vector<Candidate>;
    // A chain takes its first candidate as it is. After that a system folder replaces the chain, a
    // chain that starts with one no longer changes, a game is appended after its launcher, and the
    // same game again or an ordinary collection adds nothing.
    EXPECT_EQ(PlaceOwner::extendedChain({}, app), Chain{app});
    EXPECT_EQ(PlaceOwner::extendedChain({app}, system), Chain{system});
    EXPECT_EQ(PlaceOwner::extendedChain({system}, app), Chain{system});
    EXPECT_EQ(PlaceOwner::extendedChain({app}, game), (Chain{app, game}));
    EXPECT_EQ(PlaceOwner::extendedChain({app, game}, game), (Chain{app, game}));
    EXPECT_EQ(PlaceOwner::extendedChain({app}, cache), Chain{app});
}
