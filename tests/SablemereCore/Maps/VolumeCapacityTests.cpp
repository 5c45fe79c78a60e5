/*
 * Checks how optional byte counts are reduced to a total and an available figure that can be
 * relied on to lie between 0 and that total, or to no value at all.
 */
#include <gtest/gtest.h>

#include "SablemereCore/Maps/VolumeCapacity.hpp"

using namespace sablemere;

// A missing or zero total gives no capacity, because shares are later divided by it. An important
// figure of 0 counts as missing, and a negative available figure becomes 0.
TEST(VolumeCapacity, PrefersTheSpaceForImportantUsageAndKeepsAvailableWithinTheTotal) {
    struct Case {
        std::optional<std::int64_t> total, important, available;
        std::optional<VolumeCapacity> expected;
    };
    const Case cases[] = {
        {1000, 600, 400, VolumeCapacity{1000, 600}},
        {1000, 0, 400, VolumeCapacity{1000, 400}},          // no important space: the plain one
        {1000, std::nullopt, 400, VolumeCapacity{1000, 400}},
        {1000, 5000, 400, VolumeCapacity{1000, 1000}},       // held at the total
        {1000, std::nullopt, -5, VolumeCapacity{1000, 0}},
        {1000, std::nullopt, std::nullopt, std::nullopt},
        {0, 10, 10, std::nullopt},
        {std::nullopt, 10, 10, std::nullopt},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(VolumeCapacity::fromCounts(c.total, c.important, c.available), c.expected)
            << c.total.value_or(-1) << " " << c.important.value_or(-1) << " " << c.available.value_or(-1);
    }
}

TEST(VolumeCapacity, ReadsTheVolumeOfAPath) {
    const auto root = VolumeCapacity::ofVolume("/");
    ASSERT_TRUE(root);
    EXPECT_GE(root->total, 1);
    EXPECT_GE(root->available, 0);
    EXPECT_LE(root->available, root->total);
    // A path that cannot be looked up gives no value instead of throwing.
    EXPECT_FALSE(VolumeCapacity::ofVolume("/no/such/place/at/all"));
}
