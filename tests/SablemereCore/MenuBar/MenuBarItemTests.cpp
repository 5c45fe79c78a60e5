/*
 * Checks how a list of disks and a style become the segments shown in the menu bar. The style
 * first picks the disks, then either gives each its own segment or singles out the most notable
 * one, and a segment carries only the figures the style asks for. A change counts only from a
 * threshold upwards, in either direction. Segments left with nothing to show are dropped, so the
 * result can be empty even when there are disks.
 */
#include "SablemereCore/MenuBar/MenuBarItem.hpp"

#include <limits>

#include <gtest/gtest.h>

namespace sablemere {
namespace {

// The smallest change worth showing; a change of exactly this size counts.
constexpr std::int64_t kThreshold = 1'000'000'000;
constexpr std::int64_t kTB = 1'000'000'000'000;

MenuBarDisk disk(std::string id, std::int64_t available, std::optional<std::int64_t> change = std::nullopt,
                 bool alerted = false) {
    MenuBarDisk value;
    // The name has to be built before id is moved from, as its content cannot be relied on
    // afterwards.
    value.name = "Disk " + id;
    value.id = std::move(id);
    value.capacity = kTB;
    value.available = available;
    value.change = change;
    value.isAlerted = alerted;
    return value;
}

std::vector<std::string> ids(const std::vector<MenuBarSegment>& segments) {
    std::vector<std::string> result;
    for (const auto& segment : segments) result.push_back(segment.diskID);
    return result;
}

// The choice of disks stays at its default, which lets every disk through, disk images included.
MenuBarStyle styleOf(bool percent, bool bytes, bool change, MenuBarStyle::Layout layout) {
    MenuBarStyle style;
    style.showsFreePercent = percent;
    style.showsFreeBytes = bytes;
    style.showsChange = change;
    style.layout = layout;
    return style;
}

// The share is held between 0 and 1, so 150 of 100 gives 1.0 and -5 gives 0.0. Without a capacity,
// or with one of 0, there is nothing to divide by and no share.
TEST(MenuBarDiskTest, FreeShare) {
    const struct {
        std::optional<std::int64_t> capacity, available;
        std::optional<double> share;
    } cases[] = {
        {100, 42, 0.42}, {100, 150, 1.0}, {100, -5, 0.0}, {0, 0, std::nullopt},
        {std::nullopt, 5, std::nullopt}, {100, std::nullopt, std::nullopt},
    };
    for (const auto& item : cases) {
        MenuBarDisk value;
        value.capacity = item.capacity;
        value.available = item.available;
        EXPECT_EQ(value.freeShare(), item.share);
    }
}

TEST(MenuBarItemTest, ShownDisksByStyle) {
    auto image = disk("image", 10);
    image.isDiskImage = true;
    const std::vector<MenuBarDisk> disks{disk("a", 1), image, disk("b", 2)};
    MenuBarStyle style;
    EXPECT_EQ(MenuBarItem::shownDisks(disks, style).size(), 3u);
    style.disks = MenuBarStyle::Physical{};
    EXPECT_EQ(MenuBarItem::shownDisks(disks, style), (std::vector<MenuBarDisk>{disks[0], disks[2]}));
    // The result keeps the order of the disk list, not that of the chosen ids: image comes before
    // b. Choosing a disk image by id shows it, and an id with no disk is passed over.
    style.disks = MenuBarStyle::Chosen{{"b", "image", "gone"}};
    EXPECT_EQ(MenuBarItem::shownDisks(disks, style), (std::vector<MenuBarDisk>{disks[1], disks[2]}));
    style.disks = MenuBarStyle::Chosen{{"gone"}};
    EXPECT_TRUE(MenuBarItem::shownDisks(disks, style).empty());
}

// The threshold is compared with the size of the change, but the segment keeps the sign. The
// smallest int64 has no positive counterpart, so simply negating it to get its size would
// overflow.
TEST(MenuBarItemTest, ChangeThresholdKeepsTheSign) {
    const MenuBarStyle style = styleOf(false, false, true, MenuBarStyle::Layout::each);
    const struct {
        std::int64_t change;
        bool shown;
    } cases[] = {
        {kThreshold, true}, {kThreshold - 1, false}, {-kThreshold, true}, {-(kThreshold - 1), false},
        {std::numeric_limits<std::int64_t>::min(), true}, {std::numeric_limits<std::int64_t>::max(), true},
    };
    for (const auto& item : cases) {
        auto segment = MenuBarItem::segment(disk("a", 5, item.change), style, kThreshold, false);
        EXPECT_EQ(segment.change.has_value(), item.shown) << item.change;
        if (item.shown) {
            EXPECT_EQ(*segment.change, item.change);
        }
    }
}

// The mark qualifies the change beside it, so a change of 10, too small to show, drops it as well.
TEST(MenuBarItemTest, UncertaintyOnlyWithAShownChange) {
    auto small = disk("a", 5, 10);
    small.changeIsUncertain = true;
    auto large = disk("b", 5, 2 * kThreshold);
    large.changeIsUncertain = true;
    const MenuBarStyle style;
    EXPECT_FALSE(MenuBarItem::segment(small, style, kThreshold, false).changeIsUncertain);
    EXPECT_TRUE(MenuBarItem::segment(large, style, kThreshold, false).changeIsUncertain);
}

// Names appear only when there are several segments to tell apart, and five disks are cut to the
// first three.
TEST(MenuBarItemTest, EachLayout) {
    const MenuBarStyle style = styleOf(true, false, true, MenuBarStyle::Layout::each);
    EXPECT_TRUE(MenuBarItem::segments({}, style, kThreshold).empty());

    auto one = MenuBarItem::segments({disk("a", 5)}, style, kThreshold);
    ASSERT_EQ(one.size(), 1u);
    EXPECT_FALSE(one[0].showsName);

    auto two = MenuBarItem::segments({disk("a", 5), disk("b", 6)}, style, kThreshold);
    ASSERT_EQ(two.size(), 2u);
    EXPECT_TRUE(two[0].showsName && two[1].showsName);

    const std::vector<MenuBarDisk> five{disk("a", 1), disk("b", 2), disk("c", 3), disk("d", 4), disk("e", 5)};
    EXPECT_EQ(ids(MenuBarItem::segments(five, style, kThreshold)), (std::vector<std::string>{"a", "b", "c"}));

    // A disk with nothing to show gives its place to the next; one left is shown without a name.
    auto noCapacity = disk("x", 5, 10);
    // Without a capacity there is no percentage, so under the percent-only style this disk has an
    // empty segment. Empty ones must go before the cut to three and before names are decided;
    // otherwise c would be lost, and a would carry a name while standing alone.
    noCapacity.capacity.reset();
    const MenuBarStyle percentOnly = styleOf(true, false, false, MenuBarStyle::Layout::each);
    auto skipped = MenuBarItem::segments({noCapacity, disk("a", 1), disk("b", 2), disk("c", 3)}, percentOnly, kThreshold);
    EXPECT_EQ(ids(skipped), (std::vector<std::string>{"a", "b", "c"}));
    auto alone = MenuBarItem::segments({noCapacity, disk("a", 1)}, percentOnly, kThreshold);
    ASSERT_EQ(alone.size(), 1u);
    EXPECT_FALSE(alone[0].showsName);
}

// Alerted disks come first, and among them the one with the smallest free share. Next is the
// largest change that reaches the threshold, regardless of sign: -3 times the threshold beats +2
// times. Failing that, the fullest disk is taken, but under a style that shows only changes there
// is no answer. Ties go to the earlier disk.
TEST(MenuBarItemTest, MostNotable) {
    const MenuBarStyle style;  // percent and change, most notable
    const struct {
        const char* what;
        std::vector<MenuBarDisk> disks;
        MenuBarStyle style;
        std::optional<std::string> expected;
    } cases[] = {
        {"empty", {}, style, std::nullopt},
        {"alerted beats a larger change", {disk("a", kTB / 2, 50 * kThreshold), disk("b", kTB / 2, 0, true)}, style, "b"},
        {"fuller of two alerted", {disk("a", kTB / 2, 0, true), disk("b", kTB / 4, 0, true)}, style, "b"},
        {"earlier of equally full alerted", {disk("a", kTB / 4, 0, true), disk("b", kTB / 4, 0, true)}, style, "a"},
        {"largest change", {disk("a", 1, kThreshold), disk("b", kTB, -3 * kThreshold), disk("c", 1, 2 * kThreshold)}, style, "b"},
        {"equal magnitude: earlier", {disk("a", kTB, -kThreshold), disk("b", 1, kThreshold)}, style, "a"},
        {"no large change: fullest", {disk("a", kTB / 2, 10), disk("b", kTB / 10)}, style, "b"},
        {"change only, nothing large", {disk("a", 1, 10)}, styleOf(false, false, true, MenuBarStyle::Layout::mostNotable), std::nullopt},
        {"alerted even while only changes show", {disk("a", 1, 10, true)}, styleOf(false, false, true, MenuBarStyle::Layout::mostNotable), "a"},
    };
    for (const auto& item : cases) {
        auto found = MenuBarItem::mostNotable(item.disks, item.style, kThreshold);
        EXPECT_EQ(found ? std::optional<std::string>(found->id) : std::nullopt, item.expected) << item.what;
    }
}

TEST(MenuBarItemTest, MostNotableLayoutGivesNoEmptySegment) {
    // a wins by its alert, and its change of 10 is below the threshold. The layout does not move
    // on to b, though b's change is large enough to show.
    const MenuBarStyle changeOnly = styleOf(false, false, true, MenuBarStyle::Layout::mostNotable);
    // The alerted disk is the answer, but a small change leaves its segment empty.
    EXPECT_TRUE(MenuBarItem::segments({disk("a", 1, 10, true), disk("b", 1, 5 * kThreshold)}, changeOnly, kThreshold).empty());
    auto one = MenuBarItem::segments({disk("a", kTB / 2), disk("b", kTB / 3)}, MenuBarStyle{}, kThreshold);
    ASSERT_EQ(one.size(), 1u);
    EXPECT_EQ(one[0].diskID, "b");
    EXPECT_FALSE(one[0].showsName);
    EXPECT_FALSE(one[0].freeBytes);
}

// A disk without a share is treated as entirely free. Against a disk that is also entirely free it
// ties and wins by coming first, but a single used byte makes the other one fuller.
TEST(MenuBarItemTest, FullestCountsMissingShareAsFree) {
    auto unknown = disk("u", 0);
    unknown.capacity = 0;
    EXPECT_EQ(MenuBarItem::fullest({unknown, disk("a", kTB)})->id, "u");
    EXPECT_EQ(MenuBarItem::fullest({unknown, disk("a", kTB - 1)})->id, "a");
    EXPECT_FALSE(MenuBarItem::fullest({}));
}

}  // namespace
}  // namespace sablemere
