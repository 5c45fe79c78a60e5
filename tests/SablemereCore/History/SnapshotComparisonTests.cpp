/*
 * Compares pairs of snapshots, mostly built from short lists of path and size, and checks which
 * places are listed as changed, in what order and with what certainty. A comparison first narrows
 * both sides to their common coverage, sets apart the places only one scan could read, and rounds
 * sizes to the larger threshold; the totals, the change list and the answers for single paths must
 * all agree with that. Two tests scan real folders to try names that are not valid UTF-8, one of
 * them through the file format as well. The query tests then ask about what lies inside one
 * folder. The last test adds the disk as a third source, which settles marks the two snapshots
 * leave open.
 */
#include "SablemereCore/History/SnapshotComparison.hpp"

#include <cerrno>
#include <fstream>
#include <map>
#include <set>
#include <iterator>

#include <gtest/gtest.h>

#include "tests/SablemereCore/History/CollidingNames.hpp"
#include "tests/SablemereCore/History/HistoryAnalysisFixtures.hpp"
#include "tests/SablemereCore/Scan/ScannerFixture.hpp"
#include "SablemereCore/History/SnapshotFileFormat.hpp"
#include "SablemereCore/Platform/Calendar.hpp"
#include "SablemereCore/Platform/DirectoryLister.hpp"
#include "SablemereCore/Platform/Text.hpp"

