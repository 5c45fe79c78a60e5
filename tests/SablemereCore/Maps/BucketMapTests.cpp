/*
 * Checks how a tree's bytes are divided among numbered buckets and how a folder gets the bucket
 * that stands for it. The static form holds one byte per row, stores totals for the root and for
 * large folders, and sums other folders from their subtrees on request. The dynamic form holds
 * wider numbers and keeps a list of shares for folders with several buckets. Bucket vectors are
 * indexed by `NodeID::rawValue` and need one entry per row. Queries for bytes get the tree passed
 * in, and their answers describe it properly only if the map was built from that tree.
 */
#include "SablemereCore/Maps/BucketMap.hpp"

#include <gtest/gtest.h>

#include <limits>
#include <random>

#include "tests/SablemereCore/Maps/FixtureTree.hpp"
#include "SablemereCore/Maps/BucketShare.hpp"
#include "SablemereCore/Maps/BucketTotals.hpp"
#include "SablemereCore/Scan/ParallelPass.hpp"
#include "SablemereCore/Scan/TreeBuilder.hpp"

namespace sablemere {
namespace {

using fixture::FixtureTree;
using std::nullopt;
constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max();
// Smallest size at which a folder's totals are stored. `MixedTree` stays far below it, so its
// folders other than the root are summed by a walk.
constexpr std::int64_t kThreshold = 10'000'000;

// `EXPECT_EQ` is a macro and cannot take a bare braced list, so this gives the list a type.
std::vector<std::int64_t> counts(std::initializer_list<std::int64_t> values) {
    return values;
}
// `std::span` has no equality operator, so stored totals are copied into a vector for comparison.
std::vector<std::int64_t> stored(std::span<const std::int64_t> values) {
    return {values.begin(), values.end()};
}

TEST(BucketShare, DominantBucketNeedsHalfOfTheTotal) {
    struct Case {
        std::vector<BucketShare> shares;
        std::optional<std::int64_t> bucket;
    };
    // At 40, 35 and 25 the largest share has less than half of 100, so no bucket wins. In the last
    // row the odd largest value is halved and rounded down: twice `kMax / 2` is one less than the
    // held total, so even that share falls short of half.
    for (const auto& [shares, bucket] : {
             Case{{{3, 50}, {5, 50}}, 3},
             Case{{{5, 50}, {3, 50}}, 3}, // any order
             Case{{{1, 40}, {2, 35}, {3, 25}}, nullopt},
             Case{{{1, 60}, {2, 40}}, 1},
             Case{{{2, 40}, {1, 60}}, 1},
             Case{{{1, 0}}, nullopt},
             Case{{{1, -5}, {2, -1}}, nullopt},
             Case{{}, nullopt},
             Case{{{7, 1}}, 7},
             Case{{{1, 10}, {2, -10}}, 1},
             // The total is held at the largest value, so only a share of at least half of it wins.
             Case{{{1, kMax}, {2, kMax}}, 1},
             Case{{{1, kMax / 2}, {2, kMax}, {3, 10}}, 2},
             Case{{{1, kMax / 2}, {2, kMax / 2}, {3, kMax / 2}}, nullopt},
         }) {
        EXPECT_EQ(BucketShare::dominantBucket(shares), bucket);
    }
}

TEST(BucketShare, SaturatingSum) {
    EXPECT_EQ(saturatingSum(counts({})), 0);
    EXPECT_EQ(saturatingSum(counts({kMax, 1})), kMax);
    EXPECT_EQ(saturatingSum(counts({kMax, 1, -5})), kMax); // held once reached
    EXPECT_EQ(saturatingSum(counts({3, 4, -2})), 5);
}

TEST(BucketTotals, DominantBucketTiesGoToTheLowerIndex) {
    // 60 of 120 is exactly half, which is enough; in the next check 50 of 110 is not.
    EXPECT_EQ((BucketTotals{{0, 60, 0, 60}}.dominantBucket()), 1);
    EXPECT_EQ((BucketTotals{{50, 30, 30}}.dominantBucket()), nullopt);
    EXPECT_EQ((BucketTotals{{0, 0, 2}}.dominantBucket()), 2);
    EXPECT_EQ((BucketTotals{{0, 0, 0}}.dominantBucket()), nullopt);
}

/// root ─ mixed ─ a (bucket 3, 60), b (bucket 1, 60)
///      ├ split ─ c (0, 50), d (1, 30), e (2, 30)
///      ├ empty
///      └ f (bucket 2, 5)
struct MixedTree {
    // Members are initialised in the order they are declared. `maker` has to come first and `tree`
    // after the last node, because `finish` makes the tree from what was added until then.
    FixtureTree maker;
    NodeID mixed = maker.folder(NodeID::root, "mixed");
    NodeID a = maker.file(mixed, "a", 60);
    NodeID b = maker.file(mixed, "b", 60);
    NodeID split = maker.folder(NodeID::root, "split");
    NodeID c = maker.file(split, "c", 50);
    NodeID d = maker.file(split, "d", 30);
    NodeID e = maker.file(split, "e", 30);
    NodeID empty = maker.folder(NodeID::root, "empty");
    NodeID f = maker.file(NodeID::root, "f", 5);
    std::shared_ptr<const ScanTree> tree = maker.finish();

