/*
 * Checks how ColorMap gives each node of a scan tree a colour in each ColorMode. The tests build
 * small trees by hand, where a node's id is its position in the row list and the root is 0, then
 * make a map through MapsAtTen, which fixes the time and calendar. In the group modes a node takes
 * the group that holds at least half its bytes, or else the mixed colour; the cache and hidden
 * modes give a share and the on-disk mode a ratio. Much of the rest covers nodes without bytes,
 * trees without details, and data such as content maps, rests and owner indexes that the caller
 * may supply.
 */
#include <gtest/gtest.h>

#include <unordered_set>

#include "tests/SablemereCore/Maps/FakeOwnerIndex.hpp"
#include "tests/SablemereCore/Maps/HandMadeTree.hpp"
#include "SablemereCore/Maps/BucketMap.hpp"
#include "SablemereCore/Maps/ColorMap.hpp"
#include "SablemereCore/Maps/ContentMap.hpp"
#include "SablemereCore/Maps/OwnerMapping.hpp"
#include "SablemereCore/Maps/RestBuckets.hpp"
#include "SablemereCore/Platform/Calendar.hpp"

using namespace sablemere;
using namespace sablemere::handmade;

namespace sablemere {
// GoogleTest finds PrintTo by argument-dependent lookup, so both overloads must stay in the
// namespace of the types they print. Without them a failed comparison would not show the group in
// readable form. Only the parts that the group holds are written after its kind.
void PrintTo(const ColorGroup& group, std::ostream* os) {
    *os << "group kind " << int(group.kind());
    if (group.ownerValue()) *os << " " << group.ownerValue()->key;
    if (group.contentCategory()) *os << " " << caseName(*group.contentCategory());
    if (group.dateGroup()) *os << " date " << int(rawValue(*group.dateGroup()));
}
// Hands a held group to the overload above, so a failed group colour shows its owner key, category
// or date as well.
void PrintTo(const NodeColor& color, std::ostream* os) {
    *os << "color kind " << int(color.kind());
    if (color.colorGroup()) PrintTo(*color.colorGroup(), os);
    if (color.value()) *os << " value " << *color.value();
}
}  // namespace sablemere

namespace {

constexpr std::int64_t MB = 1'000'000;

/// Maps made at 10:00 on 15 June 2024.
struct MapsAtTen {
    // Must stay declared before now, which is computed from it: members are initialised in the
    // order of declaration, whatever the order in the initialiser list.
    Calendar calendar;
    Date now;
    explicit MapsAtTen(Calendar c = Calendar::utc()) : calendar(std::move(c)), now(calendar.date({2024, 6, 15, 10, 0, 0})) {}

    // Reads the parts as local time in this calendar, so the same call gives different seconds in
    // UTC and in Berlin. Tests that use another calendar must take their dates from here to stay
    // on the intended day.
    std::int32_t seconds(int year, int month, int day, int hour = 0, int minute = 0, int second = 0) const {
        return referenceSeconds(calendar.date({year, month, day, hour, minute, second}));
    }
    // No content map is passed, so the modes that need one make their own. With null rests the
    // tree's own rests apply, and with null owners the owner mode is unavailable.
    ColorMap make(const ScanTree& tree, ColorMode mode, const RestBuckets* rests = nullptr,
                  const OwnerMapMaker* owners = nullptr) const {
        return ColorMap(tree, mode, nullptr, rests, now, calendar, owners);
    }
};

NodeColor dateColor(DateGroup group) { return NodeColor::group(ColorGroup::date(group)); }

}  // namespace

TEST(ColorMode, RawValuesAndTraits) {
    struct Case {
        ColorMode mode;
        std::string_view raw;
        bool groups, dates;
    };
    // caches has no bucket groups of its own although it is computed from the content groups, and
    // only the two date modes use dates.
    for (auto [mode, raw, groups, dates] : {Case{ColorMode::contentType, "contentType", true, false},
                                            Case{ColorMode::owner, "owner", true, false},
                                            Case{ColorMode::lastModified, "lastModified", true, true},
                                            Case{ColorMode::created, "created", true, true},
                                            Case{ColorMode::caches, "caches", false, false},
                                            Case{ColorMode::hiddenFromFinder, "hiddenFromFinder", false, false},
                                            Case{ColorMode::onDiskVsSize, "onDiskVsSize", false, false}}) {
        // The raw value must lead back to the same mode. The lookup is case-sensitive and gives no
        // mode for a text it doesn't know.
        EXPECT_EQ(rawValue(mode), raw);
        EXPECT_EQ(colorMode(raw), mode);
        EXPECT_EQ(hasBucketGroups(mode), groups) << raw;
        EXPECT_EQ(usesDates(mode), dates) << raw;
    }
    EXPECT_FALSE(colorMode("ContentType"));
    EXPECT_FALSE(colorMode(""));
}

