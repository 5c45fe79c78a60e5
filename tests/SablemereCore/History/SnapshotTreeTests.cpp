/*
 * Checks how a stored snapshot is turned back into a scan tree, with or without colours, and how
 * live listings of folders are merged into it. Stored nodes keep their index as row number and
 * listed entries are appended after them. Listed bytes are taken out of the folder's own share, so
 * stored totals stay as they were while that share lasts. Most tests go through colored(), which
 * fixes the root URL and the calendar; the last two cover stopping a rebuild midway.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <future>
#include <limits>
#include <string>

#include "tests/SablemereCore/History/SnapshotFixtures.hpp"
#include "SablemereCore/History/FolderListing.hpp"
#include "SablemereCore/History/SnapshotTree.hpp"
#include "SablemereCore/Maps/DateGroup.hpp"
#include "SablemereCore/Platform/Calendar.hpp"
#include "SablemereCore/Scan/ScanTree.hpp"
#include "tests/SablemereCore/Scan/ScannerFixture.hpp"

namespace sablemere {
namespace {

using snapshotfixture::content;
using snapshotfixture::make;
using snapshotfixture::Node;
using snapshotfixture::Options;

const Calendar kUTC = Calendar::utc();
const FileURL kRootURL = FileURL::directory("/Volumes/Disk");
// The same visible name in two UTF-8 spellings: a plain "e" followed by a combining accent, and
// the single accented letter. They look alike but differ in bytes.
const std::string kCafeDecomposed = "Cafe\xCC\x81";
const std::string kCafeComposed = "Caf\xC3\xA9";
constexpr std::int64_t kMB = 1'000'000;

// Builds an entry with just a name, a kind and a size. The other optional values stay empty and no
// flags are set, so a test sees nothing but what it passed.
LiveEntry item(std::string name, std::int64_t bytes, NodeKind kind = NodeKind::file,
               std::optional<RestBuckets> rests = std::nullopt) {
    return LiveEntry(std::move(name), kind, bytes, std::nullopt, std::nullopt, std::nullopt, false, NodeFlags{},
                     std::move(rests));
}
LiveEntry folder(std::string name, std::int64_t bytes, std::optional<RestBuckets> rests = std::nullopt) {
    return item(std::move(name), bytes, NodeKind::directory, std::move(rests));
}

// One append makes one entry, whatever the number of parts. A listed folder brings its rests along
// in this form.
RestBuckets oneEntry(std::vector<RestPart> parts) {
    RestBuckets rests;
    rests.append(parts);
    return rests;
}

// Uses UTC so that day numbers turn into the same dates on every machine.
std::shared_ptr<const ScanTree> colored(const Snapshot& snapshot, const std::vector<LiveListing>& listings = {}) {
    return coloredScanTree(snapshot, kRootURL, listings, kUTC);
}

/// The row of the child of `parent` with this name; fails the test when there is none.
NodeID child(const ScanTree& tree, NodeID parent, std::string_view name) {
    for (const NodeID c : tree.children(parent)) {
        if (tree.name(c) == name) return c;
    }
    ADD_FAILURE() << "no child named " << name;
    return parent;
}

// Keeps the tree's own child order, so comparing the result checks the order, largest first, as
// well as the names.
std::vector<std::string> childNames(const ScanTree& tree, NodeID parent) {
    std::vector<std::string> names;
    for (const NodeID c : tree.children(parent)) names.emplace_back(tree.name(c));
    return names;
}

/// Root 100 MB holding "A" (60 MB); most listing tests start from it.
Snapshot rootWithOneFolder() {
    // The root's own share is 100 - 60 = 40 MB. That is what a listing of the root can use up
    // before the root's total would have to grow.
    return make({{.parent = -1, .name = "Disk", .bytes = 100 * kMB, .rests = {content(ContentCategory::video, 40)}},
                 {.parent = 0, .name = "A", .bytes = 60 * kMB, .rests = {content(ContentCategory::music, 60)}}});
}

TEST(SnapshotTree, AStoredSnapshotComesBackWithItsStoredTotalsInBothForms) {
    const Snapshot sample = snapshotfixture::sample();
    // The flag chooses between two stored forms: with true, precise allocated and logical sizes
    // survive; with false, one coarser size per folder is left.
    const auto current = Snapshot::decode(*sample.encode(true));
    const auto day = Snapshot::decode(*sample.encode(false));
    ASSERT_TRUE(current.hasValue());
    ASSERT_TRUE(day.hasValue());

    const auto withColors = colored(*current);
    const auto plain = scanTree(*day, kUTC);
    // Holds pointers to the decoded snapshots, which outlive the loop. The last value says which
    // stored sizes to expect: in the coarser form the logical size is just the allocated one
    // again.
    for (const auto& [snapshot, tree, precise] :
         {std::tuple{&*current, withColors, true}, std::tuple{&*day, plain, false}}) {
        ASSERT_EQ(tree->nodeCount(), snapshot->nodeCount());
        EXPECT_TRUE(tree->issues().empty());
        ASSERT_TRUE(tree->rests());
        for (std::int32_t i = 0; i < snapshot->nodeCount(); ++i) {
            const auto u = static_cast<std::size_t>(i);
            const NodeID row{i};
            EXPECT_EQ(tree->name(row), snapshot->name(i));
            EXPECT_EQ(tree->kind(row), snapshot->kinds()[u]);
            // The tree gives the root no parent, where the snapshot stores -1.
            EXPECT_EQ(tree->parent(row).value_or(NodeID{-1}).rawValue, snapshot->parents()[u]);
            EXPECT_EQ(tree->allocated(row), precise ? snapshot->preciseAllocated()[u] : snapshot->allocated()[u])
                << snapshot->relativePath(i);
            EXPECT_EQ(tree->logical(row), precise ? snapshot->logical()[u] : snapshot->allocated()[u])
                << snapshot->relativePath(i);
            EXPECT_FALSE(tree->fileID(row).has_value());
            const auto parts = tree->rests()->parts(i);
            const auto stored = snapshot->restContent().parts(i);
            EXPECT_TRUE(std::equal(parts.begin(), parts.end(), stored.begin(), stored.end()));
        }
    }
    // No URL was passed for this tree, so its root has to come from the snapshot.
    EXPECT_EQ(plain->rootURL(), FileURL::directory("/Volumes/Disk"));
    EXPECT_EQ(withColors->coverage(), current->coverage());
}

TEST(SnapshotTree, WithoutColoursThereAreNoDatesAndLogicalEqualsAllocated) {
    const Snapshot sample = snapshotfixture::sample();
    const auto tree = scanTree(sample, kUTC);
    EXPECT_FALSE(tree->hasDetails());
    for (std::int32_t i = 0; i < tree->nodeCount(); ++i) {
        const NodeID row{i};
        EXPECT_EQ(tree->modified(row), std::nullopt);
        EXPECT_EQ(tree->isHiddenFromFinder(row), std::nullopt);
        EXPECT_EQ(tree->logical(row), tree->allocated(row));
        // Without colours the tree takes the coarser allocated sizes, even though this sample was
        // never encoded and still has precise ones.
        EXPECT_EQ(tree->allocated(row), sample.allocated()[static_cast<std::size_t>(i)]);
    }
}

TEST(SnapshotTree, DatesComeFromTimestampsOrElseFromDayNumbers) {
    // These are seconds, while lastChange, oldest and ownCreation below are day numbers. The two
    // sources hold different values, so each check shows which one was read.
    const Snapshot::Timestamps stamps{.modified = 700'000'000, .oldest = 600'000'000, .created = 650'000'000};
    const std::vector<Node> nodes{
        {.parent = -1, .name = "Disk", .bytes = 50 * kMB, .lastChange = 8'000, .oldest = 7'000, .ownCreation = 6'000},
        {.parent = 0, .name = "quiet", .bytes = 20 * kMB, .hidden = true, .lastChange = 7'500, .oldest = 7'100,
         .timestamps = stamps},
        {.parent = 0, .name = "bare", .bytes = 20 * kMB, .lastChange = 7'600, .oldest = 7'200},
    };
    const auto days = colored(make(nodes, Options{.timestamps = false}));
    const NodeID quiet{1};
    const NodeID bare{2};
    EXPECT_EQ(days->modified(quiet), dateOfLocalDay(7'500, kUTC));
    EXPECT_EQ(days->oldest(quiet), dateOfLocalDay(7'100, kUTC));
    EXPECT_EQ(days->isHiddenFromFinder(quiet), true);
    // A coloured tree knows the answer is "no"; the tree without colours gives no answer at all.
    EXPECT_EQ(days->isHiddenFromFinder(bare), false);
    EXPECT_EQ(days->created(bare), std::nullopt);  // a folder without an own creation day
    EXPECT_EQ(days->created(NodeID::root), dateOfLocalDay(6'000, kUTC));
    EXPECT_EQ(days->modified(NodeID::root), dateOfLocalDay(8'000, kUTC));
    EXPECT_EQ(days->oldest(NodeID::root), dateOfLocalDay(7'000, kUTC));

    const auto seconds = colored(make(nodes));
    EXPECT_EQ(seconds->modified(quiet), Date{700'000'000});
    EXPECT_EQ(seconds->created(quiet), Date{650'000'000});
    EXPECT_EQ(seconds->oldest(quiet), Date{600'000'000});
    // The choice between seconds and days is made for the whole snapshot, not per folder: once
    // timestamps are stored, a folder without them has no date, although day 7,600 is there for
    // "bare".
    EXPECT_EQ(seconds->modified(bare), std::nullopt);
}

// With no stored rows the tree still needs a root, so one is made up from the last component of
// the URL, without its trailing slash. The listing of "" is ignored, and the size stays 0.
TEST(SnapshotTree, AnEmptySnapshotIsOneFolderNamedAfterTheRootWhateverIsListed) {
    const std::vector<LiveListing> listings{{"", {item("a.txt", 5)}}};
    const auto tree = coloredScanTree(Snapshot(), FileURL::directory("/home/ann/Photos/"), listings, kUTC);
    ASSERT_EQ(tree->nodeCount(), 1);
    EXPECT_EQ(tree->name(NodeID::root), "Photos");
    EXPECT_EQ(tree->kind(NodeID::root), NodeKind::directory);
    EXPECT_EQ(tree->allocated(NodeID::root), 0);
}

TEST(SnapshotTree, OwnBytesAreNeverNegativeAndUncertainFoldersStayLowerBounds) {
    // The children of the root hold 30 + 5 + 7 = 42 MB against a stored 10. Its own share would be
    // -32 MB, so it is held at 0 and the total rises to 42.
    const Snapshot snapshot = make({
        {.parent = -1, .name = "Disk", .bytes = 10 * kMB},
        {.parent = 0, .name = "over", .bytes = 30 * kMB},
        {.parent = 0, .name = "unsure", .bytes = 5 * kMB, .flags = NodeFlags::allocatedUnknown},
        {.parent = 2, .name = "inside", .bytes = 5 * kMB},
        {.parent = 0, .name = "exact", .bytes = 7 * kMB},
    });
    const auto tree = colored(snapshot);
    EXPECT_EQ(tree->allocated(NodeID::root), 42 * kMB);  // more than stored: the children say so

    const NodeID unsure{2};
    EXPECT_EQ(tree->allocated(unsure), 5 * kMB);
    // An unknown allocated size makes the logical size a lower bound too. The mark does not pass
    // down to the child "inside" or across to "exact".
    EXPECT_TRUE(tree->flags(unsure).contains(NodeFlags::allocatedLowerBound | NodeFlags::logicalLowerBound));
    EXPECT_FALSE(tree->flags(NodeID{4}).intersects(NodeFlags::allocatedLowerBound | NodeFlags::logicalLowerBound));
    EXPECT_FALSE(tree->flags(NodeID{3}).intersects(NodeFlags::allocatedLowerBound));
}

TEST(SnapshotTree, AListingOfTheRootTakesItsPlaceInsideTheRootsTotal) {
    const RestBuckets newRests = oneEntry({content(ContentCategory::photos, 9)});
    // The listed entries that count add up to 5 + 3 + 10 + 2 = 20 MB, which fits into the root's
    // own 40. The 900 MB mount point would not, and belongs to another volume.
    const std::vector<LiveListing> listings{{"",
                                             {item("z.txt", 5 * kMB), item("b.txt", 3 * kMB),
                                              item("vol", 900 * kMB, NodeKind::mountPoint),
                                              folder("new", 10 * kMB, newRests), item("A", 2 * kMB)}}};
    const auto tree = colored(rootWithOneFolder(), listings);

    EXPECT_EQ(tree->allocated(NodeID::root), 100 * kMB);
    // Rows follow the stored ones in name order; the mount point is left out.
    ASSERT_EQ(tree->nodeCount(), 6);
    // A file that shares its name with the stored folder "A" is kept: a stored folder replaces a
    // listed folder of its name, not a file.
    EXPECT_EQ(tree->name(NodeID{2}), "A");
    EXPECT_EQ(tree->kind(NodeID{2}), NodeKind::file);
    EXPECT_EQ(tree->name(NodeID{3}), "b.txt");
    EXPECT_EQ(tree->name(NodeID{4}), "new");
    EXPECT_EQ(tree->name(NodeID{5}), "z.txt");
    EXPECT_EQ(childNames(*tree, NodeID::root), (std::vector<std::string>{"A", "new", "z.txt", "b.txt", "A"}));
    EXPECT_EQ(tree->allocated(NodeID{1}), 60 * kMB);

    // Rest entry k belongs to row k: stored rests first, then one per added row.
    ASSERT_EQ(tree->rests()->entryCount(), 6);
    EXPECT_EQ(tree->rests()->parts(0).size(), 1u);
    // Row 2 is the file "A", which came without rests. It still takes an empty entry, because
    // otherwise the rests of later rows would shift onto the wrong ones.
    EXPECT_TRUE(tree->rests()->parts(2).empty());
    const auto parts = tree->rests()->parts(4);
    ASSERT_EQ(parts.size(), 1u);
    EXPECT_EQ(parts[0], content(ContentCategory::photos, 9));
}

TEST(SnapshotTree, AListingBelowAFolderThatAnEarlierListingAddedAttachesToIt) {
    const LiveListing root{"", {folder("new", 10 * kMB)}};
    const LiveListing inside{"new", {item("x.bin", 4 * kMB), folder("deeper", 3 * kMB)}};
    const LiveListing deeper{"new/deeper", {item("y.bin", kMB)}};

    // Listings are applied in the order given, so each parent has to come before what lies below
    // it. Of the 10 MB of "new", 4 + 3 go to its listed children and 3 stay its own; "deeper"
    // keeps 2 of its 3 MB.
    const auto tree = colored(rootWithOneFolder(), {root, inside, deeper});
    const NodeID added = child(*tree, NodeID::root, "new");
    EXPECT_EQ(tree->allocated(added), 10 * kMB);
    EXPECT_EQ(childNames(*tree, added), (std::vector<std::string>{"x.bin", "deeper"}));
    const NodeID deeperRow = child(*tree, added, "deeper");
    EXPECT_EQ(tree->allocated(deeperRow), 3 * kMB);
    EXPECT_EQ(childNames(*tree, deeperRow), (std::vector<std::string>{"y.bin"}));
    EXPECT_EQ(tree->allocated(NodeID::root), 100 * kMB);

    // Given before the listing that adds its folder, a listing is skipped and takes nothing from it.
    const auto early = colored(rootWithOneFolder(), {inside, root});
    const NodeID lonely = child(*early, NodeID::root, "new");
    EXPECT_EQ(early->childCount(lonely), 0);
    EXPECT_EQ(early->allocated(lonely), 10 * kMB);
    EXPECT_EQ(early->allocated(NodeID::root), 100 * kMB);
}

TEST(SnapshotTree, ListingsFindTheirStoredFolderAsNamesCompare) {
    // Two stored folders share one name, so a path alone cannot tell them apart; the first one
    // stored gets the listing.
    const Snapshot snapshot = make({
        {.parent = -1, .name = "Disk", .bytes = 100 * kMB},
        {.parent = 0, .name = "dup", .bytes = 20 * kMB},
        {.parent = 0, .name = "dup", .bytes = 30 * kMB},
        {.parent = 0, .name = kCafeComposed, .bytes = 40 * kMB},
    });
    // Names compare by their bytes: the decomposed spelling of the stored name is another folder.
    const std::vector<LiveListing> listings{
        {"dup", {item("in-first.bin", 5 * kMB)}},
        {"/" + kCafeComposed + "/", {item("menu.txt", 8 * kMB)}},
        {"/" + kCafeDecomposed + "/", {item("elsewhere.txt", 8 * kMB)}},
        {"nowhere", {item("lost.bin", 1 * kMB)}},
    };
    const auto tree = colored(snapshot, listings);
    ASSERT_EQ(tree->nodeCount(), 6);
    EXPECT_EQ(childNames(*tree, NodeID{1}), (std::vector<std::string>{"in-first.bin"}));
    EXPECT_EQ(tree->childCount(NodeID{2}), 0);
    EXPECT_EQ(childNames(*tree, NodeID{3}), (std::vector<std::string>{"menu.txt"}));
    // Each folder keeps its stored total: the listed bytes come out of the folder they were added to.
    EXPECT_EQ(tree->allocated(NodeID{1}), 20 * kMB);
    EXPECT_EQ(tree->allocated(NodeID{2}), 30 * kMB);
    EXPECT_EQ(tree->allocated(NodeID{3}), 40 * kMB);
    EXPECT_EQ(tree->allocated(NodeID::root), 100 * kMB);
}

TEST(SnapshotTree, AStoredSubfolderIsNotAddedAgainFromAListing) {
    // A listing made with the stored children as known names lists them without sizes.
    const std::vector<LiveListing> listings{{"", {folder("A", 0), item("loose.bin", 10 * kMB)}}};
    const auto tree = colored(rootWithOneFolder(), listings);
    EXPECT_EQ(childNames(*tree, NodeID::root), (std::vector<std::string>{"A", "loose.bin"}));
    EXPECT_EQ(tree->allocated(NodeID{1}), 60 * kMB);
    EXPECT_EQ(tree->allocated(NodeID::root), 100 * kMB);
}

TEST(SnapshotTree, ListingsBeyondEveryRealSizeAreHeldAtTheLargestValue) {
    constexpr std::int64_t huge = std::numeric_limits<std::int64_t>::max();
    // Adding the two largest values must stop at the limit instead of wrapping to a negative
    // total, and the flag tells that the sum is not exact. A negative size counts as 0.
    const std::vector<LiveListing> listings{{"", {item("a", huge), item("b", huge), item("c", -5)}}};
    const auto tree = colored(rootWithOneFolder(), listings);
    EXPECT_EQ(tree->allocated(NodeID::root), huge);
    EXPECT_TRUE(tree->flags(NodeID::root).contains(NodeFlags::overflowed));
    EXPECT_EQ(tree->allocated(child(*tree, NodeID::root, "c")), 0);
}

// The whole road on a real folder: a scan, its snapshot through the file format, and the rebuild with a
// live listing at the root and one below a folder that listing added.
TEST(SnapshotTree, AScannedFolderRebuiltWithLiveListingsKeepsItsTotals) {
    testing::TemporaryTree root;
    root.makeFolder("big");
    root.makeFile("big/data.bin", 400'000);
    root.makeFolder("small");
    root.makeFile("small/a.bin", 20'000);
    root.makeFolder("small/inner");
    root.makeFile("small/inner/b.bin", 8'000);
    root.makeFile("top.bin", 50'000);

    auto scanner = testing::makeScanner(root.path());
    const ScanOutcome outcome = testing::runOffMainThread(*scanner);
    ASSERT_TRUE(outcome.isCompleted());
    const ScanTree& scanned = *outcome.tree;
    // With a threshold of 200,000 bytes "big" is kept as a folder. "small" holds about 28,000
    // bytes and is folded into the root, so a live listing has to bring it back.
    const Snapshot made = Snapshot::ofScan(scanned, nullptr, 200'000, outcome.finishedAt, std::nullopt, kUTC);
    const auto stored = Snapshot::decode(*made.encode(true));
    ASSERT_TRUE(stored.hasValue());
    ASSERT_EQ(stored->nodeCount(), 2);  // the root and "big"

    const FolderListing lister(FileScanner::Services{}, kUTC);
    auto list = [&](const std::string& path, std::unordered_set<std::string> known) {
        // The listing runs on another thread, as the scan does. Waiting with get() in the same
        // statement keeps the references captured by the inner lambda valid.
        return std::async(std::launch::async, [&] { return lister.entries(FileURL::directory(path), known); }).get();
    };
    // "big" is passed as known because the snapshot already has its size. "small" is not, so its
    // total has to be worked out here.
    const auto atRoot = list(root.path(), {"big"});
    const auto inSmall = list(root / "small", {});
    ASSERT_TRUE(atRoot.hasValue());
    ASSERT_TRUE(inSmall.hasValue());

    // The root's listing has to come first: it adds the row for "small" to which the second one
    // attaches.
    const std::vector<LiveListing> listings{{"", *atRoot}, {"small", *inSmall}};
    const auto tree = coloredScanTree(*stored, FileURL::directory(root.path()), listings, kUTC);
    const NodeID scannedSmall = child(scanned, NodeID::root, "small");
    const NodeID small = child(*tree, NodeID::root, "small");
    EXPECT_EQ(tree->allocated(NodeID::root), scanned.allocated(NodeID::root));
    EXPECT_EQ(tree->logical(NodeID::root), scanned.logical(NodeID::root));
    EXPECT_EQ(tree->allocated(small), scanned.allocated(scannedSmall));
    EXPECT_EQ(childNames(*tree, small), childNames(scanned, scannedSmall));
    EXPECT_EQ(tree->allocated(child(*tree, small, "inner")),
              scanned.allocated(child(scanned, scannedSmall, "inner")));
    EXPECT_EQ(childNames(*tree, NodeID::root), childNames(scanned, NodeID::root));
    EXPECT_EQ(tree->path(small), root / "small");
}

/// A disk of twenty thousand folders, a hundred groups of two hundred: a rebuild looks at a stop many times
/// over on its way through them.
Snapshot manyFolders() {
    std::vector<Node> nodes{{.parent = -1, .name = "Disk"}};
    for (int g = 0; g < 100; ++g) {
        // The group is remembered by index, not by reference, because the push_back calls below
        // may move the nodes. Parents are added before their children, and the snapshot has 1 +
        // 100 + 20,000 = 20,101 nodes.
        const auto group = static_cast<std::int32_t>(nodes.size());
        nodes.push_back({.parent = 0, .name = "group " + std::to_string(g)});
        for (int f = 0; f < 200; ++f) {
            // Spreads the sizes over 11 to 60 MB so that sorting children has real work to do;
            // folder 2 of group 1 gets 11 + (7 + 26) % 50 = 44 MB.
            const std::int64_t bytes = (11 + (g * 7 + f * 13) % 50) * kMB;
            nodes.push_back({.parent = group, .name = "folder " + std::to_string(f), .bytes = bytes,
                             .lastChange = 8'000 + f, .oldest = 7'000 + g});
            nodes[static_cast<std::size_t>(group)].bytes += bytes;
        }
        // Taken once the group's sum is complete, so each total equals the sum of its children and
        // no folder has bytes of its own.
        nodes[0].bytes += nodes[static_cast<std::size_t>(group)].bytes;
    }
    return make(nodes);
}

/// True from its `stopAt`-th look on (never for 0), its looks counted; the rebuild may ask it from several threads.
struct CountedStop {
    std::size_t stopAt = 0;
    std::atomic<std::size_t> looks{0};

    std::function<bool()> asked() {
        // fetch_add returns the count before this look, hence the + 1: with stopAt 3 the first two
        // looks say no, the third and all later ones yes. Relaxed order is enough, since just the
        // count matters. The function keeps a pointer to this object, which must outlive the
        // rebuild.
        return [this] { return looks.fetch_add(1, std::memory_order_relaxed) + 1 >= stopAt && stopAt != 0; };
    }
};

TEST(SnapshotTree, ARebuildThatMayBeStoppedIsTheWholeTreeUntilItIs) {
    const Snapshot snapshot = manyFolders();
    const std::vector<LiveListing> listings{{"", {item("new.txt", 5 * kMB)}}};
    for (const bool withColors : {false, true}) {
        // Made without a stop function, as the reference: merely being asked must not change any
        // row, size, date or child order.
        const auto expected = scanTree(snapshot, kRootURL, listings, withColors, kUTC);
        CountedStop never;
        const auto tree = scanTree(snapshot, kRootURL, listings, withColors, kUTC, never.asked());
        SCOPED_TRACE(::testing::Message() << "with colours " << withColors);
        ASSERT_TRUE(tree);
        // Proves that the stop is really consulted: for 20,101 nodes this asks for at least 40,202
        // / 4,096, rounded down to 9 looks.
        EXPECT_GE(never.looks.load(), 2u * static_cast<std::size_t>(snapshot.nodeCount()) / 4096);
        ASSERT_EQ(tree->nodeCount(), expected->nodeCount());
        EXPECT_EQ(tree->names(), expected->names());
        EXPECT_EQ(tree->parents(), expected->parents());
        EXPECT_EQ(tree->allocated(), expected->allocated());
        EXPECT_EQ(tree->logical(), expected->logical());
        EXPECT_EQ(tree->nodeFlags(), expected->nodeFlags());
        EXPECT_EQ(tree->modifiedSeconds(), expected->modifiedSeconds());
        EXPECT_EQ(tree->oldestSeconds(), expected->oldestSeconds());
        EXPECT_EQ(tree->orderedChildren(), expected->orderedChildren());
        // Callers read row i as stored node i.
        for (const std::int32_t i : {0, 1, 2, snapshot.nodeCount() / 2, snapshot.nodeCount() - 1}) {
            EXPECT_EQ(tree->relativePath(NodeID{i}), snapshot.relativePath(i));
        }
    }
}

TEST(SnapshotTree, ARebuildToldToStopGivesNoTreeWhereverTheStopComes) {
    // Among the stored rows as they are appended, or in any step of the finishing after them.
    const Snapshot snapshot = manyFolders();
    const std::vector<LiveListing> listings{{"", {item("new.txt", 5 * kMB)}}};
    for (const bool withColors : {false, true}) {
        CountedStop counting;
        // A first run that is never stopped counts the looks, so that the stops below can be
        // placed at the start, in the middle and at the very last look. This relies on a second
        // run looking at least as often.
        ASSERT_TRUE(scanTree(snapshot, kRootURL, listings, withColors, kUTC, counting.asked()));
        const std::size_t looks = counting.looks.load();
        for (const std::size_t stopAt : {std::size_t{1}, std::size_t{3}, looks / 2, looks}) {
            CountedStop stop;
            stop.stopAt = stopAt;
            const auto tree = scanTree(snapshot, kRootURL, listings, withColors, kUTC, stop.asked());
            // A stop at the last look still gives no tree, although nearly all the work is done.
            // The message may read the tree's row count because it is evaluated just on failure,
            // when there is a tree.
            EXPECT_FALSE(tree) << "with colours " << withColors << ", stop at look " << stopAt << " of " << looks
                               << ": a tree of " << tree->nodeCount() << " rows";
        }
    }
}

}  // namespace
}  // namespace sablemere
