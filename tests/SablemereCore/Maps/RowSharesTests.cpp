#include "SablemereCore/Maps/RowShares.hpp"

#include <gtest/gtest.h>

#include <stdexcept>
#include <vector>

namespace sablemere {
namespace {

std::vector<BucketShare> listOf(std::span<const BucketShare> shares) { return {shares.begin(), shares.end()}; }

// Rows skipped, rows given no share and rows past the last all read as having none; only the rows given
// shares count, and each keeps exactly its own.
TEST(RowShares, EachRowReadsItsOwnSharesAndAnyOtherNone) {
    RowShares shares;
    shares.append(0, std::vector<BucketShare>{{2, 20}, {5, 10}});
    shares.append(3, std::vector<BucketShare>{});
    shares.append(4, std::vector<BucketShare>{{1, 0}});
    shares.append(-1, std::vector<BucketShare>{{9, 9}});
    shares.append(9, std::vector<BucketShare>{{4, 30}});

    EXPECT_EQ(shares.size(), 3u);
    EXPECT_EQ(listOf(shares.of(0)), (std::vector<BucketShare>{{2, 20}, {5, 10}}));
    EXPECT_EQ(listOf(shares.of(4)), (std::vector<BucketShare>{{1, 0}}));
    EXPECT_EQ(listOf(shares.of(9)), (std::vector<BucketShare>{{4, 30}}));
    for (const std::int32_t none : {-1, 1, 2, 3, 5, 8, 10, 1'000'000}) EXPECT_FALSE(shares.contains(none)) << none;
    EXPECT_EQ(listOf(shares.all()), (std::vector<BucketShare>{{2, 20}, {5, 10}, {1, 0}, {4, 30}}));
    EXPECT_TRUE(RowShares().empty());
    EXPECT_TRUE(RowShares().of(0).empty());
}

// A row given out of order would be read as another row's: refused instead.
TEST(RowShares, RowsComeInAscendingOrder) {
    RowShares shares;
    shares.append(5, std::vector<BucketShare>{{1, 1}});
    EXPECT_THROW(shares.append(5, std::vector<BucketShare>{{1, 1}}), std::logic_error);
    EXPECT_THROW(shares.append(2, std::vector<BucketShare>{{1, 1}}), std::logic_error);
    shares.append(6, std::vector<BucketShare>{{2, 2}});
    EXPECT_EQ(listOf(shares.of(5)), (std::vector<BucketShare>{{1, 1}}));
    EXPECT_EQ(listOf(shares.of(6)), (std::vector<BucketShare>{{2, 2}}));
}

} // namespace
} // namespace sablemere