// An owner group's identity is its key alone, and the name is only for display. The hash has to
// follow the same rule, or a renamed owner would appear twice in a hashed set.
TEST(ColorGroup, OwnerGroupsAreEqualByKey) {
    const auto a = ColorGroup::owner({"app:org.example.editor", "Editor"});
    const auto b = ColorGroup::owner({"app:org.example.editor", "Editor 2"});
    const auto c = ColorGroup::owner({"app:org.example.other", "Editor"});
    EXPECT_EQ(a, b);
    EXPECT_EQ(std::hash<ColorGroup>{}(a), std::hash<ColorGroup>{}(b));
    EXPECT_NE(a, c);
    // Five values go in and three stay: a and b share a key, and the second macOS is a duplicate.
    const std::unordered_set<ColorGroup> set{a, b, c, ColorGroup::macOS(), ColorGroup::macOS()};
    EXPECT_EQ(set.size(), 3u);

    EXPECT_EQ(ColorGroup::content(ContentCategory::video), ColorGroup::content(ContentCategory::video));
    EXPECT_NE(ColorGroup::content(ContentCategory::video), ColorGroup::content(ContentCategory::music));
    EXPECT_NE(ColorGroup::date(DateGroup::today), ColorGroup::content(ContentCategory::video));
    EXPECT_NE(ColorGroup::hidden(), ColorGroup::visible());

    // The built-in owner groups answer with fixed system keys, the same kind of key an owner index
    // lists. Groups that have nothing to do with owners have none.
    EXPECT_EQ(a.ownerKey(), "app:org.example.editor");
    EXPECT_EQ(ColorGroup::macOS().ownerKey(), "system:macos");
    EXPECT_EQ(ColorGroup::noOwner().ownerKey(), "system:no-owner");
    EXPECT_EQ(ColorGroup::otherApps().ownerKey(), "system:other-apps");
    EXPECT_FALSE(ColorGroup::hidden().ownerKey());
}

// Groups depend on whole calendar days before the day of the map, not on spans of 24 hours. On 15
// June, 8 June is 7 days back and still in past7Days, while one second earlier is 7 June, 8 days
// back, and falls into past30Days. A date in the future counts as today.
TEST(ColorMap, DateModesGroupByTheDayTheMapWasMade) {
    // Berlin is two hours ahead of UTC in June, so its 15 June begins at 22:00 UTC on the 14th.
    // Counting days in UTC would put the first case into past7Days.
    for (const Calendar& calendar : {Calendar::utc(), Calendar("Europe/Berlin")}) {
        const MapsAtTen at(calendar);
        std::vector<Row> rows{folder(-1, "root")};
        struct Case {
            std::int32_t modified;
            NodeColor color;
        };
        const Case cases[] = {
            {at.seconds(2024, 6, 15), dateColor(DateGroup::today)},
            {at.seconds(2024, 6, 14, 23, 59), dateColor(DateGroup::past7Days)},
            {at.seconds(2024, 6, 8), dateColor(DateGroup::past7Days)},
            {at.seconds(2024, 6, 7, 23, 59, 59), dateColor(DateGroup::past30Days)},
            {at.seconds(2023, 1, 1), dateColor(DateGroup::older)},
            {at.seconds(2025, 1, 1), dateColor(DateGroup::today)},
            {kNoDate, NodeColor::unknown()},
        };
        for (const Case& c : cases) {
            // The root is already in rows, so case i becomes node i + 1. The lookups below rely on
            // that.
            auto row = file(0, "f" + std::to_string(rows.size()), 1000);
            row.modified = c.modified;
            rows.push_back(row);
        }
        const auto tree = makeTree(rows);
        const ColorMap map = at.make(*tree, ColorMode::lastModified);
        EXPECT_TRUE(map.available());
        for (std::size_t i = 0; i < std::size(cases); ++i) {
            EXPECT_EQ(map.color(NodeID{static_cast<std::int32_t>(i + 1)}, *tree), cases[i].color)
                << calendar.timeZoneName() << " " << i;
        }
        // A file without a date falls into the unknown bucket, which group() names.
        EXPECT_EQ(map.group(NodeID{7}), ColorGroup::unknown());
        // The unknown bucket comes last, after the five date buckets.
        EXPECT_EQ(map.index(ColorGroup::unknown()), 5);
        // The seven files hold 1000 bytes each. The largest groups, today and past7Days, have 2000
        // of 7000.
        EXPECT_EQ(map.color(NodeID::root, *tree), NodeColor::mixed());  // no group holds half
    }
}

