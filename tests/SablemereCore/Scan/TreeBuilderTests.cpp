/*
 * Builds trees row by row with TreeBuilder, finishes them and checks the resulting ScanTree:
 * totals, flags, dates, hidden rows, issues and the order of children. Early tests use a few rows
 * whose results can be worked out by hand. Later ones fill large pseudo-random builders and
 * compare the finished trees column by column, while the number of threads, the prepared room, the
 * reserved room or a stop request varies. Finishing empties a builder, so tests that finish the
 * same rows repeatedly copy an original or build it again. Parents must be appended before their
 * children, which the death tests check along with other misuse.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "SablemereCore/Platform/Text.hpp"
#include "SablemereCore/Scan/ScanTree.hpp"
#include "SablemereCore/Scan/TreeBuilder.hpp"

using namespace sablemere;

namespace {

// Sums that would pass this value are held at it.
constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max();
// The lowest 32-bit value marks a missing date in the columns of seconds, so it cannot stand for a
// date itself.
constexpr std::int32_t kNoDate = std::numeric_limits<std::int32_t>::min();

Date at(double seconds) { return Date{seconds}; }

// The helpers take created before modified, while append takes modified first. No sizes are
// passed, as a folder's totals come from its contents or from addSizes.
NodeID addFolder(TreeBuilder& b, NodeID parent, std::string_view name, std::optional<Date> created = {},
                 std::optional<Date> modified = {}, bool hidden = false) {
    return b.append(parent, name, NodeKind::directory, std::nullopt, std::nullopt, std::nullopt, modified, created,
                    hidden);
}

// The same number serves as allocated and logical size, and none makes both unknown; tests that
// need the two to differ call append themselves.
NodeID addFile(TreeBuilder& b, NodeID parent, std::string_view name, std::optional<std::int64_t> bytes,
               std::optional<Date> created = {}, std::optional<Date> modified = {}, bool hidden = false) {
    return b.append(parent, name, NodeKind::file, bytes, bytes, std::nullopt, modified, created, hidden);
}

// Leaves the builder empty, so anything to be read from it must be read before. The root lies at
// "/scan", which lookups by path have to start with.
std::shared_ptr<const ScanTree> finish(TreeBuilder& b, bool details = true) {
    return b.finish(FileURL::directory("/scan"), ScanCoverage::defaultCoverage(), details);
}

// Copies the slice into raw row numbers, so that a whole order can be compared at once.
std::vector<std::int32_t> childRows(const ScanTree& tree, NodeID node) {
    const auto slice = tree.childSlice(node);
    return {slice.begin(), slice.end()};
}

}  // namespace

TEST(TreeBuilder, RootAloneMakesOneRowTree) {
    TreeBuilder b("scan", NodeKind::directory, 42);
    // Without this mark an empty root would count as read and have exact totals of 0.
    b.markContentsUnread(NodeID::root);
    const auto tree = finish(b);
    ASSERT_EQ(tree->nodeCount(), 1);
    EXPECT_EQ(tree->childCount(NodeID::root), 0);
    // One start per row and no closing entry after the last, so a single row gives a single 0.
    EXPECT_EQ(tree->childStart(), std::vector<std::int32_t>{0});
    EXPECT_TRUE(tree->orderedChildren().empty());
    EXPECT_EQ(tree->flags(NodeID::root),
              NodeFlags::contentsUnread | NodeFlags::allocatedLowerBound | NodeFlags::logicalLowerBound);
    EXPECT_EQ(tree->fileID(NodeID::root), 42u);
    EXPECT_EQ(tree->name(NodeID::root), "scan");
    EXPECT_FALSE(tree->parent(NodeID::root));
}

TEST(TreeBuilder, FoldersTotalTheirContentsAndOrderChildrenBySizeThenNameThenRow) {
    TreeBuilder b("scan", NodeKind::directory, std::nullopt);
    const NodeID docs = addFolder(b, NodeID::root, "Docs");
    const NodeID small = addFile(b, docs, "b", 10);
    const NodeID big = addFile(b, docs, "z", 500);
    const NodeID sameA = addFile(b, docs, "a", 10);
    // The two spellings of é are different byte strings with the same composed form, and all three
    // names have 7 bytes of size, so only the name order separates them.
    const NodeID composed = addFile(b, NodeID::root, "\xC3\xA9", 7);     // é, one code point
    const NodeID decomposed = addFile(b, NodeID::root, "e\xCC\x81", 7);  // e and a combining acute
    const NodeID plain = addFile(b, NodeID::root, "f", 7);
    const auto tree = finish(b);

    EXPECT_EQ(tree->allocated(docs), 520);
    EXPECT_EQ(tree->logical(docs), 520);
    // Docs holds 10 + 500 + 10 = 520, and the three files of 7 beside it bring the root to 541.
    EXPECT_EQ(tree->allocated(NodeID::root), 541);
    // Size goes first, so "z" leads with 500; the two files of 10 then go by name, "a" before "b"
    // although "b" was added earlier.
    EXPECT_EQ(childRows(*tree, docs), (std::vector{big.rawValue, sameA.rawValue, small.rawValue}));
    // "f" comes before "é" by code point; equivalent names are two names, ordered by their bytes.
    EXPECT_EQ(childRows(*tree, NodeID::root),
              (std::vector{docs.rawValue, plain.rawValue, decomposed.rawValue, composed.rawValue}));
    EXPECT_EQ(tree->childCount(docs), 3);
    EXPECT_EQ(tree->children(docs)[0], big);
}

TEST(TreeBuilder, NamesOrderByTheirComposedForms) {
    TreeBuilder b("scan", NodeKind::directory, std::nullopt);
    // Composed, this is "e" and then á (U+00E1), which comes after "eb" because U+00E1 is above
    // "b". Compared by bytes it would come right after "eaz", before "eb".
    const NodeID accented = addFile(b, NodeID::root, "ea\xCC\x81", 1);  // "eá" written decomposed
    const NodeID eb = addFile(b, NodeID::root, "eb", 1);
    const NodeID eaz = addFile(b, NodeID::root, "eaz", 1);
    const NodeID ea = addFile(b, NodeID::root, "ea", 1);
    const NodeID longer = addFile(b, NodeID::root, "eb\xCC\x81x", 1);  // "eb́x": b with a mark stays b
    const NodeID upper = addFile(b, NodeID::root, "Eb", 1);
    const auto tree = finish(b);
    // Case is not folded: "Eb" leads because "E" has a lower code point than "e".
    EXPECT_EQ(childRows(*tree, NodeID::root), (std::vector{upper.rawValue, ea.rawValue, eaz.rawValue, eb.rawValue,
                                                           longer.rawValue, accented.rawValue}));
}

TEST(TreeBuilder, OverflowIsHeldAndFlaggedOnlyWhereItHappened) {
    TreeBuilder b("scan", NodeKind::directory, std::nullopt);
    const NodeID outer = addFolder(b, NodeID::root, "outer");
    const NodeID inner = addFolder(b, outer, "inner");
    addFile(b, inner, "huge", kMax);
    // One byte more than fits. The sum stops at the largest value, and the folder where that
    // happened is flagged.
    addFile(b, inner, "one", 1);
    const auto tree = finish(b);

    EXPECT_EQ(tree->allocated(inner), kMax);
    EXPECT_TRUE(tree->flags(inner).contains(NodeFlags::overflowed | NodeFlags::allocatedLowerBound));
    for (const NodeID node : {outer, NodeID::root}) {
        EXPECT_EQ(tree->allocated(node), kMax);
        EXPECT_TRUE(tree->flags(node).contains(NodeFlags::allocatedLowerBound));
        // Outer adds just the held value of inner, which fits, so nothing overflowed in this row.
        // Its total is still too low, hence the lower bound.
        EXPECT_FALSE(tree->flags(node).contains(NodeFlags::overflowed));
    }
}

TEST(TreeBuilder, UnknownSizeMakesLowerBoundsUpwardButStaysUnknownOnlyOnItsRow) {
    TreeBuilder b("scan", NodeKind::directory, std::nullopt);
    const NodeID folder = addFolder(b, NodeID::root, "folder");
    // The sizes are given apart: allocated unknown, logical 5. The unknown one counts as 0 in
    // sums.
    const NodeID file = b.append(folder, "f", NodeKind::file, std::nullopt, 5, std::nullopt, {}, {}, false);
    const auto tree = finish(b);

    EXPECT_EQ(tree->flags(file), NodeFlags::allocatedUnknown | NodeFlags::allocatedLowerBound);
    EXPECT_EQ(tree->allocated(file), 0);
    EXPECT_EQ(tree->logical(folder), 5);
    for (const NodeID node : {folder, NodeID::root}) {
        // An exact comparison: the folders have no unknown flag, and no lower bound for the
        // logical size, which is fully known.
        EXPECT_EQ(tree->flags(node), NodeFlags::allocatedLowerBound);
        EXPECT_TRUE(tree->isAllocatedLowerBound(node));
    }
}

TEST(TreeBuilder, UnreadAndFailedStayOnTheirRowWhileStillScanningRisesToTheRoot) {
    TreeBuilder b("scan", NodeKind::directory, std::nullopt);
    const NodeID outer = addFolder(b, NodeID::root, "outer");
    const NodeID unread = addFolder(b, outer, "unread");
    const NodeID busy = addFolder(b, outer, "busy");
    b.markContentsUnread(unread);
    // Recording an issue is what sets readFailed; markContentsUnread alone does not.
    b.recordIssue(unread, IssueKind::permissionDenied, EACCES, "Permission denied");
    b.markStillScanning(busy);
    const auto tree = finish(b);

    const NodeFlags bounds = NodeFlags::allocatedLowerBound | NodeFlags::logicalLowerBound;
    EXPECT_EQ(tree->flags(unread), NodeFlags::contentsUnread | NodeFlags::readFailed | bounds);
    EXPECT_EQ(tree->flags(busy), NodeFlags::stillScanning | bounds);
    // Outer gets the lower bounds of both children, but of their other flags only stillScanning,
    // since the other two describe a single folder's own reading.
    EXPECT_EQ(tree->flags(outer), NodeFlags::stillScanning | bounds);
    EXPECT_EQ(tree->flags(NodeID::root), NodeFlags::stillScanning | bounds);
}

TEST(TreeBuilder, AddSizesHoldsOverflowAndMarksLowerBounds) {
    TreeBuilder b("scan", NodeKind::directory, std::nullopt);
    const NodeID folder = addFolder(b, NodeID::root, "folder");
    b.addSizes(folder, 100, 50, false);
    // Allocated would be 100 + kMax and is held; logical is 50 + 1 = 51 and stays exact. The flags
    // below therefore name allocated alone.
    b.addSizes(folder, kMax, 1, false);
    const NodeID other = addFolder(b, NodeID::root, "other");
    // The last argument marks both sizes as lower bounds, even though 3 and 4 add up without
    // trouble.
    b.addSizes(other, 3, 4, true);
    const auto tree = finish(b);

    EXPECT_EQ(tree->allocated(folder), kMax);
    EXPECT_EQ(tree->logical(folder), 51);
    EXPECT_EQ(tree->flags(folder), NodeFlags::allocatedLowerBound | NodeFlags::overflowed);
    EXPECT_EQ(tree->flags(other), NodeFlags::allocatedLowerBound | NodeFlags::logicalLowerBound);
    EXPECT_EQ(tree->logical(other), 4);
}

TEST(TreeBuilder, LeavesKeepSizesAndFoldersIgnoreThem) {
    TreeBuilder b("scan", NodeKind::directory, std::nullopt);
    // A negative size is stored as 0 and counts as known, so the row has no flag and takes nothing
    // from the total.
    const NodeID negative = addFile(b, NodeID::root, "negative", -5);
    // The sizes of 99 are dropped, as a directory gets its totals from its contents; the file ID 7
    // is kept.
    const NodeID folder = b.append(NodeID::root, "folder", NodeKind::directory, 99, 99, 7, {}, {}, false);
    // Missing sizes leave a mount point without flags, whereas a file without sizes would be
    // marked as unknown.
    const NodeID mount = b.append(NodeID::root, "mnt", NodeKind::mountPoint, std::nullopt, std::nullopt,
                                  std::nullopt, {}, {}, false);
    const NodeID link = b.append(NodeID::root, "link", NodeKind::symlink, 4096, 12, std::nullopt, {}, {}, false);
    const auto tree = finish(b);

    EXPECT_EQ(tree->allocated(negative), 0);
    EXPECT_TRUE(tree->flags(negative).isEmpty());
    EXPECT_EQ(tree->allocated(folder), 0);
    EXPECT_EQ(tree->fileID(folder), 7u);
    EXPECT_TRUE(tree->flags(mount).isEmpty());
    EXPECT_EQ(tree->allocated(link), 4096);
    EXPECT_EQ(tree->logical(link), 12);
    // The link's 4096 is all that counts; a folder size let through or a negative size subtracted
    // would show here.
    EXPECT_EQ(tree->allocated(NodeID::root), 4096);
}

TEST(TreeBuilder, DotNamesHideTheirSubtreeButNotTheRoot) {
    // The scan root's own dot does not hide it, as otherwise everything in the scan would be
    // hidden.
    TreeBuilder b(".scan", NodeKind::directory, std::nullopt);
    const NodeID dotted = addFolder(b, NodeID::root, ".cache");
    const NodeID inside = addFile(b, dotted, "inside", 1);
    const NodeID ownHidden = addFile(b, NodeID::root, "flagged", 1, {}, {}, true);
    const NodeID visible = addFile(b, NodeID::root, "visible", 1);
    const auto tree = finish(b);

    EXPECT_EQ(tree->isHiddenFromFinder(NodeID::root), false);
    EXPECT_EQ(tree->isHiddenFromFinder(dotted), true);
    EXPECT_EQ(tree->isHiddenFromFinder(inside), true);
    EXPECT_EQ(tree->isHiddenFromFinder(ownHidden), true);
    EXPECT_EQ(tree->isHiddenFromFinder(visible), false);
    // The raw column tells the cases apart: a row hidden by its own flag holds 3, one hidden just
    // through its folder holds 2. Both answer true above.
    EXPECT_EQ(tree->finderHidden()[static_cast<std::size_t>(ownHidden.rawValue)], 3);
    EXPECT_EQ(tree->finderHidden()[static_cast<std::size_t>(inside.rawValue)], 2);

    TreeBuilder hiddenRoot(".scan", NodeKind::directory, std::nullopt);
    // Set explicitly, the hidden mark does apply to the root and passes on to its children, unlike
    // the dot.
    hiddenRoot.setDetails(NodeID::root, std::nullopt, std::nullopt, true);
    const NodeID child = addFile(hiddenRoot, NodeID::root, "child", 1);
    const auto second = finish(hiddenRoot);
    EXPECT_EQ(second->isHiddenFromFinder(NodeID::root), true);
    EXPECT_EQ(second->isHiddenFromFinder(child), true);
}

TEST(TreeBuilder, DatesRiseAsNewestAndOldest) {
    TreeBuilder b("scan", NodeKind::directory, std::nullopt);
    const NodeID empty = addFolder(b, NodeID::root, "empty", at(500));
    // This folder has contents, so its own date does not stand in for them: with one undated file
    // its oldest date is unknown, not 600. The empty folder above does answer with its own 500.
    const NodeID undated = addFolder(b, NodeID::root, "undated", at(600));
    addFile(b, undated, "a", 1);
    const NodeID recorded = addFolder(b, NodeID::root, "recorded", at(700));
    addFile(b, recorded, "b", 1, at(300), at(9000));
    // A recorded date stands for items without rows and joins the minimum: 250.5 beats the file's
    // 300 and is stored as 250, rounded down.
    b.setOldestDate(at(250.5), recorded);
    const NodeID nested = addFolder(b, NodeID::root, "nested", at(800));
    const NodeID deeper = addFolder(b, nested, "deeper", at(100));
    const NodeID leaf = addFile(b, deeper, "c", 1, at(400), at(1000));
    // Passing no date leaves the oldest date to the contents, so nested still gets 400 from the
    // file two levels down.
    b.setOldestDate(std::nullopt, nested);
    const auto tree = finish(b);

    EXPECT_EQ(tree->oldest(empty), at(500));
    EXPECT_EQ(tree->oldest(undated), std::nullopt);
    EXPECT_EQ(tree->oldest(recorded), at(250));
    // The folder's own 100 is earlier than the file's 400 but does not count, because the folder
    // is not empty.
    EXPECT_EQ(tree->oldest(deeper), at(400));
    EXPECT_EQ(tree->oldest(nested), at(400));
    EXPECT_EQ(tree->oldest(leaf), at(400));
    EXPECT_EQ(tree->oldest(NodeID::root), at(250));
    EXPECT_EQ(tree->created(nested), at(800));
    // Modified takes the newest date of the contents, 1000 here and 9000 at the root; without
    // contents and without a date of its own a folder has none.
    EXPECT_EQ(tree->modified(deeper), at(1000));
    EXPECT_EQ(tree->modified(NodeID::root), at(9000));
    EXPECT_EQ(tree->modified(empty), std::nullopt);
}

TEST(TreeBuilder, OldestRecordLaterThanFilesKeepsTheFiles) {
    TreeBuilder b("scan", NodeKind::directory, std::nullopt);
    const NodeID folder = addFolder(b, NodeID::root, "folder", at(10));
    addFile(b, folder, "f", 1, at(200));
    // The record takes part in a minimum and does not overwrite it: of 200 and 900 the file's 200
    // stays.
    b.setOldestDate(at(900), folder);
    const auto tree = finish(b);
    EXPECT_EQ(tree->oldest(folder), at(200));
}

TEST(TreeBuilder, TreeWithoutDetailsAnswersNoneForDatesAndHidden) {
    TreeBuilder b("scan", NodeKind::directory, std::nullopt);
    const NodeID file = addFile(b, NodeID::root, ".f", 1, at(5), at(6), true);
    const auto tree = finish(b, false);
    EXPECT_FALSE(tree->hasDetails());
    for (const NodeID node : {NodeID::root, file}) {
        EXPECT_EQ(tree->modified(node), std::nullopt);
        EXPECT_EQ(tree->created(node), std::nullopt);
        EXPECT_EQ(tree->oldest(node), std::nullopt);
        // Hidden answers none and not false, although the file has both a dot name and the flag:
        // without details the tree cannot tell.
        EXPECT_EQ(tree->isHiddenFromFinder(node), std::nullopt);
    }
    // Sizes do not depend on the details.
    EXPECT_EQ(tree->allocated(NodeID::root), 1);
}

TEST(TreeBuilder, IssuesMapEachRowToItsFirstIssue) {
    TreeBuilder b("scan", NodeKind::directory, std::nullopt);
    const NodeID a = addFolder(b, NodeID::root, "a");
    const NodeID c = addFolder(b, NodeID::root, "c");
    b.recordIssue(a, IssueKind::permissionDenied, EPERM, "first");
    b.recordIssue(c, IssueKind::notFound, ENOENT, "other row");
    // A second issue for the same row is kept in the list, but the row goes on pointing at its
    // first, index 0.
    b.recordIssue(a, IssueKind::other, EBUSY, "second");
    const auto tree = finish(b);

    ASSERT_EQ(tree->issues().size(), 3u);
    EXPECT_EQ(tree->issue(a), (ScanIssue{a, IssueKind::permissionDenied, EPERM, "first"}));
    EXPECT_EQ(tree->issue(c)->message, "other row");
    EXPECT_EQ(tree->issue(NodeID::root), std::nullopt);
    EXPECT_EQ(tree->firstIssueByNode().at(a.rawValue), 0);
    EXPECT_TRUE(tree->flags(a).contains(NodeFlags::readFailed));
}

TEST(TreeBuilder, InvalidUTF8NamesAreStoredInTheFormThatKeepsTheirBytes) {
    TreeBuilder b("scan", NodeKind::directory, std::nullopt);
    // The byte FF is not valid UTF-8 and is stored as the four bytes of U+10FEFF. Replacing it
    // with U+FFFD would make this name equal to the next one, which really holds that character.
    const NodeID odd = addFile(b, NodeID::root, "bad\xFFname", 1);
    const NodeID replaced = addFile(b, NodeID::root, "bad\xEF\xBF\xBDname", 1);
    // The builder already gives the stored form, so the change is made when a row is appended and
    // not while finishing.
    EXPECT_EQ(b.name(odd), "bad\xF4\x8F\xBB\xBFname");
    const auto tree = finish(b);
    EXPECT_EQ(tree->name(odd), "bad\xF4\x8F\xBB\xBFname");
    EXPECT_EQ(tree->name(replaced), "bad\xEF\xBF\xBDname");
}

TEST(TreeBuilder, ReferenceSecondsRoundDownAndTreatOutOfRangeAsNoDate) {
    struct Case {
        std::optional<Date> date;
        std::int32_t expected;
    };
    const double inf = std::numeric_limits<double>::infinity();
    // Rounding goes down, so -0.5 gives -1 where cutting off would give 0. At the upper end
    // 2147483647.75 still fits after rounding. At the lower end -2147483647.25 rounds to the value
    // that marks no date, so it counts as out of range, as do infinities and NaN.
    for (const auto& [date, expected] : {
             Case{at(0.5), 0},
             Case{at(-0.5), -1},
             Case{std::nullopt, kNoDate},
             Case{at(std::nan("")), kNoDate},
             Case{at(inf), kNoDate},
             Case{at(-inf), kNoDate},
             Case{at(2147483647.0), 2147483647},
             Case{at(2147483647.75), 2147483647},
             Case{at(2147483648.0), kNoDate},
             Case{at(-2147483647.0), -2147483647},
             Case{at(-2147483647.25), kNoDate},
             Case{at(-2147483648.0), kNoDate},
         }) {
        EXPECT_EQ(referenceSecondsFrom(date), expected) << (date ? date->secondsSinceReferenceDate : -0.0);
    }
}

TEST(TreeBuilder, BuilderIsEmptyAfterFinishing) {
    // The last argument makes room for 16 rows; the tree still has just the two that exist.
    TreeBuilder b("scan", NodeKind::directory, std::nullopt, 16);
    addFile(b, NodeID::root, "f", 1);
    const auto tree = finish(b);
    EXPECT_EQ(tree->nodeCount(), 2);
    EXPECT_EQ(b.count(), 0);
    EXPECT_TRUE(b.names.empty());
}

TEST(TreeBuilder, AHundredThousandFoldersDeepWorks) {
    constexpr std::int32_t depth = 100000;
    TreeBuilder b("scan", NodeKind::directory, std::nullopt, depth + 2);
    NodeID current = NodeID::root;
    // Each folder goes into the one before it, a chain that a step recursing once per level could
    // exhaust the stack on. The folders' dates from 0 up do not count, since none of them is
    // empty, so the root's oldest is the file's -7.
    for (std::int32_t i = 0; i < depth; ++i) current = addFolder(b, current, "d", at(i));
    const NodeID file = addFile(b, current, "f", 3, at(-7), at(12345678));
    const auto tree = finish(b);

    EXPECT_EQ(tree->depth(file), depth + 1);
    EXPECT_EQ(tree->allocated(NodeID::root), 3);
    EXPECT_EQ(tree->oldest(NodeID::root), at(-7));
    EXPECT_EQ(tree->modified(NodeID::root), at(12345678));
    EXPECT_TRUE(tree->isAncestor(NodeID::root, file));
    // The list includes the file itself: 100000 folders, the root and the file.
    EXPECT_EQ(tree->ancestors(file).size(), static_cast<std::size_t>(depth + 2));
    // Gives the step just below the named ancestor on the way to the file, here row 1, the first
    // folder.
    EXPECT_EQ(tree->ancestor(file, NodeID::root), NodeID{1});
    const std::string relative = tree->relativePath(file);
    // Each folder adds "d/" and the file adds "f": 100000 * 2 + 1.
    EXPECT_EQ(relative.size(), static_cast<std::size_t>(depth) * 2 + 1);
    EXPECT_TRUE(relative.ends_with("d/d/f"));
    EXPECT_EQ(tree->node("/scan/" + relative), file);
}

namespace {

/// A builder with something of everything the finishing works out: nested folders of every kind, equal
/// sizes and names (that only the row tells apart), unknown sizes, sums that overflow, unread and still
/// scanning folders, dates, hidden rows, oldest dates of items without rows, issues.
TreeBuilder mixedBuilder(std::uint32_t seed, std::int32_t rows) {
    // A fixed seed gives the same builder on every run of a binary, so two calls with equal
    // arguments can be compared.
    std::uint64_t state = seed;
    const auto next = [&state] {
        // The multiplication wraps, which is defined for unsigned numbers. The top 31 bits are
        // used because the low bits of such a generator repeat after short cycles.
        state = state * 6364136223846793005ull + 1442695040888963407ull;
        return static_cast<std::uint32_t>(state >> 33);
    };
    // Few names for many rows, so equal ones are common. Some differ only in normalisation, others
    // only after their first eight bytes.
    static constexpr std::string_view names[] = {"a",        "b",         "f1.txt",           "f10.txt",
                                                 "f2.txt",   ".hidden",   "Caf\xC3\xA9",      "Cafe\xCC\x81",
                                                 "abcdefgh", "abcdefghi", "abcdefgh\xC3\xA9", "same"};
    // Files and directories are listed twice and so come up twice as often as the other kinds.
    static constexpr NodeKind kinds[] = {NodeKind::file,    NodeKind::file,      NodeKind::symlink,
                                         NodeKind::other,   NodeKind::directory, NodeKind::directory,
                                         NodeKind::package, NodeKind::mountPoint};
    TreeBuilder b("scan", NodeKind::directory, 1);
    std::vector<NodeID> folders{NodeID::root};
    // Starts at 1 because the root is row 0; the loop number then equals the row and is also
    // passed as its file ID.
    for (std::int32_t i = 1; i < rows; ++i) {
        // Mostly the newest folders, as a scan fills them, now and then an older one.
        const NodeID parent =
            next() % 5 == 0 ? folders[next() % folders.size()]
                            : folders[folders.size() - 1 - next() % std::min<std::size_t>(folders.size(), 3)];
        const NodeKind kind = kinds[next() % std::size(kinds)];
        const std::uint32_t size = next() % 8;
        // One in eight sizes is unknown. One in eight is a third of the maximum, so three such
        // files just fit in a folder and a fourth overflows it. Three in eight are exactly 4096,
        // which makes ties that names must settle.
        const std::optional<std::int64_t> bytes = size == 0   ? std::nullopt
                                                  : size == 1 ? std::optional<std::int64_t>(kMax / 3)
                                                  : size < 5  ? std::optional<std::int64_t>(4096)
                                                              : std::optional<std::int64_t>(next() % 100000);
        const std::optional<Date> modified =
            next() % 4 ? std::optional(at(next() % 700000000)) : std::nullopt;
        const std::optional<Date> created = next() % 3 ? std::optional(at(next() % 700000000)) : std::nullopt;
        const NodeID row = b.append(parent, names[next() % std::size(names)], kind, bytes, bytes, i, modified,
                                    created, next() % 19 == 0);
        // Folders join the list after they are appended, so a later row picks a parent with a
        // smaller number.
        if (isFolderLike(kind)) {
            folders.push_back(row);
            if (next() % 13 == 0) b.markContentsUnread(row);
            if (next() % 31 == 0) b.markStillScanning(row);
            if (next() % 11 == 0) b.setOldestDate(at(next() % 700000000), row);
            // Two of these amounts nearly fill the range, so overflow also arises in folders above
            // that hold several.
            if (next() % 17 == 0) b.addSizes(row, kMax / 2, 7, next() % 2 == 0);
        }
        if (next() % 37 == 0) b.recordIssue(row, IssueKind::permissionDenied, EACCES, "denied");
    }
    return b;
}

// Compares the raw columns, which also catches differences that the answering methods would hide,
// such as why a row is hidden. Of the issues it compares the number and each row's first index.
void expectSameTrees(const ScanTree& expected, const ScanTree& tree) {
    EXPECT_EQ(tree.names(), expected.names());
    EXPECT_EQ(tree.parents(), expected.parents());
    EXPECT_EQ(tree.kinds(), expected.kinds());
    EXPECT_EQ(tree.nodeFlags(), expected.nodeFlags());
    EXPECT_EQ(tree.allocated(), expected.allocated());
    EXPECT_EQ(tree.logical(), expected.logical());
    EXPECT_EQ(tree.modifiedSeconds(), expected.modifiedSeconds());
    EXPECT_EQ(tree.createdSeconds(), expected.createdSeconds());
    EXPECT_EQ(tree.oldestSeconds(), expected.oldestSeconds());
    EXPECT_EQ(tree.finderHidden(), expected.finderHidden());
    EXPECT_EQ(tree.fileIDs(), expected.fileIDs());
    EXPECT_EQ(tree.childStart(), expected.childStart());
    EXPECT_EQ(tree.orderedChildren(), expected.orderedChildren());
    EXPECT_EQ(tree.firstIssueByNode(), expected.firstIssueByNode());
    EXPECT_EQ(tree.issues().size(), expected.issues().size());
}

} // namespace

TEST(TreeBuilder, FinishingOnAnyNumberOfThreadsGivesTheSameTree) {
    // The second tree is large enough for the child groups to be laid out in several pieces at once.
    for (const bool details : {true, false}) {
        for (const auto& [seed, rows] : {std::pair{1u, 20000}, std::pair{2u, 70000}}) {
            const TreeBuilder original = mixedBuilder(seed, rows);
            TreeBuilder alone = original;
            // One thread gives the reference, with no other thread to interfere.
            alone.finishThreads = 1;
            const auto expected = finish(alone, details);
            for (const int threads : {2, 3, 8}) {
                // A fresh copy each time, because finishing empties what it is given.
                TreeBuilder shared = original;
                shared.finishThreads = threads;
                const auto tree = finish(shared, details);
                SCOPED_TRACE(testing::Message()
                             << "details " << details << ", seed " << seed << ", threads " << threads);
                expectSameTrees(*expected, *tree);
            }
        }
    }
}

TEST(TreeBuilder, PreparedRoomForFinishingChangesNothingWhateverItHolds) {
    // Room prepared for none, some or all of the rows (as when rows came after the last preparation), with
    // or without room for the rest, and holding stale values: finishing works every value out again.
    constexpr std::int32_t rows = 20000;
    for (const bool details : {true, false}) {
        TreeBuilder plain = mixedBuilder(1, rows);
        const auto expected = finish(plain, details);
        for (const std::size_t prepared : {std::size_t{0}, std::size_t{1}, std::size_t{rows / 3}, std::size_t{rows}}) {
            for (const bool roomForTheRest : {false, true}) {
                for (const bool stale : {false, true}) {
                    TreeBuilder b = mixedBuilder(1, rows);
                    b.prepareFinish();
                    // One start is prepared for each row, the root included.
                    EXPECT_EQ(b.preparedChildStart.size(), static_cast<std::size_t>(rows));
                    // Shrinking after the cut takes away the spare capacity, so finishing has to
                    // allocate for the remaining rows. The value 77 is wrong for nearly every row,
                    // so a prepared value used without being worked out again shows up in the
                    // comparison.
                    const auto cut = [&](auto& column) {
                        column.resize(prepared);
                        if (!roomForTheRest) column.shrink_to_fit();
                        if (stale) std::fill(column.begin(), column.end(), 77);
                    };
                    cut(b.preparedChildStart);
                    cut(b.preparedChildCounts);
                    cut(b.preparedOrderedChildren);
                    cut(b.preparedOldest);
                    cut(b.preparedLeaf);
                    // Stale values go with four threads and fresh ones with one, so both ways of
                    // finishing meet every prepared size.
                    b.finishThreads = stale ? 4 : 1;
                    const auto tree = finish(b, details);
                    SCOPED_TRACE(testing::Message() << "details " << details << ", prepared " << prepared
                                                    << ", room for the rest " << roomForTheRest << ", stale " << stale);
                    expectSameTrees(*expected, *tree);
                    EXPECT_TRUE(b.preparedChildStart.empty());
                    EXPECT_TRUE(b.preparedLeaf.empty());
                }
            }
        }
    }
}

namespace {

/// A stop asked from several threads at once, as the finishing asks it: true from its `stopAt`-th look on
/// (never for 0), its looks counted.
struct CountedStop {
    std::size_t stopAt = 0;
    // Atomic because several finishing threads may look at once and each look must count.
    std::atomic<std::size_t> looks{0};

    // The function holds a pointer to this object, which has to outlive the finishing.
    std::function<bool()> asked() {
        // fetch_add gives the count before this look, so 1 is added: a stopAt of 1 stops at the
        // first look. Counting comes first in the condition so that looks are counted for 0 too.
        // Relaxed order is enough, as nothing but the count passes between threads.
        return [this] { return looks.fetch_add(1, std::memory_order_relaxed) + 1 >= stopAt && stopAt != 0; };
    }
};

// Gives a null pointer when the stop came before the tree was done.
std::shared_ptr<const ScanTree> finishUnlessStopped(TreeBuilder& b, bool details, const std::function<bool()>& stop) {
    return b.finishUnlessStopped(FileURL::directory("/scan"), ScanCoverage::defaultCoverage(), details, nullptr, stop);
}

}  // namespace

TEST(TreeBuilder, AFinishingThatMayBeStoppedIsTheWholeTreeUntilItIs) {
    constexpr std::int32_t rows = 70000;
    const TreeBuilder original = mixedBuilder(2, rows);
    for (const bool details : {true, false}) {
        for (const int threads : {1, 4}) {
            TreeBuilder plain = original;
            plain.finishThreads = threads;
            const auto expected = finish(plain, details);
            TreeBuilder b = original;
            b.finishThreads = threads;
            CountedStop never;
            const auto tree = finishUnlessStopped(b, details, never.asked());
            SCOPED_TRACE(testing::Message() << "details " << details << ", threads " << threads);
            ASSERT_TRUE(tree);
            expectSameTrees(*expected, *tree);
            EXPECT_EQ(b.count(), 0);
            // Every step over the rows looks every few thousand of them, not once the tree is all but made.
            EXPECT_GE(never.looks.load(), 4u * rows / 4096);
        }
    }
}

TEST(TreeBuilder, AFinishingToldToStopGivesNothingWhereverTheStopComes) {
    // From the first look to the last (the layout of the groups, the totals, the sorts or the detail columns,
    // on one thread or several): whatever was done by then, nothing comes back, and the builder holds nothing.
    constexpr std::int32_t rows = 70000;
    const TreeBuilder original = mixedBuilder(2, rows);
    for (const bool details : {true, false}) {
        for (const int threads : {1, 4}) {
            // A first run that is not stopped counts the looks, so the stops can be placed along
            // the whole way.
            CountedStop counting;
            {
                TreeBuilder b = original;
                b.finishThreads = threads;
                ASSERT_TRUE(finishUnlessStopped(b, details, counting.asked()));
            }
            const std::size_t looks = counting.looks.load();
            // The last case stops at the final look of the counted run, so it relies on this run
            // looking at least as often.
            for (const std::size_t stopAt : {std::size_t{1}, std::size_t{2}, looks / 3, looks * 2 / 3, looks}) {
                TreeBuilder b = original;
                b.finishThreads = threads;
                // Fills the prepared columns as well, to check that a stop empties them along with
                // the rows.
                b.prepareFinish();
                CountedStop stop;
                stop.stopAt = stopAt;
                const auto tree = finishUnlessStopped(b, details, stop.asked());
                SCOPED_TRACE(testing::Message() << "details " << details << ", threads " << threads << ", stop at look "
                                                << stopAt << " of " << looks);
                // The message is put together only on failure, when there is a tree to ask for its
                // rows.
                EXPECT_FALSE(tree) << "a tree of " << tree->nodeCount() << " rows";
                EXPECT_EQ(b.count(), 0);
                EXPECT_TRUE(b.names.empty());
                EXPECT_TRUE(b.issues.empty());
                EXPECT_TRUE(b.preparedChildStart.empty());
            }
        }
    }
}

TEST(TreeBuilder, ReservedRowsChangeNeitherTheTreeNorTheRoomItKeeps) {
    // As a scan appends: folders of forty rows, the room made ahead of each.
    constexpr std::size_t rows = 200000;
    const auto build = [&](std::size_t reserved) {
        TreeBuilder b("scan", NodeKind::directory, 1, static_cast<std::int64_t>(reserved));
        b.names.reserve(reserved, reserved * 24);
        std::int32_t folder = 0;
        // The count starts at 1 for the root and grows by 40, so the loop ends at 200001 rows, one
        // more than the constant.
        while (static_cast<std::size_t>(b.count()) < rows) {
            // Room for 40 rows and 12 bytes for each name; the longest, such as "entry 39", takes
            // 8.
            b.reserveAhead(40, 40 * 12);
            for (int i = 0; i < 40; ++i) {
                const std::string name = "entry " + std::to_string(i);
                if (i == 0) {
                    addFolder(b, NodeID{folder}, name);
                } else {
                    addFile(b, NodeID{folder}, name, i * 100);
                }
            }
            // The first of the 40 rows just added is the folder, and the next forty go into it.
            // The tree becomes a chain some 5000 folders deep.
            folder = b.count() - 40;
        }
        return b;
    };
    TreeBuilder plain = build(0);
    const auto expected = finish(plain);
    // Half the rows makes the columns outgrow their reservation; ten times the rows leaves far too
    // much room.
    for (const std::size_t reserved : {rows / 2, rows, rows + 1000, rows * 10}) {
        TreeBuilder b = build(reserved);
        const auto tree = finish(b);
        SCOPED_TRACE(testing::Message() << "reserved " << reserved);
        expectSameTrees(*expected, *tree);
        // Room far beyond the rows is given back; room about right stays, uncopied.
        for (const std::size_t capacity : {tree->parents().capacity(), tree->fileIDs().capacity()}) {
            // Ten times the rows is room for 2000000, which must shrink to 800000 or less.
            // Reservations of about the right size must keep at least their capacity, and for the
            // half one no capacity is checked.
            if (reserved > 4 * rows) {
                EXPECT_LE(capacity, 4 * rows);
            } else if (reserved >= rows) {
                EXPECT_GE(capacity, reserved);
            }
        }
        if (reserved > 4 * rows) {
            // The names are measured in bytes: their characters and 8 bytes per row, with the same
            // factor of 4 as the columns.
            EXPECT_LE(tree->names().memoryBytes(), 4 * (tree->names().characterBytes() + rows * 8));
        }
    }
}

TEST(TreeBuilder, ChildOrderFollowsComposedNamesAcrossTheEighthByte) {
    // Names that share their first eight bytes, differ right after them, or hold a character that
    // composes with the eighth byte: the order by composed code points, whatever the bytes say, and by
    // the bytes only between names that differ in normalisation alone.
    const std::vector<std::string_view> names = {"abcdefgh",
                                                 "abcdefghi",
                                                 "abcdefgha",
                                                 "abcdefgh\xC3\xA9",
                                                 "abcdefg\xC3\xA9",
                                                 "abcdefge\xCC\x81",
                                                 "abcdefgf",
                                                 "abcdefgz",
                                                 "abcdefg",
                                                 "abc",
                                                 "ab\xC3\xA9",
                                                 "abe\xCC\x81",
                                                 "abf",
                                                 "\xE2\x84\xAA",
                                                 "K",
                                                 "L",
                                                 "abcdefgh",
                                                 "abcdefgh\x7F",
                                                 "abcdefghij",
                                                 "ab"};
    // A folder of ASCII names only, each twice, sorts on the heads alone wherever they differ.
    std::vector<std::string_view> asciiNames;
    // Each name twice, so equal names with equal sizes are left for the row number to settle.
    for (int copy = 0; copy < 2; ++copy) {
        for (const std::string_view name : names) {
            // The cast matters where char is signed: there a byte such as C3 is negative and would
            // pass as below 80.
            if (std::all_of(name.begin(), name.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; }))
                asciiNames.push_back(name);
        }
    }
    using Folder = std::pair<const std::vector<std::string_view>*, std::size_t>;
    // Each list is tried with its first ten names and in full, 20 names or 28 ASCII ones, so that
    // small and larger groups are both sorted.
    for (const auto& [folder, count] : {Folder{&names, 10}, Folder{&names, names.size()}, Folder{&asciiNames, 10},
                                        Folder{&asciiNames, asciiNames.size()}}) {
        for (const bool mixedSizes : {false, true}) {
            TreeBuilder b("scan", NodeKind::directory, std::nullopt);
            std::vector<std::int32_t> rows;
            for (std::size_t k = 0; k < count; ++k) {
                // With mixed sizes every third file, starting with the first, has 4096 bytes and
                // must come before all the empty ones, whatever its name.
                rows.push_back(
                    addFile(b, NodeID::root, (*folder)[k], mixedSizes && k % 3 == 0 ? 4096 : 0).rawValue);
            }
            const auto tree = finish(b);
            // The expected order is worked out separately from the builder's own sort. The rows
            // start in ascending order and the sort is stable, so rows equal in size and name stay
            // in row order.
            std::stable_sort(rows.begin(), rows.end(), [&](std::int32_t a, std::int32_t c) {
                const std::int64_t sizeA = tree->allocated(NodeID{a});
                const std::int64_t sizeC = tree->allocated(NodeID{c});
                if (sizeA != sizeC) return sizeA > sizeC;
                const std::string_view nameA = tree->name(NodeID{a});
                const std::string_view nameC = tree->name(NodeID{c});
                // Equal here means the same composed form, for example the Kelvin sign and "K";
                // the bytes then decide, which puts "K" first.
                if (const int order = compareComposed(nameA, nameC); order != 0) return order < 0;
                return nameA < nameC;
            });
            EXPECT_EQ(childRows(*tree, NodeID::root), rows)
                << count << (folder == &names ? " names" : " ASCII names") << ", mixed sizes " << mixedSizes;
        }
    }
}

using TreeBuilderDeathTest = ::testing::Test;

// GoogleTest runs suites whose names end in DeathTest before the others. Each statement runs in a
// child process, and its error output must match the text given.
TEST(TreeBuilderDeathTest, RowsOutsideTheBuilderStopWithTheFunctionName) {
    EXPECT_DEATH(
        {
            TreeBuilder b("scan", NodeKind::directory, std::nullopt);
            b.append(NodeID{5}, "x", NodeKind::file, 1, 1, std::nullopt, {}, {}, false);
        },
        "TreeBuilder::append: row 5");
    // A negative row must be refused as well as one past the end.
    EXPECT_DEATH(
        {
            TreeBuilder b("scan", NodeKind::directory, std::nullopt);
            b.markContentsUnread(NodeID{-1});
        },
        "TreeBuilder::markContentsUnread");
    // Adding to one column alone makes their lengths differ, which finish has to notice before it
    // reads them side by side.
    EXPECT_DEATH(
        {
            TreeBuilder b("scan", NodeKind::directory, std::nullopt);
            b.parents.push_back(0);
            b.finish(FileURL::directory("/x"), ScanCoverage::defaultCoverage(), true);
        },
        "TreeBuilder::finish: the columns");
}

TEST(TreeBuilderDeathTest, ARowBeforeItsParentStopsTheFinishingOnAnyNumberOfThreads) {
    for (const int threads : {1, 4}) {
        // Appending cannot make such a row, since the parent must exist by then, so the column is
        // changed by hand: row 50000 gets the later row 60000 as its parent. With four threads the
        // check must also work when the rows are shared out.
        EXPECT_DEATH(
            {
                TreeBuilder b = mixedBuilder(3, 70000);
                b.finishThreads = threads;
                b.parents[50000] = 60000;
                finish(b);
            },
            "TreeBuilder::finish: a row's parent must be a smaller row")
            << threads;
    }
}

TEST(TreeBuilder, ABirthTimeAtOrBeforeTheUnixEpochIsUnknown) {
    // File systems that keep no birth time report 0: such files count as undated, and a folder's oldest
    // item is the oldest of the dated ones. A snapshot that kept only the day has the day's start, which
    // lies before the epoch west of Greenwich and up to 14 hours before it east of it.
    const Date epoch = Date::fromUnixSeconds(0);
    const Date real = Date::fromUnixSeconds(1'600'000'000);
    const struct {
        std::optional<Date> unknown;
        const char* what;
    } cases[] = {{epoch, "0"}, {Date::fromUnixSeconds(-3600), "the day of 0, east"},
                 {Date::fromUnixSeconds(-14 * 3600), "far east"}, {Date::fromUnixSeconds(-1e9), "long before"}};
    // Each unknown date goes in by every route: at append for a folder and a file, through
    // setOldestDate, and through setDetails.
    for (const auto& c : cases) {
        TreeBuilder b("scan", NodeKind::directory, std::nullopt);
        const NodeID mixed = addFolder(b, NodeID::root, "mixed", c.unknown);
        const NodeID zero = addFile(b, mixed, "zero", 1, c.unknown);
        const NodeID dated = addFile(b, mixed, "dated", 1, real);
        // The folder's own date is known, but its one file is undated, so its oldest date must be
        // unknown and not the folder's.
        const NodeID onlyZero = addFolder(b, NodeID::root, "onlyZero", real);
        addFile(b, onlyZero, "zero", 1, c.unknown);
        const NodeID recorded = addFolder(b, NodeID::root, "recorded");
        b.setOldestDate(c.unknown, recorded);
        const NodeID patched = addFile(b, NodeID::root, "patched", 1, real);
        // Replaces a known date with an unknown one: the row must end up undated instead of
        // keeping the old value.
        b.setDetails(patched, std::nullopt, c.unknown, false);
        const auto tree = finish(b);
        EXPECT_EQ(tree->created(zero), std::nullopt) << c.what;
        EXPECT_EQ(tree->created(mixed), std::nullopt) << c.what;
        EXPECT_EQ(tree->created(patched), std::nullopt) << c.what;
        EXPECT_EQ(tree->oldest(mixed), real) << c.what;
        EXPECT_EQ(tree->oldest(dated), real) << c.what;
        EXPECT_EQ(tree->oldest(onlyZero), std::nullopt) << c.what;
        EXPECT_EQ(tree->oldest(recorded), std::nullopt) << c.what;
        // Of everything in this tree only the file named "dated" gives a usable oldest date, and
        // it rises through mixed to the root.
        EXPECT_EQ(tree->oldest(NodeID::root), real) << c.what;
    }
    // The first second after the epoch is a date like any other.
    TreeBuilder b("scan", NodeKind::directory, std::nullopt);
    const NodeID early = addFile(b, NodeID::root, "early", 1, Date::fromUnixSeconds(1));
    EXPECT_EQ(finish(b)->created(early), Date::fromUnixSeconds(1));
}

TEST(TreeBuilder, ColumnsFilledDirectlyWithAZeroBirthStillGiveTheOldestKnownItem) {
    // The scanner fills the columns itself; a zero it did not catch must not win the minimum.
    TreeBuilder b("scan", NodeKind::directory, std::nullopt);
    const NodeID folder = addFolder(b, NodeID::root, "folder");
    const NodeID zero = addFile(b, folder, "zero", 1);
    addFile(b, folder, "dated", 1, Date::fromUnixSeconds(1'600'000'000));
    // Writing to the column goes past the checks in append and setDetails, so finishing is the
    // last place that can keep this value out of the folder's oldest date.
    b.created[static_cast<std::size_t>(zero.rawValue)] = lastUnknownBirthSeconds;
    const auto tree = finish(b);
    EXPECT_EQ(tree->oldest(folder), Date::fromUnixSeconds(1'600'000'000));
    EXPECT_EQ(tree->oldest(NodeID::root), Date::fromUnixSeconds(1'600'000'000));
}
