/*
 * Checks the stored breakdown of what remains of each entry of a scan once its kept children are
 * taken out: parts of a mode, a key and bytes, held per entry. The first tests append parts by
 * hand and read them back, merged per bucket or regrouped by date. The later ones write rows, turn
 * them into a tree with makeTree and let NoonScan::build compute the rests at a fixed time, so day
 * keys are predictable. The last two use generated trees and compare the content parts with those
 * of a content map, or the whole result with a second build.
 */
#include <gtest/gtest.h>

#include "tests/SablemereCore/Maps/HandMadeTree.hpp"
#include "SablemereCore/Maps/ContentMap.hpp"
#include "SablemereCore/Maps/ContentShare.hpp"
#include "SablemereCore/Maps/DateGroup.hpp"
#include "SablemereCore/Maps/RestBuckets.hpp"
#include "SablemereCore/Platform/Calendar.hpp"

using namespace sablemere;
using namespace sablemere::handmade;

namespace sablemere {
// GoogleTest finds this printer by argument-dependent lookup, so it has to stand in the namespace
// of RestPart and not in the anonymous one below. The cast to int makes the mode print as a
// number.
void PrintTo(const RestPart& part, std::ostream* os) {
    *os << "(" << int(rawValue(part.mode)) << ", " << part.key << ", " << part.bytes << ")";
}
}  // namespace sablemere

namespace {

// Decimal megabyte, the unit to which built rests are rounded.
constexpr std::int64_t MB = 1'000'000;

// Spans have no equality operator, so they are copied into vectors for EXPECT_EQ. The copy also
// outlives a temporary RestShares, from which many callers take the span.
std::vector<BucketShare> listOf(std::span<const BucketShare> shares) { return {shares.begin(), shares.end()}; }

std::vector<RestPart> partsOf(const RestBuckets& rests, std::int64_t entry) {
    const auto parts = rests.parts(entry);
    return {parts.begin(), parts.end()};
}

/// A scan made at noon on 15 June 2024, in UTC.
struct NoonScan {
    // The fields are initialized in the order of declaration and each later one reads earlier
    // ones: now needs calendar, cuts needs both, beforeFirstCut needs cuts. Moving a field up
    // would read a member that is not set yet.
    Calendar calendar = Calendar::utc();
    Date now = calendar.date({2024, 6, 15, 12, 0, 0});
    DateGroupBoundaries::RestCuts cuts = DateGroupBoundaries::restCuts(now, calendar);
    std::int32_t today = calendar.dayNumber(now);
    // The key for dates older than the first cut. That cut is 15 June 2023, so this is the number
    // of 14 June 2023.
    std::int32_t beforeFirstCut = cuts.days.front() - 1;

    std::int32_t seconds(int year, int month, int day, int hour = 0) const {
        return referenceSeconds(calendar.date({year, month, day, hour, 0, 0}));
    }

    // entries and kept run in parallel: kept[i] lists the nodes whose bytes are taken out of
    // entries[i]. The content map is made from the same tree and lives only during the call.
    RestBuckets build(const ScanTree& tree, std::vector<NodeID> entries, std::vector<std::vector<NodeID>> kept) const {
        const ContentMap content(tree);
        return RestBuckets(tree, content, entries, kept, now, calendar);
    }
};

}  // namespace