// A node without bytes has nothing in any bucket, so its colour comes from its own date instead.
// The two dates of each item differ where it matters, which shows that each mode reads its own
// field.
TEST(ColorMap, AnEmptyItemTakesItsOwnDate) {
    const MapsAtTen at;
    auto empty = file(1, "empty", 0);
    empty.modified = at.seconds(2020, 1, 1);
    empty.created = at.seconds(2024, 6, 15, 9);
    auto big = file(0, "big", 5 * MB);
    big.modified = at.seconds(2024, 6, 15, 8);
    big.created = at.seconds(2024, 6, 15, 8);
    auto sub = folder(0, "sub");
    sub.created = at.seconds(2024, 6, 14);
    const auto tree = makeTree({folder(-1, "root"), big, sub, empty});
    const ColorMap modified = at.make(*tree, ColorMode::lastModified);
    EXPECT_EQ(modified.color(NodeID{3}, *tree), dateColor(DateGroup::older));
    EXPECT_EQ(modified.color(NodeID{1}, *tree), dateColor(DateGroup::today));
    // The empty file from 2020 adds no bytes, so the root is coloured by the 5 MB of today alone.
    EXPECT_EQ(modified.color(NodeID::root, *tree), dateColor(DateGroup::today));
    const ColorMap created = at.make(*tree, ColorMode::created);
    EXPECT_EQ(created.color(NodeID{3}, *tree), dateColor(DateGroup::today));
    EXPECT_EQ(created.color(NodeID{2}, *tree), dateColor(DateGroup::past7Days));  // an empty folder: its own date
    // Shares count bytes, so the folder created on 14 June adds no past7Days entry, although it
    // has that colour itself.
    EXPECT_EQ(created.groupShares(NodeID::root, *tree),
              (std::vector<std::pair<ColorGroup, std::int64_t>>{{ColorGroup::date(DateGroup::today), 5 * MB}}));
}

TEST(ColorMap, ContentTypeTakesTheDominantCategory) {
    const MapsAtTen at;
    // Ids follow the row order: half is 1, thirds is 2, and the files are 3 to 7.
    const auto tree = makeTree({folder(-1, "root"), folder(0, "half"), folder(0, "thirds"), file(1, "a.mp4", 60),
                                file(1, "b.mp3", 60), file(2, "c.mp4", 30), file(2, "d.mp3", 30), file(2, "e.pdf", 30)});
    const ColorMap map = at.make(*tree, ColorMode::contentType);
    EXPECT_TRUE(map.available());
    ASSERT_EQ(map.groups().size(), 13u);
    EXPECT_EQ(map.groups()[9], ColorGroup::content(ContentCategory::caches));
    // Exactly half is enough. Video and music both hold 60 of 120, and the tie goes to video,
    // which has the lower index.
    EXPECT_EQ(map.color(NodeID{1}, *tree), NodeColor::group(ColorGroup::content(ContentCategory::video)));
    // 30 of 90 is below half for each category, so the colour is mixed and group() below gives
    // nothing. The shares are still available.
    EXPECT_EQ(map.color(NodeID{2}, *tree), NodeColor::mixed());
    EXPECT_EQ(map.color(NodeID{4}, *tree), NodeColor::group(ColorGroup::content(ContentCategory::music)));
    EXPECT_EQ(map.group(NodeID{1}), ColorGroup::content(ContentCategory::video));
    EXPECT_FALSE(map.group(NodeID{2}));
    EXPECT_EQ(map.groupShares(NodeID{2}, *tree),
              (std::vector<std::pair<ColorGroup, std::int64_t>>{{ColorGroup::content(ContentCategory::video), 30},
                                                                {ColorGroup::content(ContentCategory::music), 30},
                                                                {ColorGroup::content(ContentCategory::documents), 30}}));
    EXPECT_EQ(map.index(ColorGroup::content(ContentCategory::music)), 2);
    // Compares addresses: the colour map exposes the bucket map inside its content map rather than
    // a second copy.
    EXPECT_EQ(map.bucketMap(), &map.content()->map());
}

