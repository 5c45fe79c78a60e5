/*
 * Checks how an OwnerMap assigns owners to the nodes of a tree. A PlaceOwner::Layout finds the
 * places, the OwnerIndex resolves each of them to an owner, and nodes inside a place take that
 * owner, with bytes counted per owner in buckets. Bucket numbers are positions in owners(), so the
 * literal numbers in the checks depend on the owner order tested first. Most tests use small
 * made-up trees; the last ones go through OwnerMap::Maker into a ColorMap, and the final one scans
 * real files on disk.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <future>

#include "tests/SablemereCore/Owners/OwnerTestTrees.hpp"
#include "SablemereCore/Scan/FileScanner.hpp"
#include "SablemereCore/Scan/ScanOutcome.hpp"
#include "SablemereCore/Maps/ColorMap.hpp"
#include "SablemereCore/Owners/OwnerMap.hpp"
#include "SablemereCore/Platform/Calendar.hpp"
#include "Support/TemporaryFolder.hpp"

using namespace sablemere;
using namespace sablemere::ownertest;
using sablemere::testing::TemporaryFolder;
using App = OwnerIndex::App;

namespace {

const PlaceOwner::Environment environment = testEnvironment();

// The id is used twice, as identifier and inside the path, so it is copied where the other
// arguments are moved.
App app(std::string id, std::string name, std::vector<std::string> aliases = {}, std::vector<std::string> executables = {}) {
    return App{id, std::move(name), "/usr/share/applications/" + id + ".desktop", std::move(aliases), std::move(executables),
               {}, false, std::nullopt};
}

// These records cover the ways a folder name can be matched: org.mozilla.firefox by identifier,
// Code by alias, and Twin by a name that two applications share. Folders such as pip and npm match
// nothing here and are owned by their own name.
const OwnerIndex installed({
    app("org.mozilla.firefox", "Firefox", {"firefox"}, {"firefox"}),
    app("code", "Visual Studio Code", {"Code", "code"}, {"code"}),
    app("org.one.Twin", "Twin"),
    app("org.two.Twin", "Twin"),
});

std::vector<std::string> keys(const OwnerMap& map) {
    std::vector<std::string> result;
    for (const auto& owner : map.owners()) result.push_back(owner.key);
    return result;
}

std::string ownerKey(const OwnerMap& map, NodeID node) {
    const auto owner = map.owner(node);
    return owner ? owner->key : "-";
}

// The entry .cache/ with its trailing slash gives the folder 25 bytes of its own, beside the 30 of
// pip. Whether such leftover bytes are kept in buckets of their own is up to withRests.
PathTree home(bool withRests = false) {
    return PathTree("/home/ann",
                    {{".var/app/org.mozilla.firefox/cache/a", 100}, {".config/Code/state", 50}, {".cache/pip/wheel", 30},
                     {".npm/_cacache", 20}, {".config/Twin/x", 10}, {"Documents/a.txt", 40}, {".cache/", 25}},
                    withRests);
}

}  // namespace

// The five owners found come first in key order, then the three system ones, which makes the
// bucket width 8. Groups run parallel to owners, so index 5, 6 and 7 are the system, no owner and
// other apps.
TEST(OwnerMap, HomeFolderOwners) {
    const PathTree tree = home();
    const OwnerMap map(tree.tree(), installed, std::nullopt, environment);
    EXPECT_EQ(keys(map), (std::vector<std::string>{"app:code", "app:org.mozilla.firefox", "name:npm", "name:pip",
                                                   "name:twin", "system:macos", "system:no-owner", "system:other-apps"}));
    EXPECT_EQ(map.groups().size(), map.owners().size());
    EXPECT_EQ(map.buckets().width(), 8);
    EXPECT_EQ(map.resolutions().size(), map.layout().places.size());
    EXPECT_EQ(map.groups()[5], ColorGroup::macOS());
    EXPECT_EQ(map.groups()[6], ColorGroup::noOwner());
    EXPECT_EQ(map.groups()[7], ColorGroup::otherApps());
    // The name differs on purpose: owner groups compare by key alone, which lets other checks pass
    // an empty name.
    EXPECT_EQ(map.groups()[0], ColorGroup::owner({"app:code", "anything"}));
    EXPECT_EQ(map.owners()[0].name, "Visual Studio Code");
    EXPECT_EQ(map.owners()[4].name, "Twin");
    EXPECT_EQ(map.owners()[5].name, "System");

    struct Case {
        std::string path, key;
    };
    for (const auto& [path, key] : {
             Case{".var/app/org.mozilla.firefox/cache/a", "app:org.mozilla.firefox"},
             Case{".config/Code", "app:code"}, Case{".cache/pip/wheel", "name:pip"}, Case{".npm", "name:npm"},
             Case{".config/Twin/x", "name:twin"}, Case{"Documents/a.txt", "system:no-owner"},
             Case{"Documents", "system:no-owner"},
         }) {
        EXPECT_EQ(ownerKey(map, tree[path]), key) << path;
    }
    // The ambiguous place keeps both candidates.
    bool sawTwin = false;
    for (const auto& resolution : map.resolutions()) {
        if (resolution.owner->key != "name:twin") continue;
        sawTwin = true;
        EXPECT_EQ(resolution.ambiguousIDs, (std::vector<std::string>{"org.one.Twin", "org.two.Twin"}));
        EXPECT_EQ(resolution.source, "app_name");
    }
    EXPECT_TRUE(sawTwin);
    EXPECT_EQ(map.buckets().bytes(1, NodeID::root, tree.tree()), 100);
    // No owner gets the 40 bytes of Documents and also the 25 loose bytes of .cache, because this
    // tree was built without rest buckets.
    EXPECT_EQ(map.buckets().bytes(6, NodeID::root, tree.tree()), 40 + 25);
    EXPECT_EQ(map.owner(NodeID{tree.tree().nodeCount()}), std::nullopt);
}

// The same 25 bytes are counted in both maps and only change their bucket: 6 without rest buckets,
// 7 with them. The zero checks on the other bucket make sure they are moved and not counted twice.
TEST(OwnerMap, CollectionRestsBelongToOtherAppsOnlyWithRestBuckets) {
    const PathTree plain = home(false);
    const PathTree rests = home(true);
    const OwnerMap withoutRests(plain.tree(), installed, std::nullopt, environment);
    const OwnerMap withRests(rests.tree(), installed, std::nullopt, environment);
    constexpr std::int64_t noOwner = 6;
    constexpr std::int64_t otherApps = 7;
    // The bytes .cache holds outside its listed members.
    EXPECT_EQ(withoutRests.buckets().bytes(noOwner, plain[".cache"], plain.tree()), 25);
    EXPECT_EQ(withoutRests.buckets().bytes(otherApps, plain[".cache"], plain.tree()), 0);
    EXPECT_EQ(withRests.buckets().bytes(otherApps, rests[".cache"], rests.tree()), 25);
    EXPECT_EQ(withRests.buckets().bytes(noOwner, rests[".cache"], rests.tree()), 0);
    // Its members that are places keep their owners; a folder outside the collections stays nobody's.
    EXPECT_EQ(ownerKey(withRests, rests[".cache/pip"]), "name:pip");
    EXPECT_EQ(ownerKey(withRests, rests["Documents"]), "system:no-owner");
}

TEST(OwnerMap, TreeWithoutPlaces) {
    const PathTree tree("/srv", {{"www/index.html", 5}, {"data/", 0}});
    const OwnerMap map(tree.tree(), installed, std::nullopt, environment);
    // Without a single place the three system owners are still there, so their buckets exist for
    // any tree, and each row, the root included, falls to no owner.
    EXPECT_TRUE(map.resolutions().empty());
    EXPECT_EQ(keys(map), (std::vector<std::string>{"system:macos", "system:no-owner", "system:other-apps"}));
    for (std::int32_t row = 0; row < tree.tree().nodeCount(); ++row) {
        EXPECT_EQ(ownerKey(map, NodeID{row}), "system:no-owner");
    }
}

TEST(OwnerMap, OwnerNamesByVote) {
    // Folders whose names differ only in case share a key, and the shown name is chosen among
    // their spellings. Foo occurs twice and foo once, so Foo wins; bar and Bar occur once each,
    // and the tie goes to Bar. All sizes are 0, so bytes can't influence the result.
    const PathTree tree("/home/ann", {{".cache/Foo/", 0}, {".config/Foo/", 0}, {".local/share/foo/", 0},
                                      {".cache/bar/", 0}, {".config/Bar/", 0}});
    const OwnerMap map(tree.tree(), OwnerIndex(), std::nullopt, environment);
    EXPECT_EQ(keys(map), (std::vector<std::string>{"name:bar", "name:foo", "system:macos", "system:no-owner",
                                                   "system:other-apps"}));
    EXPECT_EQ(map.owners()[0].name, "Bar");
    EXPECT_EQ(map.owners()[1].name, "Foo");
}

TEST(OwnerMap, SystemFolderResolvesToTheSystemOwner) {
    const PathTree tree("/", {{"usr/bin/tool", 70}, {"opt/google/chrome/chrome", 30}, {"home/ann/a", 1}});
    const OwnerIndex chrome({App{"google-chrome", "Google Chrome", "/opt/google", {}, {}, {}, false, std::nullopt}});
    const OwnerMap map(tree.tree(), chrome, std::nullopt, environment);
    EXPECT_EQ(ownerKey(map, tree["usr/bin/tool"]), "system:macos");
    EXPECT_EQ(ownerKey(map, tree["opt/google/chrome/chrome"]), "app:google-chrome");
    EXPECT_EQ(keys(map).front(), "app:google-chrome");
    // The group's bytes are reported at the place itself, the usr folder, and not at the file
    // inside that holds them.
    const auto system = map.places(ColorGroup::macOS(), NodeID::root, tree.tree(), 10);
    ASSERT_EQ(system.size(), 1u);
    EXPECT_EQ(system[0], (std::pair<NodeID, std::int64_t>{tree["usr"], 70}));
}

TEST(OwnerMap, PlacesOfAGroup) {
    // Two places of pip hold 50 bytes each, so that the order among equals is tested too. The
    // expected list takes min and max of their nodes, since the test doesn't rely on which folder
    // is numbered first.
    const PathTree tree("/home/ann", {{".cache/pip/a", 30}, {".config/pip/b", 50}, {".local/share/pip/c", 50},
                                      {".cache/npm/d", 5}, {"Documents/e", 1}});
    const OwnerMap map(tree.tree(), OwnerIndex(), std::nullopt, environment);
    const ColorGroup pip = ColorGroup::owner({"name:pip", "pip"});
    using Records = std::vector<std::pair<NodeID, std::int64_t>>;
    const Records all = map.places(pip, NodeID::root, tree.tree(), 10);
    // Largest first; equal bytes by node.
    const NodeID config = tree[".config/pip"];
    const NodeID share = tree[".local/share/pip"];
    EXPECT_EQ(all, (Records{{std::min(config, share), 50}, {std::max(config, share), 50}, {tree[".cache/pip"], 30}}));
    EXPECT_EQ(map.places(pip, NodeID::root, tree.tree(), 1).size(), 1u);
    EXPECT_TRUE(map.places(pip, NodeID::root, tree.tree(), 0).empty());
    EXPECT_TRUE(map.places(ColorGroup::owner({"app:absent", ""}), NodeID::root, tree.tree(), 5).empty());
    EXPECT_TRUE(map.places(ColorGroup::hidden(), NodeID::root, tree.tree(), 5).empty());
    // Started inside a place of the group: that folder alone.
    const NodeID inside = tree[".cache/pip"];
    EXPECT_EQ(map.places(pip, inside, tree.tree(), 5), (Records{{inside, 30}}));
    // Documents holds one byte without an owner, but it isn't a place, so the group has bytes and
    // still lists nothing.
    EXPECT_EQ(map.places(ColorGroup::noOwner(), NodeID::root, tree.tree(), 5), Records{});
}

TEST(OwnerMap, UsesTheLayoutItIsGiven) {
    const PathTree tree = home();
    PlaceOwner::Layout layout(tree.tree(), environment);
    // The layout is cut to one place so that its use can be seen: one resolution, and one owner
    // plus the three system ones makes four. The boundaries are reset along with it, because their
    // old values were made for the full list of places.
    layout.places.resize(1);
    std::fill(layout.boundaries.begin(), layout.boundaries.end(), 0);
    const OwnerMap map(tree.tree(), installed, layout, environment);
    EXPECT_EQ(map.resolutions().size(), 1u);
    EXPECT_EQ(map.owners().size(), 4u);

    // A layout of another tree is not used.
    const PathTree other("/srv", {{"x/", 0}});
    const OwnerMap rebuilt(tree.tree(), installed, PlaceOwner::Layout(other.tree(), environment), environment);
    EXPECT_EQ(rebuilt.resolutions().size(), PlaceOwner::Layout(tree.tree(), environment).places.size());

    // Nor one of another tree of as many rows: the scan of the same folder before, for one.
    const PathTree again = home();
    // Equal row counts are the point of this case: comparing counts would accept the old layout,
    // so isFor() has to tell the two trees apart by something else.
    ASSERT_EQ(again.tree().nodeCount(), tree.tree().nodeCount());
    EXPECT_FALSE(layout.isFor(again.tree()));
    const OwnerMap alike(again.tree(), installed, layout, environment);
    EXPECT_TRUE(alike.layout().isFor(again.tree()));
    EXPECT_GT(alike.resolutions().size(), 1u);
    // The maker holds one layout but may be asked for maps of different trees. It has to make the
    // same check each time: a new layout for the second tree, the shortened one for its own.
    const OwnerMap::Maker maker(installed, std::make_shared<const PlaceOwner::Layout>(layout), environment);
    EXPECT_TRUE(maker.ownerMap(again.tree())->layout().isFor(again.tree()));
    EXPECT_EQ(maker.ownerMap(tree.tree())->resolutions().size(), 1u);
}

TEST(OwnerMap, StableHashIsFNV1a) {
    // With no bytes to mix in, the 32-bit FNV-1a hash returns its starting value. The fixed
    // numbers pin the exact algorithm, which std::hash wouldn't guarantee across platforms.
    EXPECT_EQ(OwnerMap::stableHash(""), 2166136261u);
    EXPECT_EQ(OwnerMap::stableHash("a"), 0xe40c292cu);
    EXPECT_EQ(OwnerMap::stableHash("foobar"), 0xbf9cf968u);
    EXPECT_EQ(OwnerMap::stableHash("system:macos"), OwnerMap::ownerHash(ColorGroup::macOS()));
    EXPECT_EQ(OwnerMap::ownerHash(ColorGroup::otherApps()), OwnerMap::stableHash("system:other-apps"));
    EXPECT_EQ(OwnerMap::ownerHash(ColorGroup::owner({"app:x", "X"})), OwnerMap::stableHash("app:x"));
    // A content group has no owner key to hash, so the result is empty instead of the hash of some
    // default text.
    EXPECT_EQ(OwnerMap::ownerHash(ColorGroup::content(ContentCategory{})), std::nullopt);
    EXPECT_EQ(ColorGroup::otherApps().ownerKey(), "system:other-apps");
    EXPECT_EQ(OwnerMap::group({"system:no-owner", "x"}), ColorGroup::noOwner());
}

TEST(OwnerMap, FeedsTheColorMapsOwnerMode) {
    const PathTree tree = home();
    const OwnerMap::Maker maker(installed, nullptr, environment);
    const ColorMap colors(tree.tree(), ColorMode::owner, nullptr, nullptr, Date{}, Calendar::utc(), &maker);
    ASSERT_TRUE(colors.available());
    ASSERT_NE(colors.owner(), nullptr);
    std::vector<ColorGroup::Kind> kinds;
    for (const auto& group : colors.groups()) kinds.push_back(group.kind());
    // Only code, firefox, npm, pip and twin have the kind owner; the system, no owner and other
    // apps groups have kinds of their own and aren't counted.
    EXPECT_EQ(std::count(kinds.begin(), kinds.end(), ColorGroup::Kind::owner), 5);
    EXPECT_EQ(colors.group(tree[".var/app/org.mozilla.firefox"]), ColorGroup::owner({"app:org.mozilla.firefox", ""}));
    EXPECT_EQ(colors.group(tree["Documents"]), ColorGroup::noOwner());
    EXPECT_EQ(colors.ownerName(ColorGroup::owner({"app:code", ""})), "Visual Studio Code");
    EXPECT_EQ(colors.ownerName(ColorGroup::macOS()), "System");
}

TEST(OwnerMap, ScannedHomeFolderInTheOwnerMode) {
    namespace fs = std::filesystem;
    const TemporaryFolder base("ferrowind-owner-scan");
    const fs::path homePath = base.path() / "home" / "ann";
    const auto write = [&](const std::string& relative, std::size_t bytes) {
        fs::create_directories((homePath / relative).parent_path());
        // The stream is a temporary and closes at the end of the statement, so each file is
        // completely written before the scan starts.
        std::ofstream(homePath / relative) << std::string(bytes, 'x');
    };
    write(".var/app/org.mozilla.firefox/cache/data", 20000);
    write(".config/Code/settings.json", 9000);
    write(".cache/pip/wheel", 12000);
    write(".npm/_cacache/index", 5000);
    write("Documents/report.txt", 7000);

    const auto scanner = FileScanner::make(FileURL::directory(homePath.string()), ScanCoverage::defaultCoverage(),
                                           ScanWorkers::fixed(2), false, ScanPriority::userInitiated);
    // The scan runs on another thread, but get() waits for it, so the scanner captured by
    // reference outlives the call. An exception thrown by run() would come out here.
    const ScanOutcome outcome = std::async(std::launch::async, [&scanner] { return scanner->run(); }).get();
    ASSERT_NE(outcome.tree, nullptr);
    const ScanTree& tree = *outcome.tree;

    const std::string homeText = homePath.string();
    // The home folder is a temporary one, so the shared environment for /home/ann wouldn't
    // recognise it. The first function accepts exactly this path as home, with the text captured
    // by value; the second returns each path unchanged.
    const PlaceOwner::Environment scanned{[homeText](std::string_view path) { return path == homeText; },
                                          [](std::string_view path) { return std::string(path); }};
    const OwnerMap::Maker maker(installed, nullptr, scanned);
    const ColorMap colors(tree, ColorMode::owner, nullptr, nullptr, Date{}, Calendar::utc(), &maker);
    ASSERT_TRUE(colors.available());

    std::vector<std::string> groupKeys;
    for (const auto& group : colors.groups()) groupKeys.push_back(group.ownerKey().value_or("?"));
    EXPECT_EQ(groupKeys, (std::vector<std::string>{"app:code", "app:org.mozilla.firefox", "name:npm", "name:pip",
                                                   "system:macos", "system:no-owner", "system:other-apps"}));
    // Nodes are looked up by their full path, since the scan started at a real folder. EXPECT is
    // used because ASSERT can't return from a lambda that yields a value; a missing node gives an
    // empty group, so the comparison fails too.
    const auto groupAt = [&](const std::string& relative) {
        const auto node = tree.node((homePath / relative).string());
        EXPECT_TRUE(node.has_value()) << relative;
        return node ? colors.group(*node) : std::nullopt;
    };
    EXPECT_EQ(groupAt(".var/app/org.mozilla.firefox/cache"), ColorGroup::owner({"app:org.mozilla.firefox", ""}));
    EXPECT_EQ(groupAt(".config/Code"), ColorGroup::owner({"app:code", ""}));
    EXPECT_EQ(groupAt(".npm"), ColorGroup::owner({"name:npm", ""}));
    EXPECT_EQ(groupAt("Documents/report.txt"), ColorGroup::noOwner());
    EXPECT_EQ(colors.ownerName(ColorGroup::owner({"name:pip", ""})), "pip");
}
