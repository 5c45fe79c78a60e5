/*
 * Checks how counts and lengths of time are put into words or a clock reading. The tables lean on
 * the edges: zero, negative values and numbers at the limits of 64 bits. The expected texts depend
 * on Qt's default locale, which the fixture sets before each test.
 */
#include "Ferrowind/Results/CountText.hpp"

#include <QLocale>
#include <gtest/gtest.h>

using namespace ferrowind;
using sablemere::Date;

namespace {

class CountText : public ::testing::Test {
protected:
    // A locale set by one test would leak into the next, as the German one at the end of
    // SingularOnlyForOne would, so each test starts by setting it again.
    void SetUp() override { QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates)); }
};

}  // namespace

TEST_F(CountText, SingularOnlyForOne) {
    struct Case {
        std::int64_t count;
        std::string items, objects, scans;
    };
    // Only exactly 1 is singular; 0 and -1 take the plural. INT64_MIN has no positive counterpart
    // in 64 bits, so a formatter that negated it first would overflow.
    const Case cases[] = {
        {1, "1 item", "1 object", "1 scan"},
        {0, "0 items", "0 objects", "0 scans"},
        {-1, "-1 items", "-1 objects", "-1 scans"},
        {12'345, "12,345 items", "12,345 objects", "12,345 scans"},
        {INT64_MIN, "-9,223,372,036,854,775,808 items", "-9,223,372,036,854,775,808 objects",
         "-9,223,372,036,854,775,808 scans"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(itemCountText(c.count), c.items);
        EXPECT_EQ(objectCountText(c.count), c.objects);
        EXPECT_EQ(scanCountText(c.count), c.scans);
    }
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    EXPECT_EQ(itemCountText(12'345), "12.345 items");
}

TEST_F(CountText, ElapsedAsAClockReading) {
    const Date start{1000};
    // Fractions are cut, not rounded (5.9 gives 0:05), and a negative span reads 0:00. Hours
    // appear from 3600 on. The 1e300 row stops at the largest 64-bit count, 9223372036854775807
    // seconds, which is 2562047788015215 hours, 30 minutes and 7 seconds.
    const std::pair<double, std::string> cases[] = {
        {-30, "0:00"}, {0, "0:00"}, {5.9, "0:05"}, {65, "1:05"}, {3599, "59:59"}, {3600, "1:00:00"},
        {3661, "1:01:01"}, {36000, "10:00:00"}, {1e300, "2562047788015215:30:07"},
    };
    for (const auto& [seconds, text] : cases) EXPECT_EQ(elapsedText(start, start.addingSeconds(seconds)), text) << seconds;
}

TEST_F(CountText, DurationsInUnitsLeaveOutZeros) {
    // Hours are the largest unit: 90061 is 25 × 3600 + 60 + 1, so it reads 25 hr and not a day.
    // When every unit is zero, or the value is negative, "0 sec" remains so that the text isn't
    // empty.
    const std::pair<std::int64_t, std::string> cases[] = {
        {0, "0 sec"},   {45, "45 sec"},         {60, "1 min"},         {65, "1 min, 5 sec"},
        {7203, "2 hr, 3 sec"}, {7260, "2 hr, 1 min"}, {90061, "25 hr, 1 min, 1 sec"}, {-5, "0 sec"},
    };
    for (const auto& [seconds, text] : cases) EXPECT_EQ(durationUnitsText(seconds), text) << seconds;
    EXPECT_EQ(stallText(10), "No new items for 10 sec. The disk may be slow or not responding.");
}