TEST(ColorMap, UsesTheContentMapItIsGiven) {
    const MapsAtTen at;
    const auto tree = makeTree({folder(-1, "root"), file(0, "a.mp4", 60)});
    const auto content = std::make_shared<const ContentMap>(*tree);
    const ColorMap map(*tree, ColorMode::contentType, content, nullptr, at.now, at.calendar, nullptr);
    // Comparing the pointers shows that the given map is shared and not rebuilt, which holds as
    // long as it was made for the same tree.
    EXPECT_EQ(map.content(), content);
}

TEST(ColorMap, MakesItsOwnContentForAnotherTreeOfTheSameShape) {
    const MapsAtTen at;
    // Both trees have four rows, so a check of the row count alone would take the content of one
    // for the other.
    const auto earlier = makeTree({folder(-1, "root"), folder(0, "mix"), file(1, "a.mp4", 60), file(1, "b.mp3", 60)});
    const auto tree = makeTree({folder(-1, "root"), file(0, "x.mp4", 10), file(0, "y.mp3", 20), file(0, "z.pdf", 30)});
    const auto content = std::make_shared<const ContentMap>(*earlier);
    // Sets the ground for the loop: the content map must belong to the earlier tree and not to
    // this one, or the loop would not exercise the replacement.
    ASSERT_TRUE(content->isFor(*earlier));
    ASSERT_FALSE(content->isFor(*tree));
    // Both modes take their colours from a content map, so both have to replace the wrong one.
    for (const ColorMode mode : {ColorMode::contentType, ColorMode::caches}) {
        const ColorMap map(*tree, mode, content, nullptr, at.now, at.calendar, nullptr);
        EXPECT_TRUE(map.isFor(*tree));
        EXPECT_FALSE(map.isFor(*earlier));
        ASSERT_NE(map.content(), nullptr);
        EXPECT_NE(map.content(), content);
        EXPECT_TRUE(map.content()->isFor(*tree));
        EXPECT_EQ(map.content()->category(NodeID{1}), ContentCategory::video);
    }
}

TEST(ColorMap, CachesShowTheShareOfCacheBytes) {
    const MapsAtTen at;
    // The blob lies in the folder named Caches and counts in full. The root holds 30 + 90 bytes,
    // which gives 30 ÷ 120 = 0.25.
    const auto tree = makeTree({folder(-1, "root"), folder(0, "Caches"), file(1, "blob", 30), file(0, "a.mp4", 90),
                                folder(0, "empty")});
    const ColorMap map = at.make(*tree, ColorMode::caches);
    EXPECT_EQ(map.color(NodeID{2}, *tree), NodeColor::share(1));
    EXPECT_EQ(map.color(NodeID{3}, *tree), NodeColor::share(0));
    EXPECT_EQ(map.color(NodeID{1}, *tree), NodeColor::share(1));
    EXPECT_EQ(map.color(NodeID::root, *tree), NodeColor::share(0.25));
    // With no bytes there is no share to compute, and unlike a date or a hidden flag there is no
    // value of the folder's own to use instead.
    EXPECT_EQ(map.color(NodeID{4}, *tree), NodeColor::unknown());  // a folder without bytes
    // This mode knows only the caches group, at the same index 9 it has among the content groups.
    // Nodes get a share and never a group.
    EXPECT_EQ(map.index(ColorGroup::content(ContentCategory::caches)), 9);
    EXPECT_FALSE(map.index(ColorGroup::content(ContentCategory::video)));
    EXPECT_FALSE(map.group(NodeID{2}));
}