TEST(RestBuckets, StartsEmptyAndAppendsOnlyPositiveParts) {
    RestBuckets rests;
    EXPECT_EQ(rests.entryCount(), 0);
    // An index at or past the end, or below zero, reads as an empty entry instead of failing.
    EXPECT_TRUE(rests.parts(0).empty());
    EXPECT_TRUE(rests.parts(-1).empty());

    // Appending nothing still adds an entry, so entry numbers stay in step with the nodes they
    // stand for.
    rests.append(std::span<const RestPart>{});
    EXPECT_EQ(rests.entryCount(), 1);
    EXPECT_TRUE(rests.parts(0).empty());

    const std::vector<RestPart> parts{{RestMode::content, 0, 5}, {RestMode::content, 1, 0},
                                      {RestMode::hidden, 1, -3}, {RestMode::modified, 7, 1}};
    rests.append(parts);
    EXPECT_EQ(rests.entryCount(), 2);
    EXPECT_EQ(partsOf(rests, 1), (std::vector<RestPart>{{RestMode::content, 0, 5}, {RestMode::modified, 7, 1}}));
    // Entry i covers the values from starts[i] up to but not including starts[i + 1], so there is
    // one more start than entries. Here entry 0 is the empty range 0 to 0 and entry 1 is 0 to 2,
    // as the zero and negative parts were dropped.
    EXPECT_EQ(rests.starts, (std::vector<std::int32_t>{0, 0, 2}));
    EXPECT_TRUE(rests.parts(2).empty());
}

TEST(RestBuckets, MalformedBoundariesReadAsEmpty) {
    RestBuckets rests;
    // The bounds promise five values where only one is stored; the entry must read as empty, not
    // run past the end of the values.
    rests.starts = {0, 5};
    rests.values = {{RestMode::content, 0, 5}};
    EXPECT_TRUE(rests.parts(0).empty());
}

TEST(RestBuckets, RestModesHaveFourRawValues) {
    for (const RestMode mode : kAllRestModes) EXPECT_EQ(restMode(rawValue(mode)), mode);
    EXPECT_FALSE(restMode(4));
    EXPECT_FALSE(restMode(-1));
}

TEST(RestBuckets, SharesAddUpPartsPerBucketInBucketOrder) {
    RestBuckets rests;
    // Key 5 is appended before key 2 so that the ascending order of the result cannot come from
    // the order of appending.
    rests.append(std::vector<RestPart>{{RestMode::content, 5, 10}, {RestMode::content, 2, 20}, {RestMode::hidden, 1, 7}});
    rests.append(std::vector<RestPart>{{RestMode::hidden, 0, 3}});
    rests.append(std::vector<RestPart>{{RestMode::content, 1, INT64_MAX}, {RestMode::content, 3, 9}});

    const RestShares content = rests.shares(RestMode::content);
    EXPECT_EQ(content.size(), 2u);  // entry 1 has no content parts
    EXPECT_EQ(listOf(content.of(0)), (std::vector<BucketShare>{{2, 20}, {5, 10}}));

    // The function maps each key to a bucket before the bytes are summed. Sending all keys to 4
    // joins 20 and 10 into 30, and the sum of INT64_MAX and 9 saturates.
    const RestShares merged = rests.shares(RestMode::content, [](std::int32_t) { return std::int64_t{4}; });
    EXPECT_EQ(listOf(merged.of(0)), (std::vector<BucketShare>{{4, 30}}));
    EXPECT_EQ(listOf(merged.of(2)), (std::vector<BucketShare>{{4, INT64_MAX}}));  // held at the largest value

    const RestShares hidden = rests.shares(RestMode::hidden);
    EXPECT_EQ(listOf(hidden.of(0)), (std::vector<BucketShare>{{1, 7}}));
    EXPECT_EQ(listOf(hidden.of(1)), (std::vector<BucketShare>{{0, 3}}));
    // Entry 2 has content parts only, so it does not appear among the hidden shares.
    EXPECT_FALSE(hidden.contains(2));
}

