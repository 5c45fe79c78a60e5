/*
 * Checks how items are joined into an English list, with "and" in the standard width and commas
 * alone in the narrow one.
 */
#include "SablemereCore/Platform/EnglishList.hpp"

#include <gtest/gtest.h>

#include <vector>

using namespace sablemere;

TEST(EnglishList, JoinsWithAndInBothWidths) {
    struct Case {
        std::vector<std::string> items;
        std::string standard;
        std::string narrow;
    };
    // Two items take no comma before "and", three do. An empty item keeps its place.
    const Case cases[] = {
        {{}, "", ""},
        {{"a"}, "a", "a"},
        {{"a", "b"}, "a and b", "a, b"},
        {{"a", "b", "c"}, "a, b, and c", "a, b, c"},
        {{"Documents", "", "x, y"}, "Documents, , and x, y", "Documents, , x, y"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(EnglishList::joined(c.items), c.standard);
        EXPECT_EQ(EnglishList::joined(c.items, EnglishList::Width::narrow), c.narrow);
    }
    const std::vector<std::string_view> views{"one", "two"};
    EXPECT_EQ(EnglishList::joined(views), "one and two");
}