namespace sablemere {
namespace {

using namespace analysisfixture;
using Kind = SnapshotChange::Kind;

// The state of a folder whose contents a scan could not read: its size is only a lower bound. A
// folder with this in one snapshot and not in the other becomes a place read by one scan, unless
// it is a covered root or leads to one.
constexpr NodeFlags kUnread = NodeFlags::allocatedLowerBound | NodeFlags::contentsUnread;
// The two dates differ so that swapping from() and to() would show. Snapshots built without a date
// carry Date{}.
const Date kEarlier{700'000'000};
const Date kLater{700'086'400};

// Keeps the order of the changes, so comparing the result with a list checks the sorting too.
std::vector<std::string> paths(const std::vector<SnapshotChange>& changes) {
    std::vector<std::string> result;
    for (const auto& change : changes) result.push_back(change.relativePath);
    return result;
}

TEST(SnapshotComparison, IdenticalSnapshotsHaveNoChanges) {
    const std::vector<Item> items{{"", 300}, {"a", 200}, {"a/x", 150}, {"b", 100}};
    const SnapshotComparison c(snapshot(items, at(kEarlier)), snapshot(items, at(kLater)));
    EXPECT_TRUE(c.changes().empty());
    EXPECT_EQ(c.totalBefore(), 300);
    EXPECT_EQ(c.totalAfter(), 300);
    EXPECT_TRUE(c.placesReadByOneScan().empty());
    EXPECT_FALSE(c.isUncertain());
    EXPECT_EQ(c.from(), kEarlier);
    EXPECT_EQ(c.to(), kLater);
    // After the kind come the bytes, the two dates, the uncertainty and the reason why nothing is
    // known. The mark for a possibly crossed threshold is last and false when left out.
    EXPECT_EQ(c.change(""), (PlaceChange{PlaceChange::Kind::unchanged, 0, kEarlier, kLater, false, std::nullopt}));
}

// A rename is not recognised as one: the same 200 bytes leave under one name and arrive under
// another. The root stays at 300 and is not listed.
TEST(SnapshotComparison, RenamedFolderDisappearsAndAppearsWithoutItsChildren) {
    const SnapshotComparison c(snapshot({{"", 300}, {"old", 200}, {"old/x", 150}, {"b", 100}}, at(kEarlier)),
                               snapshot({{"", 300}, {"new", 200}, {"new/x", 150}, {"b", 100}}, at(kLater)));
    ASSERT_EQ(c.changes().size(), 2u);
    // The last field is true because a snapshot keeps only folders above its threshold: the folder
    // may have existed earlier and been too small to be recorded.
    EXPECT_EQ(c.changes()[0], (SnapshotChange{Kind::appeared, "new", "/data/new", false, std::nullopt, 200, false, true}));
    EXPECT_EQ(c.changes()[1], (SnapshotChange{Kind::disappeared, "old", "/data/old", false, 200, std::nullopt, false, true}));
    EXPECT_EQ(c.change("new").kind, PlaceChange::Kind::appeared);
    EXPECT_EQ(c.change("old").bytes, -200);
    // Inside them, places are as new or as gone as the folder, not unchanged; their sizes are the caller's.
    EXPECT_EQ(c.change("new/x"),
              (PlaceChange{PlaceChange::Kind::appeared, 0, kEarlier, kLater, false, std::nullopt, true}));
    // old/x/y is in neither snapshot, so the answer comes from the folder above that disappeared.
    // b/x is just as unknown, but its folder b did not change.
    EXPECT_EQ(c.change("old/x/y").kind, PlaceChange::Kind::disappeared);
    EXPECT_EQ(c.change("b/x").kind, PlaceChange::Kind::unchanged);
}

// new/sub (60) is already part of the 80 bytes of new; listing it as well would count the same
// bytes twice for a reader who adds up the new folders.
TEST(SnapshotComparison, OnlyTheTopOfANewBranchIsListed) {
    const SnapshotComparison c(snapshot({{"", 100}, {"b", 100}}),
                               snapshot({{"", 180}, {"b", 100}, {"new", 80}, {"new/sub", 60}, {"new/tiny", 0}}));
    // Equal differences keep the later snapshot's order: the root comes first.
    EXPECT_EQ(paths(c.changes()), (std::vector<std::string>{"", "new"}));
    EXPECT_EQ(c.changes()[0].kind, Kind::grew);
    EXPECT_EQ(c.changes()[1].before, std::nullopt);
    EXPECT_EQ(c.changes()[1].after, 80);
}

// Items pair by path alone, not by kind. The file mark on the listed change is taken from the
// later snapshot, so thing is shown as a file that grew from 40 to 70.
TEST(SnapshotComparison, AFolderThatBecameAFileIsTheSameItem) {
    const SnapshotComparison c(snapshot({{"", 100}, {"thing", 40, NodeKind::directory}}),
                               snapshot({{"", 130}, {"thing", 70, NodeKind::file}}));
    ASSERT_EQ(c.changes().size(), 2u);
    EXPECT_EQ(c.changes()[0], (SnapshotChange{Kind::grew, "", "/data", false, 100, 130, false}));
    EXPECT_EQ(c.changes()[1], (SnapshotChange{Kind::grew, "thing", "/data/thing", true, 40, 70, false}));
}

TEST(SnapshotComparison, NamesMatchByTheirBytesNotByCanonicalEquivalence) {
    // On Linux "é" precomposed and "e" with a combining accent are two names: one folder went, another came.
    const SnapshotComparison c(snapshot({{"", 100}, {"Cafe\xCC\x81", 100}}),
                               snapshot({{"", 100}, {"Caf\xC3\xA9", 100}}));
    EXPECT_EQ(c.change("Cafe\xCC\x81").kind, PlaceChange::Kind::disappeared);
    EXPECT_EQ(c.change("Caf\xC3\xA9").kind, PlaceChange::Kind::appeared);
    // The root holds 100 bytes both times, so only the two folders are listed.
    EXPECT_EQ(c.changes().size(), 2u);
}

TEST(SnapshotComparison, SiblingsOfOneNameArePairedFirstWithFirst) {
    // Snapshots written before names kept their bytes hold "op\xff" and "op\xfe" both as "op" and U+FFFD.
    // Such siblings pair in their order, one to one; the composed and decomposed forms of a name are two
    // names and pair each with itself.
    const std::string replaced = "op\xEF\xBF\xBD";
    const std::string composed = "Caf\xC3\xA9", decomposed = "Cafe\xCC\x81";
    struct Case {
        const char* what;
        std::vector<Item> before, after;
        std::vector<SnapshotChange> changes;
    };
    // In the second case the sizes stand in the same order both times, 20 then 10, while the names
    // are swapped. Pairing by position would find nothing; pairing by name gives 10 to 20 for the
    // decomposed form and 20 to 10 for the composed one. With three twins, 15 and 10 find their
    // partners and the 5 is left over as gone.
    const std::vector<Case> cases{
        {"the same twins", {{"", 30}, {replaced, 20}, {replaced, 10}}, {{"", 30}, {replaced, 20}, {replaced, 10}}, {}},
        {"the same composed and decomposed twins",
         {{"", 30}, {composed, 20}, {decomposed, 10}},
         {{"", 30}, {decomposed, 20}, {composed, 10}},
         {{Kind::grew, decomposed, "/data/" + decomposed, false, 10, 20, false},
          {Kind::shrank, composed, "/data/" + composed, false, 20, 10, false}}},
        {"the second twin gone",
         {{"", 30}, {replaced, 20}, {replaced, 10}},
         {{"", 30}, {replaced, 20}},
         {{Kind::disappeared, replaced, "/data/" + replaced, false, 10, std::nullopt, false, true}}},
        {"a second twin come",
         {{"", 30}, {composed, 20}},
         {{"", 30}, {composed, 20}, {decomposed, 10}},
         {{Kind::appeared, decomposed, "/data/" + decomposed, false, std::nullopt, 10, false, true}}},
        {"the last of three twins gone",
         {{"", 30}, {replaced, 15}, {replaced, 10}, {replaced, 5}},
         {{"", 30}, {replaced, 15}, {replaced, 10}},
         {{Kind::disappeared, replaced, "/data/" + replaced, false, 5, std::nullopt, false, true}}},
        {"the twins' contents stay with their own folder",
         {{"", 30}, {replaced, 20}, {replaced + "/a", 20}, {replaced, 10}, {replaced + "/b", 10}},
         {{"", 30}, {replaced, 20}, {replaced + "/a", 20}, {replaced, 10}, {replaced + "/b", 10}},
         {}},
    };
    // Each case records 30 for the root on both sides, even where a twin comes or goes, so the
    // root never adds a line of its own to the expected changes.
    for (const Case& c : cases) {
        const SnapshotComparison comparison(snapshot(c.before), snapshot(c.after));
        EXPECT_EQ(comparison.changes(), c.changes) << c.what;
        EXPECT_EQ(comparison.totalBefore(), 30) << c.what;
    }
}

TEST(SnapshotComparison, SiblingsWhoseNamesShareAHashArePairedByName) {
    // Names of one hash, listed in the opposite order by the later scan, with twins among them: each pairs
    // with its own name, and twins still pair first with first.
    const std::vector<std::string> names = testing::collidingNames(40);
    std::vector<Item> before{{"", 0}};
    std::vector<Item> after{{"", 0}};
    for (std::size_t k = 0; k < 30; ++k) before.push_back({names[k], static_cast<std::int64_t>(100 + k)});
    // A second folder called names[3], of 7 bytes after the first one of 103. The later list keeps
    // these two in the same order, so first with first gives no change; crossing them would show
    // two changes of 96.
    before.push_back({names[3], 7});
    before.push_back({names[3] + "/inside", 7});
    // Counts down from 29 to 1, since the test reads k before lowering it. names[0] is therefore
    // missing from the later snapshot, and names[12] has 150 bytes where it had 112.
    for (std::size_t k = 30; k-- > 1;) after.push_back({names[k], static_cast<std::int64_t>(k == 12 ? 150 : 100 + k)});
    after.push_back({names[3], 7});
    after.push_back({names[3] + "/inside", 7});
    after.push_back({names[35], 50});
    // The root's size is the sum of the items directly under it. Paths with a slash are passed
    // over because their bytes are already in the folder that holds them, and k starts at 1 so
    // that the root is not added to itself.
    for (auto* items : {&before, &after}) {
        for (std::size_t k = 1; k < items->size(); ++k) {
            if ((*items)[k].path.find('/') == std::string::npos) (*items)[0].bytes += (*items)[k].bytes;
        }
    }
    const SnapshotComparison c(snapshot(before), snapshot(after));
    // By size of change: 100 gone with names[0], 50 new with names[35], 38 more in names[12]. The
    // root comes last because these nearly cancel out: -100 + 50 + 38 = -12.
    EXPECT_EQ(paths(c.changes()), (std::vector<std::string>{names[0], names[35], names[12], ""}));
    EXPECT_EQ(c.change(names[0]).kind, PlaceChange::Kind::disappeared);
    EXPECT_EQ(c.change(names[12]).bytes, 38);
    EXPECT_EQ(c.change(names[35]).kind, PlaceChange::Kind::appeared);
    EXPECT_TRUE(c.placesReadByOneScan().empty());
}

TEST(SnapshotComparison, TheFuzzedSnapshotOfTwinFoldersComparedWithItselfHasNoChanges) {
    // The root holds two folders stored under one name, one of them read by the scan and one not: paired
    // with the wrong twin, the one unread looked read by one scan only and its size was taken out.
    std::ifstream in(std::string(FERROWIND_TEST_DATA) + "/History/snapshot-same-name-siblings.snap", std::ios::binary);
    ASSERT_TRUE(in);
    // istreambuf_iterator hands over raw bytes without skipping white space, and the empty braces
    // make the iterator that marks the end of the stream.
    const std::vector<std::uint8_t> file{std::istreambuf_iterator<char>(in), {}};
    const auto decoded = Snapshot::decode(file);
    ASSERT_TRUE(decoded);
    // With one snapshot on both sides, whatever difference shows up can only come from pairing the
    // wrong items.
    const SnapshotComparison c(*decoded, *decoded);
    EXPECT_EQ(c.totalBefore(), c.totalAfter());
    EXPECT_TRUE(c.changes().empty());
    EXPECT_TRUE(c.placesReadByOneScan().empty());
}

TEST(SnapshotComparison, ItemsAreMatchedWhateverTheirOrder) {
    const SnapshotComparison c(
        snapshot({{"", 60}, {"a", 30}, {"a/x", 30}, {"b", 20}, {"b/y", 20}, {"c", 10}, {"c/z", 10}}),
        snapshot({{"", 100}, {"new", 5}, {"c", 45}, {"c/z", 40}, {"c/w", 5}, {"a", 30}, {"a/x", 30}, {"b", 20},
                  {"b/y", 20}}));
    // The changes are 40 for the root, 35 for c, 30 for c/z, and 5 each for new and c/w. That tie
    // keeps the order of the later snapshot, where new stands before c's contents.
    EXPECT_EQ(paths(c.changes()), (std::vector<std::string>{"", "c", "c/z", "new", "c/w"}));
}

TEST(SnapshotComparison, SizesRoundDownToTheLargerThreshold) {
    constexpr std::int64_t T = 10'000'000;
    struct Case {
        std::int64_t before, after;
        std::optional<std::int64_t> change;
    };
    // Both sides are rounded down to multiples of T before they are subtracted. 19,999,999 becomes
    // T and 20,000,001 becomes 2T, so two bytes count as a change of T; from T + 1 to 2T - 1 both
    // become T and nothing is reported. In the last case 3T falls to 0, as T - 1 rounds to
    // nothing.
    for (const auto& [before, after, change] : {Case{2 * T - 1, 2 * T + 1, T}, Case{T + 1, 2 * T - 1, std::nullopt},
                                                Case{T - 1, 0, std::nullopt}, Case{3 * T, T - 1, -3 * T}}) {
        // Only the later snapshot has the coarse threshold. The earlier one knows its sizes to the
        // byte, yet they must be rounded alike, or the rounding itself would look like a change.
        Options small;
        small.threshold = 1;
        Options large;
        large.threshold = T;
        const SnapshotComparison c(snapshot({{"", 5 * T}, {"f", before}}, small),
                                   snapshot({{"", 5 * T}, {"f", after}}, large));
        const PlaceChange place = c.change("f");
        EXPECT_EQ(place.bytes, change.value_or(0)) << before << " -> " << after;
        EXPECT_EQ(c.changes().empty(), !change) << before << " -> " << after;
        for (const auto& listed : c.changes()) {
            EXPECT_EQ(listed.before.value_or(0) % T, 0);
            EXPECT_EQ(listed.after.value_or(0) % T, 0);
        }
    }
}

TEST(SnapshotComparison, NegativeSizesCompareAsZero) {
    // Taken as it stands, -5 against 0 would be growth of 5 bytes.
    const SnapshotComparison c(snapshot({{"", 10}, {"a", -5}}), snapshot({{"", 10}, {"a", 0}}));
    EXPECT_TRUE(c.changes().empty());
}

// The parameter says which scan failed to read Music: true for the later one, false for the
// earlier. The same two lists are swapped, so each expected difference only changes its sign.
class PlaceReadByOneScan : public ::testing::TestWithParam<bool> {};

TEST_P(PlaceReadByOneScan, IsSetApartAndTakenOutOfTheFoldersAbove) {
    const bool unreadNow = GetParam();
    // Musical begins with the same letters as Music without lying inside it. It must keep its own
    // comparison, so matching a place by the start of a string needs the slash after it.
    const std::vector<Item> read{{"", 1000}, {"Users", 900}, {"Users/ann", 700}, {"Users/ann/Music", 400},
                                 {"Users/ann/Music/old", 300}, {"Users/ann/Musical", 100}, {"opt", 100}};
    // Only Music itself is unread. The folders above it have sizes that are lower bounds, because
    // they contain Music, but their own contents were read.
    const std::vector<Item> unread{{"", 750, NodeKind::directory, NodeFlags::allocatedLowerBound},
                                   {"Users", 650, NodeKind::directory, NodeFlags::allocatedLowerBound},
                                   {"Users/ann", 450, NodeKind::directory, NodeFlags::allocatedLowerBound},
                                   {"Users/ann/Music", 100, NodeKind::directory, kUnread},
                                   {"Users/ann/Musical", 150},
                                   {"opt", 100}};
    const Snapshot before = snapshot(unreadNow ? read : unread, at(kEarlier));
    const Snapshot after = snapshot(unreadNow ? unread : read, at(kLater));
    const SnapshotComparison c(before, after);

    ASSERT_EQ(c.placesReadByOneScan().size(), 1u);
    // The size is the 400 bytes of the scan that could read the place, not the lower bound of 100
    // from the other one.
    EXPECT_EQ(c.placesReadByOneScan()[0],
              (SnapshotComparison::ReadByOneScan{"Users/ann/Music", "/data/Users/ann/Music", 400, unreadNow}));
    EXPECT_TRUE(c.isUncertain());
    EXPECT_EQ(c.hasPlacesUnreadNow(), unreadNow);

    // Without Music only Musical's change is left, and the folders above the place carry it as an
    // uncertain change.
    const std::int64_t musical = unreadNow ? 50 : -50;
    // Music is taken out of each side with that side's own size: 1000 - 400 = 600 where it was
    // read and 750 - 100 = 650 where it was not. The 50 left over is what Musical changed by, 100
    // against 150.
    EXPECT_EQ(c.totalAfter() - c.totalBefore(), musical);
    for (const auto& listed : c.changes()) {
        EXPECT_FALSE(listed.relativePath.starts_with("Users/ann/Music/") || listed.relativePath == "Users/ann/Music");
        EXPECT_EQ(listed.difference(), musical) << listed.relativePath;
    }
    // Certain changes come before uncertain ones, so Musical leads although all four are of the
    // same size. The other three keep their order from the snapshot.
    EXPECT_EQ(paths(c.changes()), (std::vector<std::string>{"Users/ann/Musical", "", "Users", "Users/ann"}));
    EXPECT_FALSE(c.changes()[0].isUncertain);
    EXPECT_TRUE(c.changes()[1].isUncertain);

    // The answer covers the place, a folder inside it that one scan saw, and a path that neither
    // has. The static change() has no field for a reason and returns an empty optional instead.
    for (const char* path : {"Users/ann/Music", "Users/ann/Music/old", "Users/ann/Music/missing"}) {
        EXPECT_EQ(c.change(path).unknown, PlaceChange::Unknown::readByOneScan) << path;
        EXPECT_FALSE(SnapshotComparison::change(path, before, after)) << path;
    }
    EXPECT_EQ(c.change("Users/ann/Musical").unknown, std::nullopt);
    EXPECT_TRUE(c.isUncertain("") && c.isUncertain("Users") && c.isUncertain("Users/ann"));
    EXPECT_FALSE(c.isUncertain("opt"));
    // Given a path, the query returns the places at it or below it. "Users/ann/Mus" is the start
    // of the string but no folder above Music, so it finds none.
    EXPECT_EQ(c.placesReadByOneScan("Users/ann/Music").size(), 1u);
    EXPECT_TRUE(c.placesReadByOneScan("Users/ann/Musical").empty());
    EXPECT_TRUE(c.placesReadByOneScan("Users/ann/Mus").empty());
    EXPECT_EQ(c.placesReadByOneScan("").size(), 1u);
}

// Bool() runs the test once with false and once with true.
INSTANTIATE_TEST_SUITE_P(BothWays, PlaceReadByOneScan, ::testing::Bool());

TEST(SnapshotComparison, PlacesAreSortedLargestFirstAndNothingBelowAPlaceIsOne) {
    const SnapshotComparison c(
        snapshot({{"", 600}, {"a", 100}, {"a/in", 50}, {"b", 300}, {"c", 200}}),
        snapshot({{"", 200, NodeKind::directory, NodeFlags::allocatedLowerBound},
                  {"a", 0, NodeKind::directory, kUnread},
                  {"a/in", 0, NodeKind::directory, kUnread},
                  {"b", 0, NodeKind::directory, kUnread},
                  {"c", 200}}));
    // b (300) and a (100) are places; a/in is unread as well but belongs to a. Taking it out
    // separately would subtract its 50 bytes twice.
    EXPECT_EQ(c.placesReadByOneScan().size(), 2u);
    EXPECT_EQ(c.placesReadByOneScan()[0].relativePath, "b");
    EXPECT_EQ(c.placesReadByOneScan()[1].relativePath, "a");
    // 600 - 300 - 100 = 200 before, and 200 - 0 - 0 = 200 after. The root thus counts as
    // unchanged, but uncertain, because something below it could not be compared.
    EXPECT_EQ(c.totalBefore(), 200);
    EXPECT_EQ(c.totalAfter(), 200);
    EXPECT_TRUE(c.changes().empty());
    EXPECT_EQ(c.change("").kind, PlaceChange::Kind::unchanged);
    EXPECT_TRUE(c.change("").isUncertain);
    EXPECT_EQ(c.change("a/in").unknown, PlaceChange::Unknown::readByOneScan);
}

TEST(SnapshotComparison, ACoveredRootIsNeverAPlaceReadByOneScan) {
    Options projects;
    projects.coverage = {"Projects"};
    // Projects was read earlier and not later, which elsewhere would set it apart. As a covered
    // root it is compared all the same, 500 to 300, since removing it would leave nothing to
    // compare; the doubt is kept as an uncertain change.
    const SnapshotComparison c(
        snapshot({{"", 500}, {"Projects", 500}}, projects),
        snapshot({{"", 300, NodeKind::directory, kUnread}, {"Projects", 300, NodeKind::directory, kUnread}}, projects));
    EXPECT_TRUE(c.placesReadByOneScan().empty());
    ASSERT_FALSE(c.changes().empty());
    const PlaceChange change = c.change("Projects");
    EXPECT_EQ(change.bytes, -200);
    EXPECT_TRUE(change.isUncertain);
    EXPECT_EQ(change.unknown, std::nullopt);
}

TEST(SnapshotComparison, RootsAndTheWayToThemAreComparedAmongNamesThatBeginAlike) {
    // Every folder unread in the earlier scan and read in the later: the covered roots and the folders
    // leading to them are compared, a folder inside a root is a place read by one scan.
    Options alike;
    // Space, hyphen and full stop all sort before the slash in byte order. "a b", "a-b" and "a.b"
    // therefore fall between "a" and "a/x", and a search that expects a folder's contents right
    // after the folder would miss them.
    alike.coverage = {"a", "a b", "a-b", "a.b/c", "a.b-x"};
    const std::vector<std::string> folders{"a", "a/x", "a/y", "a b", "a-b", "a.b", "a.b/c", "a.b-x"};
    std::vector<Item> unread{{"", 100, NodeKind::directory, NodeFlags::allocatedLowerBound}};
    std::vector<Item> read{{"", 700}};
    for (const auto& folder : folders) {
        // a/y is the one folder both scans read. It lies inside a covered root and grows from 10
        // to 60, so it has to be compared normally next to its unread sibling a/x.
        const bool grows = folder == "a/y";
        unread.push_back({folder, 10, NodeKind::directory, grows ? NodeFlags{} : kUnread});
        read.push_back({folder, grows ? 60 : 100});
    }
    // One set of options serves both snapshots, so the date has to be set before each is built.
    alike.date = kEarlier;
    const Snapshot before = snapshot(unread, alike);
    alike.date = kLater;
    const Snapshot after = snapshot(read, alike);
    const SnapshotComparison c(before, after);
    ASSERT_EQ(c.placesReadByOneScan().size(), 1u);
    EXPECT_EQ(c.placesReadByOneScan()[0].relativePath, "a/x");
    // a.b is not a covered root but leads to a.b/c, which is enough for it to be compared.
    for (const char* path : {"a", "a b", "a-b", "a.b", "a.b/c", "a.b-x", "a/y"}) {
        EXPECT_EQ(c.change(path).unknown, std::nullopt) << path;
    }
    EXPECT_EQ(c.change("a/y").bytes, 50);
    EXPECT_EQ(c.change("a/x/deep").unknown, PlaceChange::Unknown::readByOneScan);
    // a.b/d is a sibling of a root, and "a." and "a c" only share letters with one. None of them
    // is a root, lies in one or leads to one.
    for (const char* path : {"a.b/d", "a.", "a c", "b"}) {
        EXPECT_EQ(c.change(path).unknown, PlaceChange::Unknown::outsideCoverage) << path;
    }
}

TEST(SnapshotComparison, OnlyTheCommonCoverageIsCompared) {
    Options projects;
    projects.coverage = {"Projects"};
    projects.volume = VolumeCapacity{1000, 400};
    Options whole;
    whole.volume = VolumeCapacity{1000, 250};
    const Snapshot from = snapshot({{"", 300}, {"Projects", 300}, {"Projects/app", 200}}, projects);
    const Snapshot to = snapshot({{"", 900}, {"Music", 500}, {"Projects", 400}, {"Projects/app", 250}}, whole);
    const SnapshotComparison c(from, to);
    // The earlier scan covered Projects alone, so the later scan of everything is cut down to
    // that. Music was not new: the earlier scan never looked at it.
    EXPECT_EQ(c.coverage(), ScanCoverage{{"Projects"}});
    EXPECT_EQ(c.change("Music").unknown, PlaceChange::Unknown::outsideCoverage);
    EXPECT_EQ(c.change("Music/deep").unknown, PlaceChange::Unknown::outsideCoverage);
    EXPECT_EQ(c.totalBefore(), 300);
    // The later root says 900, but only the 400 bytes inside the common coverage are counted.
    EXPECT_EQ(c.totalAfter(), 400);
    EXPECT_TRUE(c.isUncertain());
    EXPECT_EQ(c.change("Projects").bytes, 100);
    EXPECT_EQ(c.change("Projects/app").bytes, 50);
    // Used space is the first number less the second: 1000 - 400 = 600 before and 1000 - 250 = 750
    // after, a change of 150. Projects explains 100 of it, and the other 50 happened outside what
    // was compared.
    EXPECT_EQ(c.usedChange(), 150);
    EXPECT_EQ(c.changeOutside(), 50);
    EXPECT_FALSE(SnapshotComparison::change("Music", from, to));
    EXPECT_EQ(SnapshotComparison::change("Projects", from, to), 100);
}

TEST(SnapshotComparison, CoveragesThatDoNotOverlapCompareAsTwoEmptyRoots) {
    Options a;
    a.coverage = {"A"};
    Options b;
    b.coverage = {"B"};
    // The roots hold 100 and 200 bytes, all of it where the other scan did not look. Both totals
    // become 0, so no growth of 100 is claimed, and the result is marked uncertain.
    const SnapshotComparison c(snapshot({{"", 100}, {"A", 100}}, a), snapshot({{"", 200}, {"B", 200}}, b));
    EXPECT_TRUE(c.coverage().roots.empty());
    EXPECT_TRUE(c.changes().empty());
    EXPECT_EQ(c.totalBefore(), 0);
    EXPECT_EQ(c.totalAfter(), 0);
    EXPECT_TRUE(c.isUncertain());
    EXPECT_EQ(c.change("A").unknown, PlaceChange::Unknown::outsideCoverage);
    EXPECT_EQ(c.change("B").unknown, PlaceChange::Unknown::outsideCoverage);
}

TEST(SnapshotComparison, UsedChangeNeedsBothVolumeReadings) {
    Options with;
    with.volume = VolumeCapacity{1000, 600};
    // A reading missing on either side gives no answer at all, not a change of 0.
    EXPECT_EQ(SnapshotComparison(snapshot({{"", 1}}, with), snapshot({{"", 1}})).usedChange(), std::nullopt);
    EXPECT_EQ(SnapshotComparison(snapshot({{"", 1}}), snapshot({{"", 1}}, with)).changeOutside(), std::nullopt);
    Options fuller;
    fuller.volume = VolumeCapacity{1000, 100};
    // Used space goes from 1000 - 600 = 400 to 1000 - 100 = 900.
    EXPECT_EQ(SnapshotComparison(snapshot({{"", 1}}, with), snapshot({{"", 1}}, fuller)).usedChange(), 500);
}

TEST(SnapshotComparison, UsedChangeOfDamagedReadingsIsHeldAtTheLimits) {
    Options empty;
    empty.volume = VolumeCapacity{INT64_MAX, INT64_MIN};
    Options full;
    full.volume = VolumeCapacity{INT64_MIN, INT64_MAX};
    // A plain INT64_MAX - INT64_MIN overflows a signed 64-bit number, which is undefined in C++.
    // Used space is at the lowest limit before and the highest after, so the change has to stop at
    // INT64_MAX.
    EXPECT_EQ(SnapshotComparison(snapshot({{"", 1}}, full), snapshot({{"", 1}}, empty)).usedChange(), INT64_MAX);
}

TEST(SnapshotComparison, AnEmptyEarlierSnapshotMakesTheRootAppear) {
    // The empty snapshot's threshold of 10 MB is the larger one.
    const SnapshotComparison c(Snapshot(), snapshot({{"", 75 * MB}, {"a", 75 * MB}}));
    EXPECT_EQ(c.totalBefore(), 0);
    // 75 MB rounds down to 70 MB. The folder a is not listed because the root that contains it is
    // already new as a whole.
    EXPECT_EQ(c.totalAfter(), 70 * MB);
    ASSERT_EQ(c.changes().size(), 1u);
    EXPECT_EQ(c.changes()[0], (SnapshotChange{Kind::appeared, "", "/data", false, std::nullopt, 70 * MB, false}));
    // The list and the single query answer differently for the root: with no item in the earlier
    // snapshot it is listed as appeared, while change("") says it grew.
    EXPECT_EQ(c.change("").kind, PlaceChange::Kind::grew);

    const SnapshotComparison gone(snapshot({{"", 70 * MB}}), Snapshot());
    ASSERT_EQ(gone.changes().size(), 1u);
    EXPECT_EQ(gone.changes()[0].kind, Kind::disappeared);
}

TEST(SnapshotComparison, CertainChangesComeFirstThenTheLargest) {
    constexpr NodeFlags lowerBound = NodeFlags::allocatedLowerBound;
    const SnapshotComparison c(
        snapshot({{"", 10 * GB, NodeKind::directory, lowerBound}, {"sure", 1 * GB}, {"small", 1 * MB},
                  {"vague", 1 * GB, NodeKind::directory, lowerBound}, {"gone", 2 * GB}}),
        snapshot({{"", 15 * GB, NodeKind::directory, lowerBound}, {"sure", 2 * GB}, {"small", 2 * MB},
                  {"vague", 6 * GB, NodeKind::directory, lowerBound}}));
    // The certain changes are 2 GB gone, 1 GB and 1 MB. The root and vague each changed by 5 GB,
    // more than any of them, yet follow because one or both of their sizes are only lower bounds.
    EXPECT_EQ(paths(c.changes()), (std::vector<std::string>{"gone", "sure", "small", "", "vague"}));
    EXPECT_TRUE(c.change("vague").isUncertain);
    EXPECT_FALSE(c.change("sure").isUncertain);
}

TEST(SnapshotComparison, UnlistedPlacesTakeTheirUncertaintyFromTheUncertainPaths) {
    const SnapshotComparison c(
        snapshot({{"", 100}, {"a", 50, NodeKind::directory, NodeFlags::allocatedUnknown}, {"b", 50}}),
        snapshot({{"", 100}, {"a", 50}, {"b", 50}}));
    // Both sizes are 50, so a is in no list of changes. One unknown size is enough to make
    // "unchanged" doubtful, and the query must still say so.
    EXPECT_EQ(c.change("a"), (PlaceChange{PlaceChange::Kind::unchanged, 0, Date{}, Date{}, true, std::nullopt}));
    EXPECT_FALSE(c.change("b").isUncertain);
    // A path neither snapshot has gets no doubt of its own; only a, its folder and the root are
    // affected by the unknown size.
    EXPECT_FALSE(c.change("not/there").isUncertain);
}

TEST(SnapshotComparison, CopiesAnswerLikeTheOriginal) {
    const SnapshotComparison original(snapshot({{"", 100}, {"a", 50}}), snapshot({{"", 120}, {"a", 70}}));
    const SnapshotComparison copy = original;
    SnapshotComparison moved = SnapshotComparison(original);
    EXPECT_EQ(copy, original);
    // Asking for a place goes through each object's own lookup, which comparing two objects for
    // equality would not exercise.
    EXPECT_EQ(moved.change("a").bytes, 20);
    EXPECT_EQ(copy.change("a").bytes, 20);
}

// Queries.

TEST(SnapshotComparison, TwoScansOfUnchangedTwinFoldersShowNoChange) {
    // Folders whose names differ only in invalid bytes, or only in composition, on a real disk.
    testing::TemporaryTree root;
    // The four sizes differ, so pairing a folder with the wrong twin would show as a change and
    // not pass unnoticed.
    const std::vector<std::pair<std::string, std::size_t>> folders{
        {"op\xFF", 64 << 10}, {"op\xFE", 192 << 10}, {"Caf\xC3\xA9", 128 << 10}, {"Cafe\xCC\x81", 256 << 10}};
    for (const auto& [name, bytes] : folders) {
        root.makeFolder(name);
        root.makeFile(name + "/data", bytes);
        root.makeFolder(name + "/inner");
        root.makeFile(name + "/inner/more", bytes / 2);
    }
    // Each call scans the disk again with a new scanner, so the second snapshot owes nothing to
    // the order or state of the first scan.
    const auto snapshotOfScan = [&root] {
        const auto scanner = testing::makeScanner(root.path());
        const ScanOutcome outcome = testing::runOffMainThread(*scanner);
        return Snapshot::ofScan(*outcome.tree, nullptr, 1, kLater, std::nullopt, Calendar::utc());
    };
    const Snapshot first = snapshotOfScan();
    const Snapshot second = snapshotOfScan();
    // The root, four folders and their four inner folders make nine. The eight files are not nodes
    // of the snapshot, and a lower count would mean that twins had been merged.
    ASSERT_EQ(first.nodeCount(), 9);
    const SnapshotComparison c(first, second);
    // The message is evaluated only if the check fails, so changes()[0] is not read from an empty
    // list.
    EXPECT_TRUE(c.changes().empty()) << c.changes().size() << " changes, the first at " << c.changes()[0].relativePath;
    EXPECT_TRUE(c.placesReadByOneScan().empty());
    EXPECT_EQ(c.totalBefore(), c.totalAfter());
}

TEST(SnapshotComparison, NamesThatDifferOnlyInInvalidBytesKeepTheirOwnHistoryThroughTheFile) {
    // Twins whose names differ only in bytes that are not UTF-8, and a name beside its spelling with U+FFFD:
    // each is its own folder in the snapshot written and read back, and a change is its own.
    testing::TemporaryTree root;
    // U+FFFD written out as valid UTF-8. A writer that replaced invalid bytes by this character
    // would turn "bad\xff" into the same name.
    const std::string replaced = "bad\xEF\xBF\xBD";
    const struct {
        std::string name;
        std::size_t before, added;
    } folders[] = {{"x\xff\xfe", 300 << 10, 0}, {"x\xfe\xff", 500 << 10, 256 << 10}, {"bad\xff", 100 << 10, 128 << 10},
                   {replaced, 700 << 10, 0}};
    for (const auto& folder : folders) {
        root.makeFolder(folder.name);
        root.makeFile(folder.name + "/data", folder.before);
    }
    // Goes through encoding and decoding, so that names are compared as the file keeps them and
    // not as the scan had them in memory.
    const auto writtenAndRead = [&root] {
        const auto scanner = testing::makeScanner(root.path());
        const ScanOutcome outcome = testing::runOffMainThread(*scanner);
        const Snapshot made = Snapshot::ofScan(*outcome.tree, nullptr, 1, kLater, std::nullopt, Calendar::utc());
        const auto written = SnapshotFileFormat::encode(made, true);
        // ASSERT_TRUE cannot be used here: it returns without a value, and this lambda returns a
        // snapshot.
        EXPECT_TRUE(written.hasValue());
        auto read = Snapshot::decode(*written);
        EXPECT_TRUE(read.hasValue());
        return std::move(*read);
    };
    const Snapshot first = writtenAndRead();
    ASSERT_EQ(first.nodeCount(), 5);
    std::set<std::string> names;
    // Index 0 is the root, which has no folder name to compare. Collecting the rest in a set also
    // shows a merged pair, because the set would then have fewer than four names.
    for (std::int32_t i = 1; i < first.nodeCount(); ++i) names.insert(std::string(first.name(i)));
    EXPECT_EQ(names, (std::set<std::string>{storedForm("x\xff\xfe"), storedForm("x\xfe\xff"), storedForm("bad\xff"), replaced}));
    // Runs after the first snapshot and before the second scan in the constructor call below. Only
    // the two folders with something to add get a second file.
    for (const auto& folder : folders) {
        if (folder.added > 0) root.makeFile(folder.name + "/more", folder.added);
    }
    const SnapshotComparison c(first, writtenAndRead());
    for (const auto& folder : folders) {
        const PlaceChange change = c.change(storedForm(folder.name));
        // Sizes are compared rounded, so only whether each grew is certain.
        EXPECT_EQ(change.kind, folder.added > 0 ? PlaceChange::Kind::grew : PlaceChange::Kind::unchanged)
            << singleLineText(folder.name);
    }
    // The root grew by both additions, 256 + 128 = 384 KiB, then come the folders with 256 and 128
    // KiB. Their twins must not appear.
    EXPECT_EQ(paths(c.changes()), (std::vector<std::string>{"", storedForm("x\xfe\xff"), storedForm("bad\xff")}));
}

TEST(ComparisonQueries, ARootOnlyChangeHasNothingDirectlyInside) {
    const SnapshotComparison c(snapshot({{"", 100}, {"a", 50}}), snapshot({{"", 130}, {"a", 50}}));
    EXPECT_TRUE(c.changes(std::string_view("")).empty());
    // The root grew by 30, but no change is listed inside it, and then the answer is 0, not those
    // 30 bytes.
    EXPECT_EQ(c.unlistedChange(""), 0);
}

TEST(ComparisonQueries, UnlistedChangeSubtractsEveryDirectChange) {
    // The root grew by 30 MB; a and b account for 10 + 5, which leaves 15. a/deep is not
    // subtracted, as its 10 MB are already in a. For a itself, 10 - 10 leaves 0.
    const SnapshotComparison grew(snapshot({{"", 100 * MB}, {"a", 20 * MB}, {"a/deep", 20 * MB}, {"b", 20 * MB}}),
                                  snapshot({{"", 130 * MB}, {"a", 30 * MB}, {"a/deep", 30 * MB}, {"b", 25 * MB}}));
    EXPECT_EQ(paths(grew.changes(std::string_view(""))), (std::vector<std::string>{"a", "b"}));
    EXPECT_EQ(grew.unlistedChange(""), 15 * MB);
    EXPECT_EQ(grew.unlistedChange("a"), 0);
    const SnapshotComparison mixed(snapshot({{"", 100 * MB}, {"a", 20 * MB}, {"b", 20 * MB}}),
                                   snapshot({{"", 130 * MB}, {"a", 15 * MB}, {"b", 30 * MB}}));
    // Shrinking counts with its sign: 30 - (-5 + 10) = 25. Using magnitudes would give 15.
    EXPECT_EQ(mixed.unlistedChange(""), 25 * MB);
}

TEST(ComparisonQueries, GrewMostPrefersAChildThatExplainsHalfTheGrowth) {
    const SnapshotComparison allInChild(
        snapshot({{"", 20 * GB}, {"dir", 10 * GB}, {"dir/child", 5 * GB}}),
        snapshot({{"", 30 * GB}, {"dir", 20 * GB}, {"dir/child", 15 * GB}}));
    // dir grew by 10 GB and so did its child, so the more exact place is named in its stead.
    // Showing both would count the growth twice.
    EXPECT_EQ(paths(allInChild.grewMost("", 10)), (std::vector<std::string>{"dir/child"}));

    const SnapshotComparison spread(
        snapshot({{"", 20 * GB}, {"dir", 10 * GB}, {"dir/child", 5 * GB}, {"dir/other", 1 * GB}}),
        snapshot({{"", 30 * GB}, {"dir", 20 * GB}, {"dir/child", 9 * GB}, {"dir/other", 3 * GB}}));
    // The largest child explains 4 of the 10 GB, less than half, so dir stays. Asking about dir
    // itself then lists its children, 4 GB before 2 GB.
    EXPECT_EQ(paths(spread.grewMost("", 10)), (std::vector<std::string>{"dir"}));
    EXPECT_EQ(paths(spread.grewMost("dir", 10)), (std::vector<std::string>{"dir/child", "dir/other"}));
    EXPECT_EQ(paths(spread.grewMost("dir", 1)), (std::vector<std::string>{"dir/child"}));
    // A limit of zero or less gives an empty list, not an unlimited one.
    EXPECT_TRUE(spread.grewMost("", 0).empty());
    EXPECT_TRUE(spread.grewMost("", -3).empty());
}

TEST(ComparisonQueries, GrewMostLeavesOutShrinkingAndUncertainPlaces) {
    const SnapshotComparison c(
        snapshot({{"", 20 * GB}, {"shrank", 8 * GB}, {"vague", 1 * GB}, {"grew", 1 * GB}}),
        snapshot({{"", 20 * GB}, {"shrank", 2 * GB}, {"vague", 5 * GB, NodeKind::directory, NodeFlags::allocatedLowerBound},
                  {"grew", 3 * GB}}));
    // vague grew by 4 GB against 2 GB for grew, but its later size is only a lower bound. shrank
    // changed most of all, by 6 GB, in the wrong direction.
    EXPECT_EQ(paths(c.grewMost("", 10)), (std::vector<std::string>{"grew"}));
    EXPECT_TRUE(c.grewMost("grew", 10).empty());
}

TEST(ComparisonQueries, LargestChangeComparesMagnitudes) {
    const SnapshotComparison c(snapshot({{"", 20 * GB}, {"a", 10 * GB}, {"b", 1 * GB}, {"c", 1 * GB}}),
                               snapshot({{"", 20 * GB}, {"a", 2 * GB}, {"b", 6 * GB}, {"c", 9 * GB}}));
    ASSERT_TRUE(c.largestChange(""));
    // a lost 8 GB and c gained 8 GB, so the magnitudes tie and b with 5 is behind. a is the one
    // listed first, and a later change of equal size does not replace it.
    EXPECT_EQ(c.largestChange("")->relativePath, "a");
    EXPECT_FALSE(c.largestChange("a"));

    const SnapshotComparison tie(snapshot({{"", 20 * GB}, {"a", 10 * GB}, {"b", 1 * GB}}),
                                 snapshot({{"", 20 * GB}, {"a", 2 * GB}, {"b", 9 * GB}}));
    // A tie of 8 GB down and 8 GB up goes to whichever stands first in the list, so the two
    // queries never name different folders.
    EXPECT_EQ(tie.largestChange("")->relativePath, tie.changes(std::string_view(""))[0].relativePath);
}

TEST(ComparisonQueries, ChangeOutsideIsAbsentOnceAPlaceWasReadByOneScan) {
    Options volume;
    volume.volume = VolumeCapacity{1000, 500};
    const SnapshotComparison c(snapshot({{"", 100}, {"a", 100}}, volume),
                               snapshot({{"", 0, NodeKind::directory, kUnread}, {"a", 0, NodeKind::directory, kUnread}},
                                        volume));
    EXPECT_EQ(c.usedChange(), 0);
    // The volume's own readings still give a change of 0. How much of it lies outside the scan
    // cannot be told, since the present size of a is unknown.
    EXPECT_EQ(c.changeOutside(), std::nullopt);
}

/// Answers `statEntry` of full paths from a table: an errno, or a status; anything else is not there.
class TableLister final : public DirectoryLister {
public:
    // Keyed by full path, as the descriptor passed to statEntry is ignored. A path in neither
    // table is answered with ENOENT.
    std::map<std::string, EntryStatus> present;
    std::map<std::string, int> failures;

