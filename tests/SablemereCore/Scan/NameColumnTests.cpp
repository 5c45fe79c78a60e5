#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "SablemereCore/Platform/HugePages.hpp"
#include "SablemereCore/Scan/NameColumn.hpp"

namespace sablemere {
namespace {

// Names of every length the column meets, empty ones next to each other and at either end included, read
// back whatever way they went in.
TEST(NameColumnTest, EveryNameReadsBackAfterAppendsReservesAndShrinking) {
    const std::vector<std::string> names{"", "a", "", "", "Überweisung.pdf", std::string(255, 'x'), "日本語のファイル",
                                         "with space", ""};
    NameColumn column;
    column.reserve(2, 4);
    for (std::size_t i = 0; i < names.size(); ++i) {
        if (i % 2 == 0) column.append(names[i]);
        else column.appendValid(names[i]);
        if (i == 3) column.reserveAhead(1000, 100000);
    }
    const auto readsBack = [&](const NameColumn& read) {
        ASSERT_EQ(read.size(), names.size());
        for (std::size_t i = 0; i < names.size(); ++i) EXPECT_EQ(read[i], names[i]) << "row " << i;
    };
    readsBack(column);
    std::size_t characters = 0;
    for (const auto& name : names) characters += name.size();
    EXPECT_EQ(column.characterBytes(), characters);
    const std::size_t reserved = column.memoryBytes();
    column.shrinkToFit();
    EXPECT_LT(column.memoryBytes(), reserved);
    EXPECT_GE(column.memoryBytes(), characters + names.size() * sizeof(std::uint32_t));
    readsBack(column);
    column.clear();
    EXPECT_TRUE(column.empty());
}

TEST(NameColumnTest, BytesThatAreNotUTF8AreStoredInTheirKeptFormAndEqualityFollowsTheNames) {
    NameColumn first;
    first.append("caf\xE9");
    first.append("ok");
    EXPECT_EQ(first[0], "caf\xF4\x8F\xBB\xA9");
    EXPECT_EQ(first[1], "ok");

    NameColumn same;
    same.append("caf\xF4\x8F\xBB\xA9");
    same.appendValid("ok");
    EXPECT_EQ(first, same);
    NameColumn replaced;
    replaced.append("caf\xEF\xBF\xBD");
    replaced.appendValid("ok");
    EXPECT_NE(first, replaced) << "a byte that is not UTF-8 is not its replacement character";
    NameColumn other;
    other.append("caf\xEF\xBF\xBD");
    other.append("o");
    other.append("k");
    EXPECT_NE(first, other) << "the same characters split into other names";
}

}  // namespace
}  // namespace sablemere

TEST(NameColumn, ReleasingTheSpareRoomKeepsEveryNameAndTheColumnGrowsOn) {
    // Names that end just before, at and just after a page boundary of the characters.
    for (const std::size_t lastLength : {std::size_t{1}, std::size_t{4095}, std::size_t{4096}, std::size_t{4097}}) {
        sablemere::NameColumn names;
        names.reserve(1024, sablemere::hugePageAdviceFrom * 2);
        std::vector<std::string> expected;
        for (std::size_t i = 0; i < 300; ++i) expected.push_back(std::string(100 + i % 50, static_cast<char>('a' + i % 26)));
        expected.push_back(std::string(lastLength, 'z'));
        for (const auto& name : expected) names.append(name);
        names.releaseSpareRoom();
        ASSERT_EQ(names.size(), expected.size());
        for (std::size_t i = 0; i < expected.size(); ++i) EXPECT_EQ(names[i], expected[i]) << lastLength << ' ' << i;
        names.append("after");
        EXPECT_EQ(names[names.size() - 1], "after");
    }
}
