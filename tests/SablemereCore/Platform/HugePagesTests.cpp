#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "SablemereCore/Platform/HugePages.hpp"

using namespace sablemere;

namespace {

constexpr std::size_t page = 4096;

std::uint32_t patternAt(std::size_t i) { return static_cast<std::uint32_t>(i * 2654435761u) | 1u; }

/// The flags the system keeps for the mapping that holds `address` ("hg" advised for huge pages, "nh"
/// advised against them), or "" when none holds it.
std::string mappingFlagsAt(const void* address) {
    const auto at = reinterpret_cast<std::uintptr_t>(address);
    std::ifstream smaps("/proc/self/smaps");
    std::string line;
    bool inside = false;
    while (std::getline(smaps, line)) {
        unsigned long begin = 0, end = 0;
        char dash = 0;
        std::istringstream head(line);
        if (head >> std::hex >> begin >> dash >> end && dash == '-') {
            inside = begin <= at && at < end;
        } else if (inside && line.rfind("VmFlags:", 0) == 0) {
            return line.substr(8) + " ";
        }
    }
    return "";
}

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

// The system collapses a range advised for huge pages into a whole huge page in the background even when only
// one of its small pages is in use: the room handed back must stay out of the advice, or the huge page that
// holds a column's last entries comes back some seconds later, up to 2 MB a column.
TEST(HugePages, TheRoomHandedBackIsNoLongerAdvisedForHugePages) {
    const std::size_t capacity = hugePageAdviceFrom / sizeof(std::uint32_t) * 2;
    std::vector<std::uint32_t> column;
    reserveFresh(column, capacity);
    const std::size_t size = capacity / 2 + 3;
    for (std::size_t i = 0; i < size; ++i) column.push_back(patternAt(i));
    // A system built without huge pages keeps no advice at all; then only the absence of it can be told.
    const bool advised = mappingFlagsAt(column.data() + capacity - 1).find(" hg ") != std::string::npos;
    releaseSpareRoom(column);
    // The first page wholly past the entries, and the last page of the room.
    const std::size_t perPage = page / sizeof(std::uint32_t);
    const auto* firstFree = column.data() + (size + perPage);
    const auto* lastFree = column.data() + capacity - perPage;
    for (const auto* address : {firstFree, lastFree}) {
        const std::string flags = mappingFlagsAt(address);
        EXPECT_EQ(flags.find(" hg "), std::string::npos) << flags;
        if (advised) {
            EXPECT_NE(flags.find(" nh "), std::string::npos) << flags;
        }
    }
    // The entries keep the advice.
    EXPECT_EQ(mappingFlagsAt(column.data() + perPage).find(" hg ") != std::string::npos, advised);
}