// The share is hidden bytes ÷ all bytes, here 25 ÷ 100 at the root. A file without bytes falls
// back on its own flag, so .empty gives 1 and blank gives 0.
TEST(ColorMap, HiddenModeShowsTheHiddenShare) {
    const MapsAtTen at;
    auto hiddenFile = file(0, ".secret", 25);
    hiddenFile.hidden = 3;
    auto emptyHidden = file(0, ".empty", 0);
    emptyHidden.hidden = 3;
    const auto tree = makeTree({folder(-1, "root"), hiddenFile, file(0, "seen", 75), emptyHidden, file(0, "blank", 0)});
    const ColorMap map = at.make(*tree, ColorMode::hiddenFromFinder);
    EXPECT_EQ(map.groups(), (std::vector<ColorGroup>{ColorGroup::visible(), ColorGroup::hidden()}));
    EXPECT_EQ(map.color(NodeID::root, *tree), NodeColor::share(0.25));
    EXPECT_EQ(map.color(NodeID{1}, *tree), NodeColor::share(1));
    EXPECT_EQ(map.color(NodeID{3}, *tree), NodeColor::share(1));
    EXPECT_EQ(map.color(NodeID{4}, *tree), NodeColor::share(0));
    EXPECT_FALSE(map.group(NodeID::root));  // not a group mode
    // Totals follow the order of groups(): visible first, then hidden. They exist although group()
    // gives nothing in this mode.
    EXPECT_EQ(map.bucketTotals(NodeID::root, *tree), (BucketTotals{{75, 25}}));
}

TEST(ColorMap, ATreeWithoutDetailsOnlyHasTheContentOwnerAndCacheModes) {
    const MapsAtTen at;
    const auto tree = makeTree({folder(-1, "root"), file(0, "a.mp4", 10)}, /*withDetails=*/false);
    // The second list gives each row the position of its owner in the first, here macOS for both.
    // The index is passed so that the owner mode can't fail for lack of one.
    const FakeOwnerIndex owners({{"system:macos", "macOS"}}, {0, 0});
    for (const ColorMode mode : kAllColorModes) {
        EXPECT_EQ(isAvailable(mode, *tree),
                  mode == ColorMode::contentType || mode == ColorMode::owner || mode == ColorMode::caches);
        const ColorMap map = at.make(*tree, mode, nullptr, &owners);
        EXPECT_EQ(map.available(), isAvailable(mode, *tree)) << rawValue(mode);
        // An unavailable map must still answer each query. bucketTotals() gives no value at all
        // here, which differs from the zeros for a row outside the tree.
        if (!map.available()) {
            EXPECT_EQ(map.color(NodeID{1}, *tree), NodeColor::unknown()) << rawValue(mode);
            EXPECT_FALSE(map.group(NodeID{1}));
            EXPECT_TRUE(map.groupShares(NodeID{1}, *tree).empty());
            EXPECT_FALSE(map.bucketTotals(NodeID{1}, *tree));
        }
    }
    // Details alone decide, so even a root without bytes has every mode. isAvailable() sees only
    // the tree and can't tell whether an owner index will be there.
    const auto detailed = makeTree({folder(-1, "root")});
    for (const ColorMode mode : kAllColorModes) EXPECT_TRUE(isAvailable(mode, *detailed));
}

// The ratio is allocated ÷ logical bytes, 40 ÷ 100 = 0.4 for packed. A logical size of zero can't
// be divided by, so sparse is unknown in spite of its 8 bytes.
TEST(ColorMap, OnDiskVsSizeIsTheRatioOfAllocatedToLogical) {
    const MapsAtTen at;
    auto compressed = file(0, "packed", 40);
    compressed.logical = 100;
    auto emptyLogical = file(0, "sparse", 8);
    emptyLogical.logical = 0;
    auto partial = folder(0, "partial");
    // The flag marks the allocated size as a lower bound, so a ratio from it would mislead and the
    // folder stays unknown. Its child x has no such flag and gets 10 ÷ 10.
    partial.flags = NodeFlags::allocatedLowerBound;
    const auto tree = makeTree({folder(-1, "root"), compressed, emptyLogical, partial, file(3, "x", 10)});
    const ColorMap map = at.make(*tree, ColorMode::onDiskVsSize);
    // A ratio can't be summed up in groups, so this mode has neither groups nor a bucket map.
    EXPECT_TRUE(map.groups().empty());
    EXPECT_EQ(map.bucketMap(), nullptr);
    EXPECT_EQ(map.color(NodeID{1}, *tree), NodeColor::ratio(0.4));
    EXPECT_EQ(map.color(NodeID{2}, *tree), NodeColor::unknown());
    EXPECT_EQ(map.color(NodeID{3}, *tree), NodeColor::unknown());
    EXPECT_EQ(map.color(NodeID{4}, *tree), NodeColor::ratio(1));
}