    // A call that would return a descriptor or a length reports its error as a negative number;
    // the ones that return only success or failure give the errno itself.
    int openDirectory(int, const char*) const override { return -ENOSYS; }
    void closeDirectory(int) const override {}
    long readEntries(int, char*, std::size_t) const override { return -ENOSYS; }
    // Failures are looked up first, so an entry in both tables fails. The status is written only
    // on success and otherwise keeps what the caller had in it.
    int statEntry(int, const char* name, EntryStatus& status) const override {
        if (const auto failure = failures.find(name); failure != failures.end()) return failure->second;
        const auto found = present.find(name);
        if (found == present.end()) return ENOENT;
        status = found->second;
        return 0;
    }
    int statDescriptor(int, EntryStatus&) const override { return ENOSYS; }
    int readSmallFile(int, const char*, std::size_t, std::string&) const override { return ENOSYS; }
};

// Only the type is set, which is what tells a folder from a file put in its place.
EntryStatus folderStatus() {
    EntryStatus status;
    status.type = EntryType::directory;
    return status;
}

// Snapshots keep only folders above their threshold: a folder one of two lacks was called new or gone though it
// may have been there, under the threshold. The comparison marks what it cannot tell; the disk settles it.
TEST(SnapshotComparison, AFolderOneSnapshotLacksMayOnlyHaveCrossedTheThreshold) {
    Options earlier = at(kEarlier);
    earlier.threshold = 10 * MB;
    earlier.colors = true;
    Options later = at(kLater);
    later.threshold = 10 * MB;
    later.colors = true;
    // "made" was created after the earlier scan, as the later one read it: new whatever the disk says.
    later.created = {{"made", kEarlier.addingSeconds(60)}, {"small", kEarlier.addingSeconds(-60)}};
    // The first three folders exist only in the earlier snapshot and the next three only in the
    // later one. All are above the 10 MB threshold where they appear, so on the other side each
    // may have been missing or just too small.
    const Snapshot from = snapshot({{"", 100 * MB}, {"shrink", 25 * MB}, {"deleted", 30 * MB}, {"hidden", 20 * MB}}, earlier);
    const Snapshot to = snapshot({{"", 100 * MB}, {"small", 25 * MB}, {"made", 20 * MB}, {"grown", 40 * MB}}, later);
    SnapshotComparison c(from, to);
    // Refers to c, so after the disk has been asked the same function reads the settled marks. A
    // path with no listed change is reported as a failure, because a plain false would pass for a
    // settled mark.
    const auto mark = [&c](std::string_view path) {
        for (const SnapshotChange& change : c.changes()) {
            if (change.relativePath == path) return change.mayHaveCrossedThreshold;
        }
        ADD_FAILURE() << "no change listed at " << path;
        return false;
    };
    for (const char* path : {"shrink", "deleted", "hidden", "small", "grown"}) EXPECT_TRUE(mark(path)) << path;
    // Created 60 seconds after the earlier scan, so it cannot have been there under the threshold.
    // small was created 60 seconds before it and could have been.
    EXPECT_FALSE(mark("made"));
    EXPECT_TRUE(c.change("shrink/inner").mayHaveCrossedThreshold) << "what lies inside shares the folder's mark";

    TableLister disk;
    // made is in neither table. The snapshots have already decided it, so its absence from this
    // disk must not change the answer.
    disk.present = {{"/data/shrink", folderStatus()}, {"/data/small", folderStatus()}, {"/data/grown", folderStatus()}};
    EntryStatus file;
    file.type = EntryType::regular;
    disk.present.emplace("/data/deleted", file);
    disk.failures = {{"/data/hidden", EACCES}};
    // Changes the comparison in place: a mark is cleared when the disk rules out a crossed
    // threshold and stays when the disk confirms the folder or cannot be read.
    c.settleThresholdCrossings(disk);
    struct Case {
        const char* path;
        bool mayHaveCrossed;
    };
    for (const Case& expected : {Case{"shrink", true},    // a folder on disk now: under the threshold
                                 Case{"deleted", false},  // a file in its place: the folder is gone
                                 Case{"hidden", true},    // not looked at: not known to be gone
                                 Case{"small", true},     // made before the earlier scan: it grew past
                                 Case{"grown", true},     // the later scan read no creation date
                                 Case{"made", false}}) {
        EXPECT_EQ(mark(expected.path), expected.mayHaveCrossed) << expected.path;
    }
    // The single query has to give the settled answer too, not one remembered from before the disk
    // was asked.
    EXPECT_FALSE(c.change("deleted").mayHaveCrossedThreshold);

    // A snapshot that keeps every folder tells by itself: what it lacks is gone or new.
    Options everything = later;
    // With a threshold of 0 no folder is too small to be kept. The creation dates are cleared so
    // that nothing but the threshold can explain the missing marks.
    everything.threshold = 0;
    everything.created.clear();
    const SnapshotComparison whole(snapshot({{"", 100 * MB}, {"gone", 30 * MB}}, at(kEarlier, everything)),
                                   snapshot({{"", 100 * MB}, {"new", 30 * MB}}, at(kLater, everything)));
    ASSERT_EQ(whole.changes().size(), 2u);
    for (const SnapshotChange& change : whole.changes()) EXPECT_FALSE(change.mayHaveCrossedThreshold) << change.relativePath;
}

}  // namespace
}  // namespace sablemere
