#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "SablemereCore/Platform/HugePages.hpp"

using namespace sablemere;

namespace {

constexpr std::size_t page = 4096;

std::uint32_t patternAt(std::size_t i) { return static_cast<std::uint32_t>(i * 2654435761u) | 1u; }

}  // namespace

// Handing back the room past a column's entries must keep every entry, above all those on the page that
// holds the last one, whatever its offset in that page; the column can still grow afterwards.
TEST(HugePages, ReleasingTheSpareRoomKeepsEveryEntryAndTheColumnGrowsOn) {
    const std::size_t capacity = hugePageAdviceFrom / sizeof(std::uint32_t) * 2;
    const std::size_t perPage = page / sizeof(std::uint32_t);
    for (const std::size_t size : {std::size_t{0}, std::size_t{1}, perPage - 1, perPage, perPage + 1,
                                   capacity / 2 + 3, capacity - perPage, capacity - 1, capacity}) {
        std::vector<std::uint32_t> column;
        reserveFresh(column, capacity);
        ASSERT_GE(column.capacity(), capacity);
        for (std::size_t i = 0; i < column.capacity(); ++i) column.push_back(patternAt(i));
        column.resize(size);
        releaseSpareRoom(column);
        std::size_t wrong = 0;
        for (std::size_t i = 0; i < size; ++i) wrong += column[i] != patternAt(i) ? 1 : 0;
        EXPECT_EQ(wrong, 0u) << size;
        if (size < column.capacity()) {
            column.push_back(7);
            EXPECT_EQ(column.back(), 7u) << size;
        }
    }
}