// The tree itself supports the owner mode. It is the missing index that makes the map unavailable,
// and callers then get empty answers from each query.
TEST(ColorMap, OwnerModeWithoutAnIndexIsUnavailable) {
    const MapsAtTen at;
    const auto tree = makeTree({folder(-1, "root"), file(0, "a", 10)});
    const ColorMap map = at.make(*tree, ColorMode::owner);
    EXPECT_FALSE(map.available());
    EXPECT_EQ(map.owner(), nullptr);
    EXPECT_TRUE(map.groups().empty());
    EXPECT_EQ(map.color(NodeID{1}, *tree), NodeColor::unknown());
    EXPECT_FALSE(map.group(NodeID{1}));
    EXPECT_TRUE(map.groupShares(NodeID::root, *tree).empty());
    EXPECT_FALSE(map.ownerName(ColorGroup::macOS()));
}

TEST(ColorMap, OwnerModeColoursByTheOwnerMap) {
    const MapsAtTen at;
    const auto tree = makeTree({folder(-1, "root"), folder(0, "Editor"), folder(0, "System"), file(1, "doc", 30),
                                file(2, "lib", 50), file(0, "loose", 20)});
    // The second list runs in row order: root 2, Editor 1, System 0, doc 1, lib 0, loose 2. The
    // order of the first list becomes the order of the groups and the totals.
    const FakeOwnerIndex index({{"system:macos", "macOS"}, {"app:org.example.editor", "Editor"}, {"system:no-owner", "No owner"}},
                               {2, 1, 0, 1, 0, 2});
    const ColorMap map = at.make(*tree, ColorMode::owner, nullptr, &index);
    ASSERT_TRUE(map.available());
    ASSERT_NE(map.owner(), nullptr);
    const ColorGroup editor = ColorGroup::owner({"app:org.example.editor", "Editor"});
    EXPECT_EQ(map.color(NodeID{1}, *tree), NodeColor::group(editor));
    EXPECT_EQ(map.color(NodeID{2}, *tree), NodeColor::group(ColorGroup::macOS()));
    // The index assigns the root itself to no-owner, but the bytes below it decide, and exactly
    // half is enough for macOS.
    EXPECT_EQ(map.color(NodeID::root, *tree), NodeColor::group(ColorGroup::macOS()));  // 50 of 100
    EXPECT_EQ(map.group(NodeID{5}), ColorGroup::noOwner());
    // The lookup goes by key, so a group with an outdated name still finds its bucket.
    EXPECT_EQ(map.index(ColorGroup::owner({"app:org.example.editor", "renamed"})), 1);
    EXPECT_EQ(map.groupShares(NodeID::root, *tree),
              (std::vector<std::pair<ColorGroup, std::int64_t>>{
                  {ColorGroup::macOS(), 50}, {editor, 30}, {ColorGroup::noOwner(), 20}}));
    EXPECT_EQ(map.bucketTotals(NodeID::root, *tree), (BucketTotals{{50, 30, 20}}));
    EXPECT_EQ(map.ownerName(editor), "Editor");
    EXPECT_EQ(map.ownerName(ColorGroup::macOS()), "macOS");
    // otherApps has an owner key, but this index doesn't list it. hidden has no owner key at all.
    EXPECT_FALSE(map.ownerName(ColorGroup::otherApps()));
    EXPECT_FALSE(map.ownerName(ColorGroup::hidden()));
}

