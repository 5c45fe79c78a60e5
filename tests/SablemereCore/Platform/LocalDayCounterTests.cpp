#include "SablemereCore/Platform/LocalDayCounter.hpp"

#include <algorithm>
#include <climits>
#include <cstdint>
#include <random>
#include <vector>

#include <gtest/gtest.h>

using namespace sablemere;

// The counter remembers offset spans; every answer must still be the calendar's own, whatever order the
// moments come in: around each change of offset, across years in both directions, and at the range's ends.
TEST(LocalDayCounter, AgreesWithTheCalendarInEveryZoneAndOrder) {
    const std::vector<Calendar> calendars = {
        Calendar::utc(),
        Calendar::fixedOffset(-19800),
        Calendar("Europe/Berlin"),
        Calendar("America/New_York"),
        Calendar("Australia/Lord_Howe"),  // a half-hour daylight saving shift
        Calendar("Pacific/Apia"),         // skipped a whole day at the end of 2011
    };
    std::vector<std::int64_t> moments;
    // Every quarter hour through 2011 and 2024 catches each transition of these zones on both sides.
    for (const std::int64_t yearStart : {315'532'800LL, 725'846'400LL}) {
        for (std::int64_t s = yearStart; s < yearStart + 366LL * 86400; s += 900) moments.push_back(s);
    }
    std::mt19937_64 random(7);
    std::uniform_int_distribution<std::int64_t> anywhere(INT32_MIN, INT32_MAX);
    for (int i = 0; i < 20'000; ++i) moments.push_back(anywhere(random));
    for (const std::int64_t s : {std::int64_t{INT32_MIN}, std::int64_t{INT32_MAX}, std::int64_t{0}, std::int64_t{-1},
                                 std::int64_t{1'000'000'000'000}, std::int64_t{-1'000'000'000'000}}) {
        moments.push_back(s);
    }

    for (const Calendar& calendar : calendars) {
        SCOPED_TRACE(calendar.timeZoneName());
        LocalDayCounter inOrder(calendar);
        for (const std::int64_t s : moments) {
            ASSERT_EQ(inOrder.dayNumber(s), calendar.dayNumber(Date{static_cast<double>(s)})) << s;
        }
        std::vector<std::int64_t> shuffled = moments;
        std::shuffle(shuffled.begin(), shuffled.end(), random);
        LocalDayCounter mixed(calendar);
        for (const std::int64_t s : shuffled) {
            ASSERT_EQ(mixed.dayNumber(s), calendar.dayNumber(Date{static_cast<double>(s)})) << s;
        }
    }
}