TEST(RestBuckets, DateGroupSharesRegroupDayKeys) {
    RestBuckets rests;
    // The sizes are distinct powers of two, so each sum shows exactly which parts went into it.
    rests.append(std::vector<RestPart>{{RestMode::modified, -2147483648, 1}, {RestMode::modified, -300, 2},
                                       {RestMode::modified, 0, 4},           {RestMode::modified, 80, 8},
                                       {RestMode::modified, 95, 16},         {RestMode::modified, 100, 32},
                                       {RestMode::modified, 150, 64},        {RestMode::created, 100, 128}});
    // The start of today comes first, then 7, 30 and 365 days earlier. A key belongs to the first
    // boundary that is not after it: 100 and 150 give 32 + 64 = 96 in group 0, 95 gives group 1,
    // and -300 lies before them all and gives group 4. The smallest 32-bit value marks a missing
    // date and goes to bucket 5.
    const std::vector<std::int32_t> days{100, 93, 70, -265};
    EXPECT_EQ(listOf(rests.dateGroupShares(RestMode::modified, days).of(0)),
              (std::vector<BucketShare>{{0, 96}, {1, 16}, {2, 8}, {3, 4}, {4, 2}, {5, 1}}));
    EXPECT_EQ(listOf(rests.dateGroupShares(RestMode::created, days).of(0)), (std::vector<BucketShare>{{0, 128}}));
    // Without boundaries no date can match one, so all dated parts land in group 4: 2 + 4 + 8 + 16
    // + 32 + 64 = 126. The missing date keeps its own bucket.
    EXPECT_EQ(listOf(rests.dateGroupShares(RestMode::modified, {}).of(0)), (std::vector<BucketShare>{{4, 126}, {5, 1}}));
}

TEST(RestBuckets, DateKeysAreTheDistinctDayKeysAscending) {
    const std::vector<RestPart> values{{RestMode::modified, 30, 1}, {RestMode::content, 3, 1}, {RestMode::created, 10, 1},
                                       {RestMode::modified, 10, 1}, {RestMode::hidden, 1, 1},
                                       {RestMode::created, -2147483648, 1}};
    // Day 10 occurs as a modified and as a created key but is listed once. Content and hidden keys
    // are not days and are left out, while the missing-date key stays and sorts first.
    EXPECT_EQ(RestBuckets::dateKeys(values), (std::vector<std::int32_t>{-2147483648, 10, 30}));
    EXPECT_TRUE(RestBuckets::dateKeys({}).empty());
}

TEST(RestBuckets, ContentSharesRoundTrip) {
    RestBuckets rests;
    const std::vector<ContentShare> shares{{ContentCategory::video, 3 * MB}, {ContentCategory::other, 1}};
    // This adds a whole entry, like append, so the hidden part after it becomes entry 1. The
    // categories are stored by raw value, video as 0 and other as 12.
    rests.appendContentShares(shares);
    rests.append(std::vector<RestPart>{{RestMode::hidden, 1, 5}});
    EXPECT_EQ(rests.contentShares(0), shares);
    EXPECT_TRUE(rests.contentShares(1).empty());
    EXPECT_EQ(partsOf(rests, 0), (std::vector<RestPart>{{RestMode::content, 0, 3 * MB}, {RestMode::content, 12, 1}}));
}