// Here the root has 4 MB and no child rows, so the bytes can be split only by the stored rest
// parts. In each mode the parts add up to the same 4 MB.
TEST(ColorMap, RestsOfARebuiltTreeColourItsFolders) {
    const MapsAtTen at;
    const std::int32_t today = at.calendar.dayNumber(at.now);
    auto stored = std::make_shared<RestBuckets>();
    // A modified part carries a day number and not a date group, so the group is worked out
    // against the day of the map. 400 days back falls into older.
    stored->append(std::vector<RestPart>{{RestMode::modified, today, 1 * MB},
                                         {RestMode::modified, today - 400, 3 * MB},
                                         {RestMode::hidden, 0, 3 * MB},
                                         {RestMode::hidden, 1, 1 * MB},
                                         {RestMode::content, 0, 4 * MB}});
    auto root = folder(-1, "root", 4 * MB);
    root.modified = at.seconds(2024, 6, 15, 9);
    const auto tree = makeTree({root}, true, stored);

    const ColorMap modified = at.make(*tree, ColorMode::lastModified);
    EXPECT_EQ(modified.bucketTotals(NodeID::root, *tree), (BucketTotals{{1 * MB, 0, 0, 0, 3 * MB, 0}}));
    // Older holds 3 of 4 MB and wins, although the root's own date is today. The own date counts
    // only when there are no bytes.
    EXPECT_EQ(modified.color(NodeID::root, *tree), dateColor(DateGroup::older));
    // One of the 4 MB is stored as hidden, which gives 0.25.
    EXPECT_EQ(at.make(*tree, ColorMode::hiddenFromFinder).color(NodeID::root, *tree), NodeColor::share(0.25));
    EXPECT_EQ(at.make(*tree, ColorMode::contentType).color(NodeID::root, *tree),
              NodeColor::group(ColorGroup::content(ContentCategory::video)));

    // Rests given by the caller take the place of the tree's own.
    RestBuckets given;
    given.append(std::vector<RestPart>{{RestMode::modified, today, 4 * MB}});
    EXPECT_EQ(at.make(*tree, ColorMode::lastModified, &given).color(NodeID::root, *tree), dateColor(DateGroup::today));
}

TEST(ColorMap, RowsOutsideTheTreeHaveNoGroupOrShares) {
    const MapsAtTen at;
    const auto tree = makeTree({folder(-1, "root"), file(0, "a.mp4", 10)});
    const ColorMap map = at.make(*tree, ColorMode::contentType);
    EXPECT_FALSE(map.group(NodeID{7}));
    EXPECT_TRUE(map.groupShares(NodeID{7}, *tree).empty());
    // In an available mode an unknown row gives a zero for each of the 13 content groups, so
    // callers can add the totals without a special case.
    EXPECT_EQ(map.bucketTotals(NodeID{7}, *tree), BucketTotals{std::vector<std::int64_t>(13, 0)});
}

// Without bytes the date and hidden modes fall back on the root's own values. The content type has
// no such fallback and gives mixed, while the cache and on-disk modes give unknown.
TEST(ColorMap, AZeroByteTreeHasNoSharesButItsOwnDatesAndFlags) {
    const MapsAtTen at;
    auto root = folder(-1, "root");
    root.modified = at.seconds(2024, 6, 1);
    root.hidden = 2;
    const auto tree = makeTree({root, file(0, "a.mp4", 0)});
    EXPECT_EQ(at.make(*tree, ColorMode::contentType).color(NodeID::root, *tree), NodeColor::mixed());
    // 1 June is 14 days before the map was made, hence past30Days.
    EXPECT_EQ(at.make(*tree, ColorMode::lastModified).color(NodeID::root, *tree), dateColor(DateGroup::past30Days));
    EXPECT_EQ(at.make(*tree, ColorMode::created).color(NodeID::root, *tree), NodeColor::unknown());
    EXPECT_EQ(at.make(*tree, ColorMode::hiddenFromFinder).color(NodeID::root, *tree), NodeColor::share(1));
    EXPECT_EQ(at.make(*tree, ColorMode::caches).color(NodeID::root, *tree), NodeColor::unknown());
    EXPECT_EQ(at.make(*tree, ColorMode::onDiskVsSize).color(NodeID::root, *tree), NodeColor::unknown());
    // The root has a colour in this mode but no shares, because shares are made from bytes and
    // never from the fallback date.
    EXPECT_TRUE(at.make(*tree, ColorMode::lastModified).groupShares(NodeID::root, *tree).empty());
}
