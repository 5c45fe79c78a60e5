/*
 * Checks how a volume's readings, given in any order, turn into the figures of its timeline.
 * Readings are first reduced to one point per calendar day within 90 days of the newest; jumps,
 * pace, forecast and ranges are then derived. These build on each other: the pace leaves the jumps
 * out, and the forecast divides the free space by the pace. `at` and `daily` make the readings
 * from free space, so a negative change means that the volume fills.
 */
#include "SablemereCore/History/VolumeTimeline.hpp"

#include <gtest/gtest.h>

#include <vector>

#include "SablemereCore/History/VolumeMeasurement.hpp"
#include "SablemereCore/Platform/Calendar.hpp"

namespace sablemere {
namespace {

constexpr double kDay = 86'400;
constexpr std::int64_t GB = 1'000'000'000;
constexpr std::int64_t TB = 1'000 * GB;
// 2024-10-01 00:00 UTC.
const Date kStart{749'433'600};

VolumeMeasurement at(double days, std::int64_t available, std::int64_t total = TB) {
    return VolumeMeasurement{kStart.addingSeconds(days * kDay), total, available, std::nullopt};
}

/// Daily readings whose free space moves by the given changes from `available`.
std::vector<VolumeMeasurement> daily(std::int64_t available, const std::vector<std::int64_t>& changes,
                                     std::int64_t total = TB) {
    std::vector<VolumeMeasurement> readings{at(0, available, total)};
    // Change i lands on reading i + 1, so n changes make n + 1 readings. A jump's index below
    // therefore names the reading on which the new level first shows.
    for (std::size_t i = 0; i < changes.size(); ++i) {
        available += changes[i];
        readings.push_back(at(static_cast<double>(i + 1), available, total));
    }
    return readings;
}

VolumeTimeline timeline(const std::vector<VolumeMeasurement>& readings) {
    return VolumeTimeline(readings, Calendar::utc());
}

TEST(VolumeTimeline, WithoutReadingsIsFlat) {
    const VolumeTimeline t = timeline({});
    EXPECT_EQ(t, VolumeTimeline());
    EXPECT_TRUE(t.points.empty());
    EXPECT_FALSE(t.latest);
    EXPECT_EQ(t.dayCount, 0);
    EXPECT_TRUE(t.isSteady);
    EXPECT_EQ(t.automaticScale, VolumeTimeline::Scale::full);
    EXPECT_EQ(t.capacity, 1);
    EXPECT_EQ(t.pacePerDay, 0);
    EXPECT_FALSE(t.forecast);
    EXPECT_EQ(t.usedRange(VolumeTimeline::Scale::zoomed), (VolumeTimeline::UsedRange{0, 1}));
    EXPECT_EQ(t.usedChange(), 0);
    EXPECT_FALSE(t.hasEnoughPoints());
}

TEST(VolumeTimeline, OneReadingIsFlat) {
    const VolumeTimeline t = timeline({at(0, 300 * GB)});
    ASSERT_EQ(t.points.size(), 1u);
    EXPECT_EQ(t.latest, t.points[0]);
    EXPECT_EQ(t.capacity, TB);
    // One point has no spread yet: lowest and highest stay at 0, although 700 GB are used.
    EXPECT_EQ(t.lowestUsed, 0);
    EXPECT_EQ(t.highestUsed, 0);
    EXPECT_TRUE(t.isSteady);
    EXPECT_EQ(timeline({at(0, 0, 0)}).capacity, 1);
}

TEST(VolumeTimeline, EachDayIsItsEarliestReading) {
    // Given out of order: 12:00, 20:00, 08:00, and a second 08:00 that loses to the first one given.
    const VolumeTimeline t = timeline({at(0.5, 20 * GB), at(20.0 / 24, 30 * GB), at(8.0 / 24, 10 * GB),
                                       at(8.0 / 24, 99 * GB), at(-1, 5 * GB)});
    ASSERT_EQ(t.points.size(), 2u);
    // 10 GB instead of 99 GB: of two readings at the same moment the one given first counts, so
    // ordering by date must not swap equal dates.
    EXPECT_EQ(t.points[1], (VolumeTimeline::Point{kStart.addingSeconds(8 * 3600), TB, 10 * GB}));
    EXPECT_EQ(t.latest, (VolumeTimeline::Point{kStart.addingSeconds(20 * 3600), TB, 30 * GB}));
    EXPECT_EQ(t.dayCount, 2);
}

TEST(VolumeTimeline, DaysFollowTheCalendarsTimeZone) {
    // 23:00 and 01:00 UTC are two days in UTC and one in a zone two hours east.
    const std::vector readings{at(23.0 / 24, 10 * GB), at(25.0 / 24, 11 * GB)};
    EXPECT_EQ(VolumeTimeline(readings, Calendar::utc()).dayCount, 2);
    EXPECT_EQ(VolumeTimeline(readings, Calendar::fixedOffset(7200)).dayCount, 1);
}

TEST(VolumeTimeline, OnlyTheNinetyDaysBeforeTheNewestReadingAreShown) {
    const VolumeTimeline t = timeline({at(0, 100 * GB), at(119, 90 * GB)});
    // The day count covers both days, 119 days apart, while the points drop the older one. At
    // exactly 90 days, below, the older one still belongs.
    EXPECT_EQ(t.dayCount, 2);
    ASSERT_EQ(t.points.size(), 1u);
    EXPECT_EQ(t.points[0].available, 90 * GB);
    const VolumeTimeline edge = timeline({at(0, 100 * GB), at(90, 90 * GB)});
    EXPECT_EQ(edge.points.size(), 2u);
}

TEST(VolumeTimeline, JumpsAreFourTimesTheMedianChangeAndAtLeastFiveGigabytes) {
    // Magnitudes 1, 2, 3 and 100 GB: the element at position 2 is 3 GB, so the threshold is 12 GB.
    const VolumeTimeline t = timeline(daily(500 * GB, {-1 * GB, 2 * GB, -3 * GB, -100 * GB}));
    ASSERT_EQ(t.jumps.size(), 1u);
    EXPECT_EQ(t.jumps[0], (VolumeTimeline::Jump{4, kStart.addingSeconds(4 * kDay), -100 * GB}));
    // A median of 1 GB would give 4 GB: the floor of 5 GB holds, and a change of 4.9 GB is no jump.
    EXPECT_TRUE(timeline(daily(500 * GB, {-1 * GB, -1 * GB, -4'900'000'000})).jumps.empty());
    // Exactly 5 GB is a jump, so reaching the threshold is enough.
    EXPECT_EQ(timeline(daily(500 * GB, {-1 * GB, -1 * GB, -5 * GB})).jumps.size(), 1u);
}

TEST(VolumeTimeline, AtMostTheTwoLargestJumpsRemainButThePaceExcludesThemAll) {
    // The sorted magnitudes are 1, 1, 1, 1, 8, 12 and 20 GB. The middle one is 1 GB, so the floor
    // of 5 GB applies and three changes are jumps. The one of 8 GB is not listed, yet it stays out
    // of the pace.
    const VolumeTimeline t = timeline(daily(500 * GB, {-1 * GB, -8 * GB, -1 * GB, -20 * GB, -1 * GB, 12 * GB, -1 * GB}));
    ASSERT_EQ(t.jumps.size(), 2u);
    EXPECT_EQ(t.jumps[0].change, -20 * GB);
    EXPECT_EQ(t.jumps[1].change, 12 * GB);
    // 7 days with −20 GB in all, of which −16 GB were jumps.
    EXPECT_DOUBLE_EQ(t.pacePerDay, -4e9 / 7);
}

TEST(VolumeTimeline, JumpsOfEqualSizeKeepTheirOrder) {
    const VolumeTimeline t = timeline(daily(500 * GB, {0, 9 * GB, 0, -9 * GB, 0}));
    ASSERT_EQ(t.jumps.size(), 2u);
    EXPECT_EQ(t.jumps[0].index, 2);
    EXPECT_EQ(t.jumps[1].index, 4);
}

TEST(VolumeTimeline, AVolumeFillingTwoGigabytesADayGetsAForecastWithinAYear) {
    // Ten days at 2 GB leave 500 of 520 GB, and 500 / 2 gives 250 days. The steps are no jumps,
    // since four times their median is 8 GB; otherwise no pace would remain.
    const VolumeTimeline t = timeline(daily(520 * GB, std::vector<std::int64_t>(10, -2 * GB)));
    ASSERT_TRUE(t.forecast);
    EXPECT_DOUBLE_EQ(t.pacePerDay, -2e9);
    EXPECT_EQ(*t.forecast, (SpaceForecast{kStart, kStart.addingSeconds(10 * kDay), 500 * GB, 2e9}));
    EXPECT_DOUBLE_EQ(t.forecast->daysLeft(), 250);
    EXPECT_FALSE(t.isFillingWithoutForecast());
    EXPECT_FALSE(t.isSteady);
    EXPECT_EQ(t.usedChange(), 20 * GB);
}

TEST(VolumeTimeline, TooSlowForAForecastIsFillingWithoutOne) {
    // The 800 GB left last 400 days at 2 GB a day, which is past the year a forecast may reach.
    const VolumeTimeline t = timeline(daily(820 * GB, std::vector<std::int64_t>(10, -2 * GB)));
    EXPECT_FALSE(t.forecast);
    EXPECT_TRUE(t.isFillingWithoutForecast());
}

TEST(VolumeTimeline, LessThanABillionBytesOfMovementIsSteady) {
    // Nine days at 0.1 GB move 0.9 GB in all. A steady volume gets no forecast and does not count
    // as filling either.
    const VolumeTimeline t = timeline(daily(500 * GB, std::vector<std::int64_t>(9, -100'000'000)));
    EXPECT_TRUE(t.isSteady);
    EXPECT_FALSE(t.forecast);
    EXPECT_FALSE(t.isFillingWithoutForecast());
}

TEST(VolumeTimeline, TheScaleZoomsAtTheEdgesOfTheUsedShare) {
    struct Case {
        std::int64_t available;
        VolumeTimeline::Scale scale;
    };
    // Used shares of exactly 20 % and 80 % still zoom; with 799 GB free the share is 20.1 % and
    // the full scale stays.
    for (const auto& [available, scale] :
         {Case{800 * GB, VolumeTimeline::Scale::zoomed}, Case{200 * GB, VolumeTimeline::Scale::zoomed},
          Case{500 * GB, VolumeTimeline::Scale::full}, Case{799 * GB, VolumeTimeline::Scale::full},
          Case{100 * GB, VolumeTimeline::Scale::zoomed}}) {
        EXPECT_EQ(timeline({at(0, available), at(1, available)}).automaticScale, scale) << available;
    }
}

TEST(VolumeTimeline, UsedRanges) {
    using Range = VolumeTimeline::UsedRange;
    const VolumeTimeline steadyHalf = timeline({at(0, 500 * GB), at(1, 500 * GB)});
    // Without a spread, the margin is 2 GB to either side of the 500 GB used.
    EXPECT_EQ(steadyHalf.usedRange(VolumeTimeline::Scale::zoomed), (Range{498 * GB, 502 * GB}));
    EXPECT_EQ(steadyHalf.usedRange(VolumeTimeline::Scale::full), (Range{0, TB}));

    const VolumeTimeline wide = timeline({at(0, 500 * GB), at(1, 497 * GB)});
    // The margin is a fifth of the spread, 0.6 GB for 3 GB. For the spread of 1 GB below, a fifth
    // would be 0.2 GB, so the minimum of 0.5 GB applies.
    EXPECT_EQ(wide.usedRange(VolumeTimeline::Scale::zoomed), (Range{500 * GB - 600'000'000, 503 * GB + 600'000'000}));
    const VolumeTimeline narrow = timeline({at(0, 500 * GB), at(1, 499 * GB)});
    EXPECT_EQ(narrow.usedRange(VolumeTimeline::Scale::zoomed), (Range{500 * GB - 500'000'000, 501 * GB + 500'000'000}));

    // Nearly empty and nearly full volumes run to the end of the axis.
    EXPECT_EQ(timeline({at(0, 900 * GB), at(1, 900 * GB)}).usedRange(VolumeTimeline::Scale::zoomed),
              (Range{0, 102 * GB}));
    EXPECT_EQ(timeline({at(0, GB), at(1, GB)}).usedRange(VolumeTimeline::Scale::zoomed), (Range{997 * GB, TB}));
    // A steady margin beyond the capacity is clipped, and an empty span gets one byte.
    EXPECT_EQ(timeline({at(0, 0, 1), at(1, 0, 1)}).usedRange(VolumeTimeline::Scale::zoomed), (Range{0, 1}));
}

TEST(VolumeTimeline, ScalesByTheirTexts) {
    EXPECT_EQ(VolumeTimeline::scale("zoomed"), VolumeTimeline::Scale::zoomed);
    EXPECT_EQ(VolumeTimeline::scale("full"), VolumeTimeline::Scale::full);
    for (const char* text : {"Zoomed", "", "whole", "full "}) EXPECT_FALSE(VolumeTimeline::scale(text)) << text;
    EXPECT_EQ(VolumeTimeline::rawValue(VolumeTimeline::Scale::zoomed), "zoomed");
}

TEST(VolumeTimeline, FivePointsAreEnough) {
    EXPECT_FALSE(timeline(daily(500 * GB, {0, 0, 0})).hasEnoughPoints());
    EXPECT_TRUE(timeline(daily(500 * GB, {0, 0, 0, 0})).hasEnoughPoints());
}

TEST(VolumeTimeline, ReadingsAtTheLimitsOfSixtyFourBitsDoNotOverflow) {
    // The first used size would lie above the 64-bit range and the last one below it. They are
    // held at its two ends, and the change between them is held at the lower end again.
    const VolumeTimeline t = timeline({at(0, INT64_MIN, INT64_MAX), at(1, INT64_MAX, INT64_MAX), at(2, INT64_MIN, INT64_MIN),
                                       at(3, INT64_MAX, INT64_MIN)});
    EXPECT_EQ(t.points.size(), 4u);
    EXPECT_EQ(t.highestUsed, INT64_MAX);
    EXPECT_EQ(t.lowestUsed, INT64_MIN);
    EXPECT_EQ(t.usedChange(), INT64_MIN);
    EXPECT_FALSE(t.jumps.empty());
    (void)t.usedRange(VolumeTimeline::Scale::zoomed);
}

}  // namespace
}  // namespace sablemere