TEST(RestBuckets, BuildsTheRestOfEachEntryByContentDateAndHiddenState) {
    const NoonScan scan;
    std::vector<Row> rows{folder(-1, "root"), folder(0, "kept"), folder(0, "small"), file(0, "a.mp4", 3 * MB),
                          file(2, "b.txt", 2 * MB), file(1, "c", 5 * MB)};
    rows[3].modified = scan.seconds(2024, 6, 15, 10);
    rows[3].created = scan.seconds(2020, 1, 1);
    rows[4].modified = scan.seconds(2020, 1, 1);
    rows[4].hidden = 2;
    rows[5].modified = scan.seconds(2024, 6, 15, 11);
    const auto tree = makeTree(rows);

    // The root keeps row 1, so its rest is a.mp4 and, through the folder that is not kept, b.txt.
    // Row 5 counts only for the second entry.
    const RestBuckets rests = scan.build(*tree, {NodeID{0}, NodeID{1}}, {{NodeID{1}}, {}});
    ASSERT_EQ(rests.entryCount(), 2);
    // Parts come by mode, then by slot. The missing date takes the last slot, so kNoLocalDay
    // follows the day keys although it is the smallest number. Hidden key 0 is the visible share
    // and key 1 the hidden one.
    EXPECT_EQ(partsOf(rests, 0), (std::vector<RestPart>{{RestMode::content, 0, 3 * MB},
                                                        {RestMode::content, 3, 2 * MB},
                                                        {RestMode::modified, scan.beforeFirstCut, 2 * MB},
                                                        {RestMode::modified, scan.today, 3 * MB},
                                                        {RestMode::created, scan.beforeFirstCut, 3 * MB},
                                                        {RestMode::created, kNoLocalDay, 2 * MB},
                                                        {RestMode::hidden, 0, 3 * MB},
                                                        {RestMode::hidden, 1, 2 * MB}}));
    // The kept folder's rest is all visible, as the folder itself is: no hidden part.
    EXPECT_EQ(partsOf(rests, 1), (std::vector<RestPart>{{RestMode::content, 12, 5 * MB},
                                                        {RestMode::modified, scan.today, 5 * MB},
                                                        {RestMode::created, kNoLocalDay, 5 * MB}}));

    // With the root alone, its one entry holds everything.
    const RestBuckets whole = scan.build(*tree, {NodeID{0}}, {{}});
    ASSERT_EQ(whole.entryCount(), 1);
    EXPECT_EQ(whole.contentShares(0), (std::vector<ContentShare>{{ContentCategory::video, 3 * MB},
                                                                 {ContentCategory::documents, 2 * MB},
                                                                 {ContentCategory::other, 5 * MB}}));
    // Nothing is kept here, so the 3 MB and 5 MB files, both modified on the day of the scan, join
    // into 8 MB.
    EXPECT_EQ(listOf(whole.shares(RestMode::modified).of(0)),
              (std::vector<BucketShare>{{scan.beforeFirstCut, 2 * MB}, {scan.today, 8 * MB}}));

    // A file as an entry: its whole size is its rest.
    const RestBuckets single = scan.build(*tree, {NodeID{3}}, {{}});
    EXPECT_EQ(partsOf(single, 0), (std::vector<RestPart>{{RestMode::content, 0, 3 * MB},
                                                         {RestMode::modified, scan.today, 3 * MB},
                                                         {RestMode::created, scan.beforeFirstCut, 3 * MB}}));
}

TEST(RestBuckets, KeysEachCutSpanByTheDayThatOpensIt) {
    const NoonScan scan;
    std::vector<Row> rows{folder(-1, "root")};
    // These are the dates of the eight cuts, written out so that the test does not take its input
    // from restCuts. The last one is tomorrow, later than the time of the scan.
    const std::int32_t spanStarts[] = {scan.seconds(2023, 6, 15), scan.seconds(2023, 6, 16), scan.seconds(2024, 5, 16),
                                       scan.seconds(2024, 5, 17), scan.seconds(2024, 6, 8),  scan.seconds(2024, 6, 9),
                                       scan.seconds(2024, 6, 15), scan.seconds(2024, 6, 16)};
    for (int i = 0; i < 8; ++i) {
        auto row = file(0, "f" + std::to_string(i), (i + 1) * MB);
        // An hour past the cut lies inside the span it opens. The sizes of 1 to 8 MB differ, so a
        // file in the wrong span would show.
        row.modified = spanStarts[i] + 3600;
        rows.push_back(row);
    }
    const auto tree = makeTree(rows);
    const RestBuckets rests = scan.build(*tree, {NodeID{0}}, {{}});
    std::vector<BucketShare> expected;
    for (int i = 0; i < 8; ++i) expected.push_back({scan.cuts.days[static_cast<std::size_t>(i)], (i + 1) * MB});
    EXPECT_EQ(listOf(rests.shares(RestMode::modified).of(0)), expected);
    EXPECT_EQ(scan.cuts.days[6], scan.today);
}