    std::vector<std::uint8_t> categories() const {
        std::vector<std::uint8_t> result(static_cast<std::size_t>(tree->nodeCount()), 0);
        // Only files get a bucket here. Folder rows stay 0 and the map works out their bucket
        // itself, so this 0 must not show through in its answers for folders.
        for (const auto& [node, bucket] : {std::pair{a, 3}, {b, 1}, {c, 0}, {d, 1}, {e, 2}, {f, 2}}) {
            result[static_cast<std::size_t>(node.rawValue)] = static_cast<std::uint8_t>(bucket);
        }
        return result;
    }
    // Bytes held by a folder itself would go to bucket 4. No folder in this tree has such bytes,
    // so the last column of the expected totals stays 0.
    BucketMap staticMap(BucketMap::RestShares rests = {}) const {
        return BucketMap(*tree, 5, 4, categories(), std::vector<std::uint8_t>(categories().size(), 4),
                         std::move(rests), kThreshold);
    }
};

TEST(BucketMap, StaticFolderBucketIsTheDominantOne) {
    const MixedTree t;
    const BucketMap map = t.staticMap();
    EXPECT_FALSE(map.isDynamic());
    EXPECT_EQ(map.bucket(t.mixed), 1);       // 60 and 60: the lower bucket
    EXPECT_EQ(map.bucket(t.split), nullopt); // 50 is less than 60
    // A total of zero has no dominant bucket, although the row was given bucket 0.
    EXPECT_EQ(map.bucket(t.empty), nullopt);
    EXPECT_EQ(map.bucket(t.a), 3);
    EXPECT_EQ(map.bucket(NodeID::root), nullopt); // 0:50 1:90 2:35 3:60 → 90 of 235 is less than half
}

TEST(BucketMap, StaticTotalsAndShares) {
    const MixedTree t;
    const BucketMap map = t.staticMap();
    EXPECT_EQ(map.totals(t.mixed, *t.tree), (BucketTotals{{0, 60, 0, 60, 0}}));
    EXPECT_EQ(map.totals(NodeID::root, *t.tree), (BucketTotals{{50, 90, 35, 60, 0}}));
    // The largest share comes first, the lower bucket wins a tie, and buckets without bytes are
    // left out, such as 4 here.
    EXPECT_EQ(map.shares(NodeID::root, *t.tree),
              (std::vector<BucketShare>{{1, 90}, {3, 60}, {0, 50}, {2, 35}}));
    EXPECT_EQ(map.shares(t.mixed, *t.tree), (std::vector<BucketShare>{{1, 60}, {3, 60}}));
    EXPECT_EQ(map.bytes(3, NodeID::root, *t.tree), 60);
    EXPECT_EQ(map.bytes(4, t.empty, *t.tree), 0);
    // Bucket order, and never below zero even when the excluded rows hold more than the folder.
    const std::vector<NodeID> excluded{t.mixed, t.a};
    // `a` lies inside `mixed`, so its bytes are taken off twice: bucket 3 goes from 60 to 0 and
    // would reach -60, is held at zero and drops out of the list. Bucket 1 keeps 90 - 60 = 30.
    EXPECT_EQ(map.shares(NodeID::root, excluded, *t.tree),
              (std::vector<BucketShare>{{0, 50}, {1, 30}, {2, 35}}));
    const std::vector<NodeID> more{t.split, t.split};
    EXPECT_EQ(map.shares(t.split, more, *t.tree), std::vector<BucketShare>{});
}

TEST(BucketMap, RowsOutsideTheTreeHaveNothing) {
    const MixedTree t;
    const BucketMap map = t.staticMap();
    std::vector<std::int32_t> dynamicBuckets(static_cast<std::size_t>(t.tree->nodeCount()), 2);
    const BucketMap dynamicMap(*t.tree, 5, 4, dynamicBuckets);
    for (const BucketMap* m : {&map, &dynamicMap}) {
        // One row before the first, one just past the last and one far beyond. Totals for these
        // still have the full width of five, so they can be indexed by bucket like others.
        for (const NodeID outside : {NodeID{-1}, NodeID{t.tree->nodeCount()}, NodeID{1000}}) {
            EXPECT_EQ(m->bucket(outside), nullopt);
            EXPECT_EQ(m->totals(outside, *t.tree), (BucketTotals{{0, 0, 0, 0, 0}}));
            EXPECT_TRUE(m->shares(outside, *t.tree).empty());
            EXPECT_EQ(m->bytes(2, outside, *t.tree), 0);
        }
    }
}

TEST(BucketMap, BelongsToItsOwnTreeNotToOneOfTheSameShape) {
    const MixedTree t;
    const MixedTree again;
    const BucketMap map = t.staticMap();
    // The map tells trees apart by identity, not by shape: the row numbers of another tree can
    // stand for other nodes even when the row counts match.
    EXPECT_TRUE(map.isFor(*t.tree));
    EXPECT_EQ(again.tree->nodeCount(), t.tree->nodeCount());
    EXPECT_FALSE(map.isFor(*again.tree));
    EXPECT_FALSE(t.staticMap().isFor(*again.tree));
}

TEST(BucketMap, AFolderRowWithoutBucketReadAsAFileIsCountedNowhere) {
    const MixedTree t;
    const BucketMap map = t.staticMap();
    ASSERT_EQ(map.bucket(t.split), nullopt);
    // As many rows, but where the map has the folder "split" (no bucket, 255) this tree has a file: a
    // map kept from the tree before must not total it out of range.
    FixtureTree maker;
    const NodeID holder = maker.folder(NodeID::root, "holder");
    std::vector<NodeID> files;
    // The root, the holder and eight files make ten rows again, with 80 bytes in the holder.
    for (int i = 0; i < t.tree->nodeCount() - 2; ++i) files.push_back(maker.file(holder, std::to_string(i), 10));
    const auto other = maker.finish();
    ASSERT_EQ(other->nodeCount(), t.tree->nodeCount());
    ASSERT_EQ(other->kind(t.split), NodeKind::file);
    // Without stored totals for this row, `totals` has to walk the files of the other tree, which
    // is the path under test.
    ASSERT_EQ(map.storedTotals(holder).size(), 0u);

    const BucketTotals totals = map.totals(holder, *other);
    ASSERT_EQ(totals.bytes.size(), 5u);
    std::int64_t counted = 0;
    for (const std::int64_t bytes : totals.bytes) counted += bytes;
    std::int64_t withBucket = 0;
    for (const NodeID file : files) withBucket += map.bucket(file) ? other->allocated(file) : 0;
    // Makes sure that at least one file was left out for want of a bucket; otherwise the equality
    // below would hold without testing that case.
    EXPECT_LT(withBucket, other->allocated(holder));
    EXPECT_EQ(counted, withBucket);
}

TEST(BucketMap, StoresTotalsForTheRootAndLargeFoldersOnly) {
    FixtureTree maker;
    const NodeID below = maker.folder(NodeID::root, "below");
    maker.file(below, "x", kThreshold - 1);
    // Reaches the threshold exactly, with 9,999,997 + 3 bytes, and is stored, whereas `below`
    // misses it by one byte. `inner` stays under it too, so the root and `exact` make up the count
    // of 2.
    const NodeID exact = maker.folder(NodeID::root, "exact");
    const NodeID inner = maker.folder(exact, "inner");
    maker.file(inner, "y", kThreshold - 3);
    maker.file(exact, "z", 3);
    const auto tree = maker.finish();
    const std::vector<std::uint8_t> buckets(static_cast<std::size_t>(tree->nodeCount()), 0);
    const BucketMap map(*tree, 2, 1, buckets, buckets, {}, kThreshold);
    EXPECT_TRUE(map.storedTotals(below).empty());
    EXPECT_EQ(stored(map.storedTotals(exact)), counts({kThreshold, 0}));
    EXPECT_FALSE(map.storedTotals(NodeID::root).empty());
    EXPECT_EQ(map.storedTotalsCount(), 2u);
    // A folder without stored totals is summed from its subtree.
    EXPECT_EQ(map.totals(below, *tree).bytes, counts({kThreshold - 1, 0}));
    EXPECT_EQ(map.totals(inner, *tree).bytes, counts({kThreshold - 3, 0}));

    // The root keeps its totals whatever its size.
    FixtureTree small;
    small.file(NodeID::root, "tiny", 1);
    const auto smallTree = small.finish();
    const BucketMap smallMap(*smallTree, 1, 0, {0, 0}, {0, 0}, {}, kThreshold);
    EXPECT_EQ(stored(smallMap.storedTotals(NodeID::root)), counts({1}));
}

TEST(BucketMap, OwnBytesGoToRestSharesOrTheFallback) {
    FixtureTree maker;
    // The last argument is the number of bytes the folder holds itself, beyond its children. These
    // are what the rest shares divide up.
    const NodeID spread = maker.folder(NodeID::root, "spread", 100);
    const NodeID zeroRests = maker.folder(NodeID::root, "zero", 40);
    const NodeID plain = maker.folder(NodeID::root, "plain", 7);
    maker.file(plain, "f", 3);
    const auto tree = maker.finish();
    const std::vector<std::uint8_t> categories(static_cast<std::size_t>(tree->nodeCount()), 0);
    std::vector<std::uint8_t> fallbacks(categories.size(), 3);
    BucketMap::RestShares rests;
    rests.append(spread.rawValue, std::vector<BucketShare>{{0, 1}, {1, 1}, {2, 1}});
    rests.append(zeroRests.rawValue, std::vector<BucketShare>{{1, 0}, {2, 0}});
    const BucketMap map(*tree, 4, 3, categories, fallbacks, rests, kThreshold);
    // Three equal weights split 100 into 33 and 33, and the last share takes the remaining 34, so
    // no byte is lost to rounding.
    EXPECT_EQ(map.totals(spread, *tree).bytes, counts({33, 33, 34, 0}));
    // Weights that are all zero cannot divide anything, so the 40 bytes go to the fallback, bucket
    // 3, as if the folder had no shares.
    EXPECT_EQ(map.totals(zeroRests, *tree).bytes, counts({0, 0, 0, 40}));
    // The file's 3 bytes follow its category and the folder's own 7 follow its fallback. In the
    // root this adds up to 33 + 3 = 36 in bucket 0 and 40 + 7 = 47 in bucket 3.
    EXPECT_EQ(map.totals(plain, *tree).bytes, counts({3, 0, 0, 7}));
    // The same split reaches the stored totals of the root.
    EXPECT_EQ(stored(map.storedTotals(NodeID::root)), counts({36, 33, 34, 47}));
}

TEST(BucketMap, SumsSaturate) {
    FixtureTree maker;
    const NodeID folder = maker.folder(NodeID::root, "big");
    maker.file(folder, "huge", kMax);
    maker.file(folder, "one", 1);
    const auto tree = maker.finish();
    const std::vector<std::uint8_t> buckets(static_cast<std::size_t>(tree->nodeCount()), 0);
    const BucketMap map(*tree, 1, 0, buckets, buckets, {}, kThreshold);
    EXPECT_EQ(map.totals(folder, *tree).bytes, counts({kMax}));
    EXPECT_EQ(map.totals(NodeID::root, *tree).bytes, counts({kMax}));
    // The single share equals the held total, so it has the half it needs and the bucket still
    // wins.
    EXPECT_EQ(map.bucket(folder), 0);
}

TEST(BucketMap, ANegativeSizeAddsUpAsAWalkDownTheRowsDoes) {
    // Sizes are never negative in a scan; a tree written column by column can hold one. Held sums then
    // depend on the order of adding, which stays that of a walk down the rows: the later row first.
    TreeBuilder builder("scan", NodeKind::directory, std::nullopt);
    const NodeID folder = builder.append(NodeID::root, "folder", NodeKind::directory, nullopt, nullopt,
                                         nullopt, nullopt, nullopt, false);
    builder.append(folder, "huge", NodeKind::file, kMax, kMax, nullopt, nullopt, nullopt, false);
    const NodeID negative =
        builder.append(folder, "negative", NodeKind::file, 0, 0, nullopt, nullopt, nullopt, false);
    // The file is appended with size 0 and the column is overwritten before `finish`. Adding -5
    // first and the largest value second gives `kMax - 5` without running into the limit.
    builder.allocated[static_cast<std::size_t>(negative.rawValue)] = -5;
    const auto tree = builder.finish(FileURL::directory("/scan"), ScanCoverage::whole(), false);
    const std::vector<std::uint8_t> buckets(static_cast<std::size_t>(tree->nodeCount()), 0);
    const BucketMap map(*tree, 1, 0, buckets, buckets, {}, 0);
    EXPECT_EQ(map.totals(folder, *tree).bytes, counts({kMax - 5}));
}

TEST(BucketMap, StoredTotalsOfALargeTreeAreThoseOfAWalk) {
    // A large tree's folders are summed on several threads; walking each folder's rows sums it alone.
    std::mt19937 random(20261215);
    FixtureTree maker;
    std::vector<NodeID> folders{NodeID::root};
    // Twice the smallest parallel size keeps the tree well above the point where the work is split
    // among threads.
    const auto rows = static_cast<int>(ParallelPass::smallestParallelRows) * 2;
    for (int i = 1; i < rows; ++i) {
        // Parents are drawn from the folders made so far, so a folder exists before anything is
        // put into it.
        const NodeID parent = folders[random() % folders.size()];
        if (random() % 20 == 0) {
            folders.push_back(
                maker.folder(parent, "d", random() % 4 == 0 ? static_cast<std::int64_t>(random() % 100) : 0));
        } else {
            maker.file(parent, "f", static_cast<std::int64_t>(random() % 100000));
        }
    }
    const auto tree = maker.finish();
    std::vector<std::uint8_t> categories(static_cast<std::size_t>(tree->nodeCount()));
    std::vector<std::uint8_t> fallbacks(categories.size());
    for (std::size_t row = 0; row < categories.size(); ++row) {
        categories[row] = static_cast<std::uint8_t>(random() % 7);
        fallbacks[row] = static_cast<std::uint8_t>(random() % 7);
    }
    // A threshold of 0 stores totals for each folder, while `kMax` below leaves them to the root
    // alone. Comparing the two maps therefore sets stored sums against walked ones.
    const BucketMap stored(*tree, 7, 6, categories, fallbacks, {}, 0);
    const BucketMap walked(*tree, 7, 6, categories, fallbacks, {}, kMax);
    ASSERT_EQ(stored.storedTotalsCount(), folders.size());
    for (const NodeID folder : folders) {
        EXPECT_EQ(stored.totals(folder, *tree), walked.totals(folder, *tree)) << folder.rawValue;
        EXPECT_EQ(stored.bucket(folder), walked.totals(folder, *tree).dominantBucket()) << folder.rawValue;
    }
}

TEST(BucketMap, FunctionFormUsesTheValueForCategoriesAndFallbacks) {
    const MixedTree t;
    const std::vector<std::uint8_t> categories = t.categories();
    // The value returned serves twice: as the category of a file and as the fallback for bytes a
    // folder holds itself. This is why `f` reads 2 in `fallbacks()` as well.
    const BucketMap map(*t.tree, 5, 4, kThreshold, [&](NodeID node) {
        return static_cast<int>(categories[static_cast<std::size_t>(node.rawValue)]);
    });
    EXPECT_TRUE(map.rests().empty());
    EXPECT_EQ(map.fallbacks()[static_cast<std::size_t>(t.f.rawValue)], 2);
    EXPECT_EQ(map.totals(NodeID::root, *t.tree), (BucketTotals{{50, 90, 35, 60, 0}}));
}

TEST(BucketMap, DynamicFolderTakesItsOnlyBucketOrBecomesMixed) {
    FixtureTree maker;
    const NodeID only = maker.folder(NodeID::root, "only");
    const NodeID x = maker.file(only, "x", 10);
    const NodeID y = maker.file(only, "y", 20);
    const NodeID mixed = maker.folder(NodeID::root, "mixed");
    const NodeID p = maker.file(mixed, "p", 10);
    const NodeID q = maker.file(mixed, "q", 5);
    const NodeID empty = maker.folder(NodeID::root, "empty");
    const auto tree = maker.finish();
    std::vector<std::int32_t> buckets(static_cast<std::size_t>(tree->nodeCount()), 0);
    const auto set = [&](NodeID node, std::int32_t bucket) {
        buckets[static_cast<std::size_t>(node.rawValue)] = bucket;
    };
    set(x, 4);
    set(y, 4);
    set(p, 4);
    set(q, 2);
    set(empty, 3);
    set(only, 1);
    set(mixed, 1);
    const BucketMap map(*tree, 5, 0, buckets);
    EXPECT_TRUE(map.isDynamic());
    // Both children are in bucket 4, so the folder takes 4 and its given 1 is dropped; it has no
    // bytes of its own that would count for 1.
    EXPECT_EQ(map.bucket(only), 4);
    EXPECT_EQ(map.bucket(empty), 3); // keeps the bucket it was given
    // -1 marks a folder with several buckets. Its shares are then found under its row in
    // `dynamicTotals`, in bucket order rather than by size.
    EXPECT_EQ(map.dynamicCategories()[static_cast<std::size_t>(mixed.rawValue)], -1);
    EXPECT_EQ(map.dynamicTotals().at(mixed.rawValue), (std::vector<BucketShare>{{2, 5}, {4, 10}}));
    // `bucket` does not hand out the mark: it picks the dominant share, here 10 of 15 bytes.
    EXPECT_EQ(map.bucket(mixed), 4);
    EXPECT_EQ(map.shares(mixed, *tree), (std::vector<BucketShare>{{4, 10}, {2, 5}}));
    EXPECT_EQ(map.shares(only, *tree), (std::vector<BucketShare>{{4, 30}}));
    EXPECT_EQ(map.bytes(2, mixed, *tree), 5);
    EXPECT_EQ(map.bytes(3, mixed, *tree), 0);
    // A folder with a single bucket answers with its whole size, 10 + 20, for that bucket and with
    // 0 for another.
    EXPECT_EQ(map.bytes(4, only, *tree), 30);
    EXPECT_EQ(map.bytes(1, only, *tree), 0);
    // The bucket kept from the input brings no share, because the folder has no bytes.
    EXPECT_EQ(map.shares(empty, *tree), std::vector<BucketShare>{});
    // The root receives the mixed folder's shares and the single folder's bucket.
    EXPECT_EQ(map.dynamicTotals().at(0), (std::vector<BucketShare>{{2, 5}, {4, 40}}));
    // These are the root and `mixed`. The root's 40 bytes in bucket 4 are 30 from `only` and 10
    // from `mixed`.
    EXPECT_EQ(map.mixedFolderCount(), 2);
    EXPECT_EQ(map.totals(NodeID::root, *tree).bytes, counts({0, 0, 5, 0, 40}));
}

TEST(BucketMap, DynamicFolderOwnBytesStartItsShares) {
    FixtureTree maker;
    const NodeID folder = maker.folder(NodeID::root, "folder", 8);
    const NodeID child = maker.file(folder, "child", 2);
    const auto tree = maker.finish();
    std::vector<std::int32_t> buckets{0, 1, 2};
    // Set by node, so the test does not rest on the row numbers the maker hands out.
    buckets[static_cast<std::size_t>(child.rawValue)] = 2;
    buckets[static_cast<std::size_t>(folder.rawValue)] = 1;
    const BucketMap map(*tree, 3, 0, buckets);
    // The 8 bytes of its own enter the list under the folder's given bucket, 1, and the child adds
    // 2 bytes under bucket 2. The given bucket of a folder thus matters as soon as the folder
    // holds bytes itself.
    EXPECT_EQ(map.dynamicTotals().at(folder.rawValue), (std::vector<BucketShare>{{1, 8}, {2, 2}}));
    EXPECT_EQ(map.bucket(folder), 1);
}

TEST(BucketMap, DynamicFormTakesMoreBucketsThanAByteHolds) {
    // One bucket per owner group: a machine with many applications has more than 254 of them.
    FixtureTree maker;
    const NodeID a = maker.file(NodeID::root, "a", 10);
    const NodeID b = maker.file(NodeID::root, "b", 30);
    const auto tree = maker.finish();
    std::vector<std::int32_t> buckets(3, 0);
    buckets[static_cast<std::size_t>(a.rawValue)] = 700;
    buckets[static_cast<std::size_t>(b.rawValue)] = 999;
    const BucketMap map(*tree, 1000, 0, buckets);
    EXPECT_EQ(map.width(), 1000);
    // Bucket 999 has 30 of the root's 40 bytes.
    EXPECT_EQ(map.bucket(NodeID::root), 999);
    EXPECT_EQ(map.bytes(700, NodeID::root, *tree), 10);
    // The totals are as long as the map is wide, although just two of the 1000 entries are filled.
    EXPECT_EQ(map.totals(NodeID::root, *tree).bytes.size(), 1000u);
}

TEST(BucketMap, StaticAndDynamicFormsAgreeOnTotals) {
    // A fixed seed gives the same tree on each run and platform: the C++ standard fixes the output
    // of `mt19937`, and taking remainders avoids the distribution classes, whose results it leaves
    // open.
    std::mt19937 random(20240611);
    FixtureTree maker;
    std::vector<NodeID> folders{NodeID::root};
    std::vector<NodeID> all{NodeID::root};
    for (int i = 0; i < 400; ++i) {
        const NodeID parent = folders[random() % folders.size()];
        const std::string name = "n" + std::to_string(i);
        if (random() % 4 == 0) {
            const NodeID node =
                maker.folder(parent, name, random() % 3 == 0 ? static_cast<std::int64_t>(random() % 50) : 0);
            folders.push_back(node);
            all.push_back(node);
        } else {
            all.push_back(maker.file(parent, name, static_cast<std::int64_t>(random() % 1000)));
        }
    }
    const auto tree = maker.finish();
    const auto rows = static_cast<std::size_t>(tree->nodeCount());
    std::vector<std::int32_t> dynamicBuckets(rows);
    for (auto& bucket : dynamicBuckets)
        bucket = static_cast<std::int32_t>(random() % 6);
    // The static form puts a folder's own bytes at its fallback, where the dynamic form starts them.
    const std::vector<std::uint8_t> buckets(dynamicBuckets.begin(), dynamicBuckets.end());
    // The threshold of 2000 lies within the folder sizes of this tree, so the static totals come
    // partly from the store and partly from a walk.
    const BucketMap staticMap(*tree, 6, 5, buckets, buckets, {}, 2000);
    const BucketMap dynamicMap(*tree, 6, 5, dynamicBuckets);
    for (const NodeID node : all) {
        const auto expected = staticMap.totals(node, *tree);
        EXPECT_EQ(dynamicMap.totals(node, *tree), expected) << node.rawValue;
        // The buckets together must give the node's size back, with no byte lost and none counted
        // twice.
        EXPECT_EQ(saturatingSum(expected.bytes), tree->allocated(node)) << node.rawValue;
        // Nodes without bytes are left out because the two forms differ there: an empty folder has
        // no bucket in the static form but keeps the given one in the dynamic form.
        if (tree->allocated(node) > 0) {
            EXPECT_EQ(dynamicMap.bucket(node), staticMap.bucket(node)) << node.rawValue;
        }
    }
}

// Static widths end at 254 because the byte 255 stands for no bucket; the dynamic form accepts
// 1000 above. `EXPECT_DEATH` runs its statement in a child process and matches the text against
// what that process prints to standard error.
TEST(BucketMapDeathTest, StaticWidthMustFitAByte) {
    const MixedTree t;
    const std::vector<std::uint8_t> buckets(static_cast<std::size_t>(t.tree->nodeCount()), 0);
    EXPECT_DEATH(BucketMap(*t.tree, 255, 0, buckets, buckets, {}, kThreshold), "1 to 254");
    EXPECT_DEATH(BucketMap(*t.tree, 0, 0, buckets, buckets, {}, kThreshold), "1 to 254");
    // The third argument is itself a bucket number, so with a width of 4 it may be 0 to 3.
    EXPECT_DEATH(BucketMap(*t.tree, 4, 4, buckets, buckets, {}, kThreshold), "unknown");
    // The function returns an int, so a value too large for a byte has to be caught before it is
    // stored; cut down to eight bits, 256 would pass as bucket 0.
    EXPECT_DEATH(BucketMap(*t.tree, 4, 0, kThreshold, [](NodeID) { return 256; }), "0 to 255");
    EXPECT_DEATH(BucketMap(*t.tree, 0, 0, std::vector<std::int32_t>(buckets.size(), 0)), "at least 1");
    // One entry is given for a tree of ten rows.
    EXPECT_DEATH(BucketMap(*t.tree, 3, 0, std::vector<std::int32_t>(1, 0)), "one bucket per row");
}

} // namespace
} // namespace sablemere
