/*
 * Checks the estimate of when a disk runs full, made either from two readings or as a trend
 * through several. Both ways give a rate in bytes per day and the free space at the latest
 * reading; the days left are the one divided into the other, and the full date counts on from that
 * reading. Readings are placed in days after a fixed start, so the expected figures can be worked
 * out by hand.
 */
#include "SablemereCore/History/SpaceForecast.hpp"

#include <gtest/gtest.h>

#include <vector>

namespace sablemere {
namespace {

constexpr double kDay = 86'400;
constexpr std::int64_t GB = 1'000'000'000;
const Date kStart{750'000'000};

// Days may be fractional: 0.5 is 43,200 seconds after the start.
SpaceForecast::Reading reading(double days, std::int64_t available) {
    return SpaceForecast::Reading{kStart.addingSeconds(days * kDay), available};
}

TEST(SpaceForecast, BetweenTwoReadings) {
    const auto forecast = SpaceForecast::between(reading(0, 301'500'000'000), reading(1, 300 * GB));
    ASSERT_TRUE(forecast);
    EXPECT_EQ(*forecast, (SpaceForecast{kStart, kStart.addingSeconds(kDay), 300 * GB, 1'500'000'000.0}));
    EXPECT_DOUBLE_EQ(forecast->daysLeft(), 200);
    // 1.5 GB went in a day, so 300 GB last 200 days, counted from the later reading on day 1: day
    // 201.
    EXPECT_EQ(forecast->fullDate(), kStart.addingSeconds(201 * kDay));
}

TEST(SpaceForecast, BetweenTwoReadingsNeedsADayAFillAndARunOutWithinAYear) {
    struct Case {
        double laterDay;
        std::int64_t earlier, later;
        const char* why;
    };
    // The first three cases each miss a single condition. A drop of 999,999,999 bytes a day would
    // leave about 300 days, within the year, so only its size rules it out. The difference between
    // the last two values does not fit in 64 bits and must still end in a refusal.
    for (const auto& [laterDay, earlier, later, why] :
         {Case{0.5, 400 * GB, 100 * GB, "12 hours apart"},
          Case{1, 601'500'000'000, 600 * GB, "400 days left"},
          Case{1, 300 * GB + 999'999'999, 300 * GB, "drop below a billion"},
          Case{1, 2 * GB, 0, "nothing free"},
          Case{1, 100 * GB, 120 * GB, "free space rising"},
          Case{1, INT64_MIN, INT64_MAX, "damaged readings"}}) {
        EXPECT_FALSE(SpaceForecast::between(reading(0, earlier), reading(laterDay, later))) << why;
    }
}

TEST(SpaceForecast, DaysLeftAndFullDate) {
    const SpaceForecast forecast{kStart, kStart.addingSeconds(kDay), 100 * GB, 2e9};
    EXPECT_DOUBLE_EQ(forecast.daysLeft(), 50);
    EXPECT_EQ(forecast.fullDate(), kStart.addingSeconds(51 * kDay));
}

TEST(SpaceForecast, TrendOfElevenDailyReadings) {
    std::vector<SpaceForecast::Reading> readings;
    // Added latest first, from day 10 down to day 0: the result must not depend on the order of
    // the readings.
    for (int day = 10; day >= 0; --day) readings.push_back(reading(day, 200 * GB - day * GB));
    const auto forecast = SpaceForecast::trend(readings, kStart.addingSeconds(10 * kDay + 3600));
    ASSERT_TRUE(forecast);
    EXPECT_EQ(forecast->bytesPerDay, 1e9);
    EXPECT_EQ(forecast->from, kStart);
    EXPECT_EQ(forecast->to, kStart.addingSeconds(10 * kDay));
    // The free space on day 10, the latest by date although it stands first in the list.
    EXPECT_EQ(forecast->available, 190 * GB);
    EXPECT_DOUBLE_EQ(forecast->bytesPerDay * 10, 10e9);
}

TEST(SpaceForecast, TrendCountsOnlyTheLastThirtyDaysUpToNow) {
    const Date now = kStart.addingSeconds(40 * kDay);
    // Old readings and one from the future would make a steep fall; without them the trend is flat.
    const std::vector<SpaceForecast::Reading> readings{reading(0, 900 * GB), reading(9, 800 * GB),
                                                       reading(20, 100 * GB), reading(25, 100 * GB),
                                                       reading(30, 100 * GB), reading(41, 1 * GB)};
    EXPECT_FALSE(SpaceForecast::trend(readings, now));
    // The window opens on day 10, and a reading exactly on that edge counts; without it only two
    // would remain, too few for a trend.
    EXPECT_TRUE(SpaceForecast::trend(std::vector{reading(10, 130 * GB), reading(20, 110 * GB), reading(30, 100 * GB)}, now));
}

TEST(SpaceForecast, TrendNeedsThreeReadingsOverThreeDays) {
    const Date now = kStart.addingSeconds(5 * kDay);
    EXPECT_FALSE(SpaceForecast::trend(std::vector{reading(0, 100 * GB), reading(4, 50 * GB)}, now));
    EXPECT_FALSE(SpaceForecast::trend(std::vector{reading(0, 100 * GB), reading(1, 80 * GB), reading(2, 50 * GB)}, now));
    // Exactly three days is enough; the line before has as many readings but spans two.
    EXPECT_TRUE(SpaceForecast::trend(std::vector{reading(0, 100 * GB), reading(1, 80 * GB), reading(3, 50 * GB)}, now));
    EXPECT_FALSE(SpaceForecast::trend(std::vector{reading(0, 100 * GB), reading(1, 80 * GB), reading(3, 0)}, now));
}

TEST(SpaceForecast, TrendNeedsAFillOfABillionBytes) {
    // Now is two days past the last reading. Only the time between readings counts towards the
    // fill, since five days at this rate would make 1.5 GB and pass.
    const Date now = kStart.addingSeconds(5 * kDay);
    // 300 MB a day over 3 days is a fill of 900 MB.
    EXPECT_FALSE(SpaceForecast::trend(
        std::vector{reading(0, 10 * GB), reading(1, 9'700'000'000), reading(2, 9'400'000'000), reading(3, 9'100'000'000)},
        now));
}

}  // namespace
}  // namespace sablemere