TEST(RestBuckets, RoundsToWholeMegabytesHalvesUp) {
    const NoonScan scan;
    const auto tree = makeTree({folder(-1, "root"), file(0, "x.mp4", 499'999), file(0, "y.txt", 500'000),
                                file(0, "z.txt", 2'499'999)});
    const RestBuckets rests = scan.build(*tree, {NodeID{0}}, {{}});
    // The two text files make 2'999'999 bytes and round to 3 MB. The video's 499'999 bytes round
    // to zero and leave no part. By date all three files share one bucket of 3'499'998 bytes,
    // which rounds down to 3 MB.
    EXPECT_EQ(partsOf(rests, 0), (std::vector<RestPart>{{RestMode::content, 3, 3 * MB},
                                                        {RestMode::modified, kNoLocalDay, 3 * MB},
                                                        {RestMode::created, kNoLocalDay, 3 * MB}}));
    const auto tiny = makeTree({folder(-1, "root"), file(0, "x.mp4", 499'999), folder(0, "y")});
    const RestBuckets tinyRests = scan.build(*tiny, {NodeID{0}, NodeID{2}}, {{NodeID{2}}, {}});
    EXPECT_EQ(tinyRests.entryCount(), 2);  // one entry per node even when nothing is left
    EXPECT_TRUE(tinyRests.parts(0).empty());
    EXPECT_TRUE(tinyRests.parts(1).empty());
}

TEST(RestBuckets, AHiddenRestIsOnlyNotedUnderAVisibleFolder) {
    const NoonScan scan;
    auto hiddenFolder = folder(0, ".secret");
    hiddenFolder.hidden = 3;
    auto hiddenFile = file(1, "data", 4 * MB);
    hiddenFile.hidden = 2;
    const auto tree = makeTree({folder(-1, "root"), hiddenFolder, hiddenFile});

    const RestBuckets inside = scan.build(*tree, {NodeID{0}, NodeID{1}}, {{NodeID{1}}, {}});
    // The root has nothing left once the folder is kept, and the folder's rest is hidden just as
    // the folder itself is, so neither entry records a hidden part.
    EXPECT_TRUE(inside.shares(RestMode::hidden).empty());
    const RestBuckets under = scan.build(*tree, {NodeID{0}}, {{}});
    // With the root as the only entry the same file is a hidden rest under a visible folder and is
    // noted under key 1.
    EXPECT_EQ(listOf(under.shares(RestMode::hidden).of(0)), (std::vector<BucketShare>{{1, 4 * MB}}));
}

TEST(RestBuckets, ATreeWithoutDetailsHasNoDates) {
    const NoonScan scan;
    // The date and hidden columns stay empty in such a tree. All bytes must then go to the
    // missing-date key, and no hidden part appears.
    const auto tree = makeTree({folder(-1, "root"), file(0, "a", 2 * MB)}, /*withDetails=*/false);
    const RestBuckets rests = scan.build(*tree, {NodeID{0}}, {{}});
    EXPECT_EQ(partsOf(rests, 0), (std::vector<RestPart>{{RestMode::content, 12, 2 * MB},
                                                        {RestMode::modified, kNoLocalDay, 2 * MB},
                                                        {RestMode::created, kNoLocalDay, 2 * MB}}));
}

TEST(RestBuckets, ARebuiltTreeSpreadsAFoldersOwnBytesOverItsStoredRests) {
    const NoonScan scan;
    auto stored = std::make_shared<RestBuckets>();
    // The first stored entry belongs to the root and splits its own 4 MB by date and by hidden
    // state. It has no created parts, so those 4 MB count as having no creation date.
    stored->append(std::vector<RestPart>{{RestMode::modified, scan.beforeFirstCut, 3 * MB},
                                         {RestMode::modified, scan.today, 1 * MB},
                                         {RestMode::hidden, 1, 4 * MB}});
    // The empty entry keeps the place of the subfolder, which has own bytes but no stored rests.
    stored->append(std::span<const RestPart>{});
    const auto tree = makeTree({folder(-1, "root", 4 * MB), folder(0, "empty", 2 * MB)}, true, stored);

    const RestBuckets rests = scan.build(*tree, {NodeID{0}}, {{}});
    // The root's own 4 MB follow its stored rests; the subfolder has none, so its own slots take its 2 MB.
    EXPECT_EQ(partsOf(rests, 0), (std::vector<RestPart>{{RestMode::content, 12, 6 * MB},
                                                        {RestMode::modified, scan.beforeFirstCut, 3 * MB},
                                                        {RestMode::modified, scan.today, 1 * MB},
                                                        {RestMode::modified, kNoLocalDay, 2 * MB},
                                                        {RestMode::created, kNoLocalDay, 6 * MB},
                                                        {RestMode::hidden, 0, 2 * MB},
                                                        {RestMode::hidden, 1, 4 * MB}}));
}

TEST(RestBuckets, SizesHeldAtTheLargestValueStayThere) {
    const NoonScan scan;
    auto stored = std::make_shared<RestBuckets>();
    stored->append(std::vector<RestPart>{{RestMode::modified, scan.beforeFirstCut, INT64_MAX},
                                         {RestMode::modified, scan.today, INT64_MAX}});
    // The two stored parts together claim twice what the folder holds, and the folder already
    // holds the largest value.
    const auto tree = makeTree({folder(-1, "root", INT64_MAX)}, true, stored);
    const RestBuckets rests = scan.build(*tree, {NodeID{0}}, {{}});
    const auto modified = listOf(rests.shares(RestMode::modified).of(0));
    ASSERT_FALSE(modified.empty());
    // The first stored part takes all the bytes. Rounding must not change them: INT64_MAX ends in
    // 775'807, so rounding up to the next megabyte would go past the largest value.
    EXPECT_EQ(modified.front(), (BucketShare{scan.beforeFirstCut, INT64_MAX}));
    std::int64_t total = 0;
    for (const auto& share : modified) total = saturatingAdd(total, share.bytes);
    EXPECT_EQ(total, INT64_MAX);
}

namespace {

/// Folders nested at random with files of many sizes, types and dates; the same rows for one seed.
std::vector<Row> generatedRows(std::uint64_t seed, int folderCount, const NoonScan& scan) {
    const char* const names[] = {"a.mp4", "b.jpg", "c.pdf", "d.swift", "e.zip", "f", "g.log", "h.cache"};
    // A linear congruential generator that relies on unsigned wrap-around. Only the upper 31 bits
    // are used, as the low bits of such a generator repeat after short periods. Each call changes
    // the seed, so adding, removing or moving a call changes all rows after it.
    const auto next = [&seed] {
        seed = seed * 6364136223846793005ULL + 1442695040888963407ULL;
        return seed >> 33;
    };
    // The dates reach almost 900 days back from 11:00 on the day of the scan, well past the cut a
    // year ago. The offset stays below 77'760'000 seconds and fits into 32 bits.
    const auto someDay = [&] { return scan.seconds(2024, 6, 15, 11) - static_cast<std::int32_t>(next() % (86'400 * 900)); };
    std::vector<Row> rows{folder(-1, "root", 300'000)};
    std::vector<std::int32_t> folders{0};
    for (int i = 0; i < folderCount; ++i) {
        // The parent is picked among folders already written, which keeps parents before children
        // as makeTree requires.
        const std::int32_t parent = folders[next() % folders.size()];
        Row f = folder(parent, "folder " + std::to_string(i), static_cast<std::int64_t>(next() % 3) * 700'000);
        f.created = next() % 5 == 0 ? kNoDate : someDay();
        f.hidden = next() % 9 == 0 ? 2 : 0;
        const auto row = static_cast<std::int32_t>(rows.size());
        rows.push_back(f);
        folders.push_back(row);
        for (std::uint64_t k = 0, files = next() % 5; k < files; ++k) {
            Row r = file(row, names[next() % 8], static_cast<std::int64_t>(next() % 24'000'000));
            r.modified = someDay();
            r.created = next() % 4 == 0 ? kNoDate : someDay();
            // Every file in a hidden folder is hidden. The test stops early there and draws no
            // number, so a folder's hidden state also shifts the sequence that follows.
            r.hidden = f.hidden != 0 || next() % 7 == 0 ? 2 : 0;
            rows.push_back(r);
        }
    }
    return rows;
}

/// The entries a snapshot keeps: the root and, in preorder, every folder of at least `threshold` bytes
/// under a kept folder, each with its kept children.
std::pair<std::vector<NodeID>, std::vector<std::vector<NodeID>>> keptFolders(const ScanTree& tree, std::int64_t threshold) {
    std::vector<NodeID> entries;
    std::vector<std::vector<NodeID>> kept;
    std::vector<std::int32_t> stack{0};
    while (!stack.empty()) {
        const std::int32_t row = stack.back();
        stack.pop_back();
        entries.push_back(NodeID{row});
        std::vector<NodeID> children;
        for (const std::int32_t child : tree.childSlice(NodeID{row})) {
            // A folder below the threshold is not entered. Nothing is missed by that, since a
            // folder's total includes its children's and no folder inside it can be larger.
            if (isFolderLike(tree.kinds()[static_cast<std::size_t>(child)]) && tree.allocated()[static_cast<std::size_t>(child)] >= threshold) {
                children.push_back(NodeID{child});
            }
        }
        // The stack returns the last child first, so the children are pushed in reverse to be
        // visited in their tree order.
        for (auto it = children.rbegin(); it != children.rend(); ++it) stack.push_back(it->rawValue);
        // Pushed once per visited folder, like the entry above, so that kept[i] always belongs to
        // entries[i].
        kept.push_back(std::move(children));
    }
    return {entries, kept};
}

/// The content parts of each entry as the content map gives them: its totals less its kept nodes'.
std::vector<RestPart> contentPartsFromTheMap(const ScanTree& tree, const ContentMap& content, NodeID entry,
                                             std::span<const NodeID> kept) {
    std::vector<RestPart> parts;
    for (const BucketShare& share : content.map().shares(entry, kept, tree)) {
        // Rounds halves up by looking at the remainder: 2'500'000 bytes give 3 MB and 2'499'999
        // give 2 MB. The bucket's sum is rounded, not each file.
        const std::int64_t rounded = (share.bytes / MB + (share.bytes % MB >= MB / 2 ? 1 : 0)) * MB;
        if (rounded >= 1) parts.push_back({RestMode::content, static_cast<std::int32_t>(share.bucket), rounded});
    }
    return parts;
}

std::vector<RestPart> contentParts(const RestBuckets& rests, std::int64_t entry) {
    std::vector<RestPart> parts;
    for (const RestPart& part : rests.parts(entry)) {
        if (part.mode == RestMode::content) parts.push_back(part);
    }
    return parts;
}

}  // namespace

// An entry's content rest is gathered while its nodes are walked whenever the entries form a tree of their
// own; it must come out exactly as the content map's totals less those of the kept nodes.
TEST(RestBuckets, ContentRestsAgreeWithTheContentMap) {
    const NoonScan scan;
    const auto tree = makeTree(generatedRows(42, 400, scan));
    BucketMap::RestShares stored;  // as a rebuilt tree's folders carry them
    for (std::int32_t row = 0; row < tree->nodeCount(); row += 3) {
        if (isFolderLike(tree->kinds()[static_cast<std::size_t>(row)])) {
            // Rows are visited in ascending order. Adding the row number to the last share makes
            // the amounts differ from folder to folder and not be whole megabytes.
            stored.append(row, std::vector<BucketShare>{{0, 3 * MB}, {4, 1 * MB}, {12, 2 * MB + row}});
        }
    }
    const ContentMap plain(*tree);
    const ContentMap withRests(*tree, stored);
    const auto [entries, kept] = keptFolders(*tree, 10 * MB);
    // Guards against a threshold or generator change that would leave too few entries for the
    // comparison to mean anything.
    ASSERT_GT(entries.size(), 20u);

    // Rows 5 and 17 are entries but no entry keeps them, and row 1 is kept by the root yet comes
    // last. The content rests must still agree with the map.
    const std::vector<NodeID> scattered{NodeID{0}, NodeID{5}, NodeID{17}, NodeID{1}};  // no tree of entries
    const std::vector<std::vector<NodeID>> scatteredKept{{NodeID{1}}, {}, {}, {}};
    // The cases hold references and a span, so the maps and vectors above must outlive the loop
    // below.
    struct Case {
        const char* name;
        const ContentMap& content;
        std::span<const NodeID> entries;
        const std::vector<std::vector<NodeID>>& kept;
    };
    const Case cases[] = {
        {"kept folders", plain, entries, kept},
        {"kept folders with stored rests", withRests, entries, kept},
        {"scattered entries", plain, scattered, scatteredKept},
    };
    for (const Case& c : cases) {
        // The constructor is called directly because build would make its own content map and
        // ignore the one with stored rests.
        const RestBuckets rests(*tree, c.content, c.entries, c.kept, scan.now, scan.calendar);
        ASSERT_EQ(rests.entryCount(), static_cast<std::int64_t>(c.entries.size())) << c.name;
        std::size_t nonEmpty = 0;
        for (std::size_t j = 0; j < c.entries.size(); ++j) {
            const auto expected = contentPartsFromTheMap(*tree, c.content, c.entries[j], c.kept[j]);
            EXPECT_EQ(contentParts(rests, static_cast<std::int64_t>(j)), expected) << c.name << ", entry " << j;
            // Counts entries that do have content, so that the case cannot pass by comparing empty
            // lists alone.
            nonEmpty += !expected.empty();
        }
        EXPECT_GT(nonEmpty, 0u) << c.name;
    }
}

TEST(RestBuckets, AContentMapOfAnotherTreeOfTheSameCountIsNotRead) {
    const NoonScan scan;
    const auto tree = makeTree(generatedRows(42, 400, scan));
    // The same count of rows in another shape: an earlier scan of the same place, changed in between.
    auto earlierRows = generatedRows(7, 400, scan);
    // Rows refer only to earlier rows, so cutting off the end leaves no row without its parent. If
    // the list is too short instead, files under the root fill it up.
    earlierRows.resize(std::min(earlierRows.size(), static_cast<std::size_t>(tree->nodeCount())));
    while (earlierRows.size() < static_cast<std::size_t>(tree->nodeCount())) earlierRows.push_back(file(0, "x.mp4", 5 * MB));
    const auto earlier = makeTree(earlierRows);
    // The test rests on this: with equal counts, the number of nodes cannot tell the two trees
    // apart.
    ASSERT_EQ(earlier->nodeCount(), tree->nodeCount());
    const ContentMap earlierContent(*earlier);
    const auto [entries, kept] = keptFolders(*tree, 10 * MB);
    ASSERT_GT(entries.size(), 20u);

    const RestBuckets given(*tree, earlierContent, entries, kept, scan.now, scan.calendar);
    const RestBuckets own = scan.build(*tree, entries, kept);
    // The starts and values together cover all modes of all entries, so the result must be the
    // same as with a map made from the tree itself.
    EXPECT_EQ(given.starts, own.starts);
    EXPECT_EQ(given.values, own.values);
}
