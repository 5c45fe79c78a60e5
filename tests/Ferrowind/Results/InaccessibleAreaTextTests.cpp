/*
 * Checks the words for areas a scan couldn't read, first for one area and then for a list of
 * groups cut off at a limit. The list joins the same phrases that the first test checks singly, so
 * a changed phrase can break both tests.
 */
#include "Ferrowind/Results/InaccessibleAreaText.hpp"

#include <gtest/gtest.h>

using namespace ferrowind;
using sablemere::InaccessibleArea;
using Group = sablemere::InaccessibleSummary::Group;

TEST(InaccessibleAreaText, PhrasesBySingularAndPlural) {
    const std::vector<std::string> examples{"~/Library/Mail", "~/x"};
    struct Case {
        InaccessibleArea area;
        std::int64_t count;
        std::vector<std::string> examples;
        std::string text;
    };
    // Desktop and Documents are named without their count. A single protected or unpermitted item
    // is shown as its first example path, or in general words if there is none, while a cloud
    // folder or another app ignores the examples. Counts other than 1, even 0 and -1, take the
    // plural, and 12345 gets no thousands separator.
    const Case cases[] = {
        {InaccessibleArea::documents, 3, {}, "Documents"},
        {InaccessibleArea::desktop, 1, examples, "Desktop"},
        {InaccessibleArea::cloudStorage, 1, examples, "a cloud storage folder"},
        {InaccessibleArea::cloudStorage, 12345, {}, "12345 cloud storage folders"},
        {InaccessibleArea::otherApps, 1, examples, "data of another app"},
        {InaccessibleArea::otherApps, 0, {}, "data of other apps (0 folders)"},
        {InaccessibleArea::protectedByMacOS, 1, examples, "~/Library/Mail"},
        {InaccessibleArea::protectedByMacOS, 1, {}, "an item Linux protects"},
        {InaccessibleArea::protectedByMacOS, 2, examples, "2 items Linux protects"},
        {InaccessibleArea::system, 1, {}, "a part of Linux"},
        {InaccessibleArea::system, 4, {}, "4 parts of Linux"},
        {InaccessibleArea::noPermission, 1, examples, "~/Library/Mail"},
        {InaccessibleArea::noPermission, 1, {}, "an item without permission"},
        {InaccessibleArea::noPermission, -1, {}, "-1 items without permission"},
    };
    for (const auto& c : cases) EXPECT_EQ(phrase(c.area, c.count, c.examples), c.text) << c.text;
}

TEST(InaccessibleAreaText, ListNamesTheFirstGroupsAndHowManyMore) {
    const std::vector<Group> groups{
        {InaccessibleArea::desktop, 1, {}},      {InaccessibleArea::documents, 2, {}},
        {InaccessibleArea::downloads, 1, {}},    {InaccessibleArea::otherApps, 3, {}},
        {InaccessibleArea::system, 2, {}},       {InaccessibleArea::noPermission, 1, {"~/locked"}},
    };
    // Four of the six groups are named and 6 - 4 = 2 are left over. That number counts groups, not
    // the items in them.
    EXPECT_EQ(listText(groups, 4), "Desktop, Documents, Downloads, data of other apps (3 folders), and 2 more");
    // With fewer groups than the limit there is no "more" part, and two names are joined by "and"
    // without a comma.
    EXPECT_EQ(listText(std::span(groups).first(2), 4), "Desktop and Documents");
    EXPECT_EQ(listText(std::span(groups).last(1), 4), "~/locked");
    // A limit of 0 names nothing, so the rest stands alone without a leading "and". An empty list
    // gives an empty text whatever the limit.
    EXPECT_EQ(listText(groups, 0), "6 more");
    EXPECT_EQ(listText({}, 4), "");
}
