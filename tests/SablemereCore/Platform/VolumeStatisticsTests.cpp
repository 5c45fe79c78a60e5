#include <gtest/gtest.h>

#include <cstdint>

#include "SablemereCore/Platform/VolumeStatistics.hpp"

using namespace sablemere;

namespace {

struct Counts {
    std::uint64_t blocks, free, available, blockSize;
};

}  // namespace

// The counts statvfs answers, turned into the figures df shows: used is what is not free, available what an
// ordinary user may fill, and the superuser's reserve between the two is in neither.
TEST(VolumeStatistics, CountsUsedAndAvailableAsDfDoes) {
    struct Case {
        const char* what;
        Counts counts;
        VolumeStatistics expected;
    };
    constexpr std::int64_t K = 4096;
    const Case cases[] = {
        // ext4 with its 5 % reserve: 1000 blocks, 900 free, 850 of them available to users.
        {"reserve", {1000, 900, 850, 4096}, {.totalBytes = 950 * K, .availableBytes = 850 * K, .reservedBytes = 50 * K}},
        {"no reserve", {1000, 900, 900, 4096}, {.totalBytes = 1000 * K, .availableBytes = 900 * K, .reservedBytes = 0}},
        // Full for users while the reserve still has room: nothing available, the disk reads full.
        {"only the reserve left", {1000, 50, 0, 4096}, {.totalBytes = 950 * K, .availableBytes = 0, .reservedBytes = 50 * K}},
        {"empty", {0, 0, 0, 4096}, {}},
        // Counts that do not nest are held: free within the size, available within the free.
        {"free above the size", {1000, 1200, 1100, 512}, {.totalBytes = 512'000, .availableBytes = 512'000}},
        {"available above the free", {1000, 900, 950, 1}, {.totalBytes = 1000, .availableBytes = 900}},
        // Products beyond 64 bits are held at the largest value.
        {"huge", {UINT64_MAX, 0, 0, 4096}, {.totalBytes = INT64_MAX, .availableBytes = 0}},
    };
    for (const Case& c : cases) {
        const VolumeStatistics made =
            VolumeStatistics::fromBlocks(c.counts.blocks, c.counts.free, c.counts.available, c.counts.blockSize);
        EXPECT_EQ(made, c.expected) << c.what;
        EXPECT_EQ(made.usedBytes(), c.expected.totalBytes - c.expected.availableBytes) << c.what;
    }
    const auto ext4 = VolumeStatistics::fromBlocks(1000, 900, 850, 4096);
    EXPECT_EQ(ext4.usedBytes(), 100 * K) << "df's Used: the blocks that are not free";
}

TEST(VolumeStatistics, ReadsTheFileSystemOfAPath) {
    const auto root = volumeStatistics("/");
    ASSERT_TRUE(root);
    EXPECT_GE(root->availableBytes, 0);
    EXPECT_GE(root->reservedBytes, 0);
    EXPECT_GE(root->usedBytes(), 0);
    EXPECT_FALSE(volumeStatistics("/no/such/place/at/all"));
    EXPECT_FALSE(volumeStatistics(""));
}
