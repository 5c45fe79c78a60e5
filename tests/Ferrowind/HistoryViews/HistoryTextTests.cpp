/*
 * Pins the wording of dates, ages, forecasts, sizes, period labels and change summaries by
 * comparing finished strings, so a changed space, arrow or dash fails here. Tests that depend on
 * the calendar run through a parameterized fixture, once for each zone named at the instantiation;
 * those about durations, sizes and names run once. Comparisons are built from two small snapshots,
 * the earlier one first, and handed to the text functions with a locale. The application's clock
 * is shared state: the test that sets it must clear it again, since others expect dates without a
 * year.
 */
#include "Ferrowind/HistoryViews/HistoryText.hpp"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/SablemereCore/History/HistoryAnalysisFixtures.hpp"
#include "Ferrowind/Platform/TextClock.hpp"
#include "SablemereCore/History/SpaceForecast.hpp"

using namespace ferrowind;
using namespace sablemere::analysisfixture;
using sablemere::Calendar;
using sablemere::Date;
using sablemere::HistoryPeriod;
using sablemere::NodeFlags;
using sablemere::NodeKind;
using sablemere::PlaceChange;
using sablemere::SnapshotChange;
using sablemere::SnapshotComparison;

namespace {

// Marks a folder whose contents a scan couldn't read, so its size is merely a lower bound. Folders
// above it carry the lower bound flag alone.
constexpr NodeFlags kUnread = NodeFlags::allocatedLowerBound | NodeFlags::contentsUnread;

// Each text is pinned in two zones; the dates are local times of the zone at hand.
class HistoryTextInZone : public testing::TestWithParam<const char*> {
protected:
    // The same calendar builds the dates and formats them, which is why one expected text holds in
    // both zones.
    TextLocale locale = TextLocale::enUS(Calendar(GetParam()));
    Date local(int year, int month, int day, int hour = 0, int minute = 0) const {
        return locale.calendar.date({year, month, day, hour, minute, 0});
    }
    Options on(Date date) const { return at(date); }
};

}  // namespace

TEST_P(HistoryTextInZone, Dates) {
    const Date d = local(2025, 3, 12, 15, 7);
    EXPECT_EQ(shortDateText(d, locale), "Mar 12");
    EXPECT_EQ(dateTimeText(d, locale), "Mar 12, 2025 at 3:07 PM");
    EXPECT_EQ(timeText(d, locale), "3:07 PM");
    EXPECT_EQ(comparisonStartText(local(2025, 3, 12, 9), d, locale), "9:00 AM");
    // Only 15 hours and 8 minutes before d, yet shown as a date: a crossed midnight decides, not
    // the length of the gap.
    EXPECT_EQ(comparisonStartText(local(2025, 3, 11, 23, 59), d, locale), "Mar 11");
}

// "since Dec 18" a year back read as this year's. With the application's clock set, a date of another year
// carries its year in the window's and the notifications' short dates and in the forecast's day.
TEST_P(HistoryTextInZone, ADateOfAnotherYearCarriesItsYear) {
    const Date now = local(2026, 1, 10, 12);
    TextClock::set(std::make_shared<const sablemere::FixedClock>(now));
    // Clears the clock however the test is left. A clock still standing in 2026 would add a year
    // to the 2025 dates that the other tests expect without one.
    struct Restore {
        ~Restore() { TextClock::set(nullptr); }
    } restore;
    EXPECT_EQ(shortDateText(local(2026, 1, 2, 9), locale), "Jan 2");
    EXPECT_EQ(shortDateText(local(2025, 12, 18, 0, 53), locale), "Dec 18, 2025");
    EXPECT_EQ(comparisonStartText(local(2025, 12, 18), local(2026, 1, 2), locale), "Dec 18, 2025");
    // 300 GB at 1.5 GB a day last 200 days, counted from the end of the measured span: January 9
    // plus 200 days is July 28, within the clock's year and so without a year. The span's start in
    // 2025 gets one.
    sablemere::SpaceForecast forecast;
    forecast.from = local(2025, 12, 20, 12);
    forecast.to = local(2026, 1, 9, 12);
    forecast.available = 300'000'000'000;
    forecast.bytesPerDay = 1.5e9;
    EXPECT_EQ(forecastSentence(forecast, locale),
              "If space keeps going as it did from Dec 20, 2025 to Jan 9 (1.50 GB a day), the 300 GB available run out "
              "in about 7 months, around July 28.");
    // A third of the pace makes it 600 days, which end in 2027, so the day now carries its year.
    forecast.bytesPerDay = 0.5e9;
    EXPECT_TRUE(forecastSentence(forecast, locale).ends_with(", around September 1, 2027.")) << forecastSentence(forecast, locale);
}

TEST_P(HistoryTextInZone, Ages) {
    const Date now = local(2025, 3, 12, 15, 7);
    struct Case { double secondsAgo; const char* text; };
    // The rows sit on the limits: below 60 seconds is "just now", from 86400 seconds "yesterday",
    // from 172800 the full date. A negative age is a time still ahead, as after a clock was set
    // back, and must not give a negative count.
    for (const auto& c : {Case{0, "just now"}, Case{59.9, "just now"}, Case{-3600, "just now"},
                          Case{60, "1 minute ago"}, Case{3 * 3600, "3 hours ago"}, Case{86400, "yesterday"},
                          Case{172799, "yesterday"}, Case{172800, "Mar 10, 2025 at 3:07 PM"}}) {
        EXPECT_EQ(ageText(now.addingSeconds(-c.secondsAgo), now, locale), c.text) << c.secondsAgo;
    }
}

TEST_P(HistoryTextInZone, ForecastSentence) {
    sablemere::SpaceForecast forecast;
    forecast.from = local(2025, 3, 1, 12);
    forecast.to = local(2025, 3, 11, 12);
    forecast.available = 300'000'000'000;
    forecast.bytesPerDay = 1.5e9;
    // 200 days from March 11 end on September 27. Berlin changes its clocks on the way, and the
    // hour gained must not move the day.
    EXPECT_EQ(forecastSentence(forecast, locale),
              "If space keeps going as it did from Mar 1 to Mar 11 (1.50 GB a day), the 300 GB available run out "
              "in about 7 months, around September 27.");
}

TEST_P(HistoryTextInZone, PeriodLabels) {
    const Date now = local(2025, 3, 12, 15, 7);
    const SnapshotComparison sameDay(snapshot({{"", 1}}, on(local(2025, 3, 12, 9))), snapshot({{"", 2}}, on(now)));
    const SnapshotComparison threeDays(snapshot({{"", 1}}, on(local(2025, 3, 9, 9))), snapshot({{"", 2}}, on(now)));
    // Without a comparison there is no start to name, so the period's own name stands in. With
    // one, the label tells where the comparison really starts, here three days back and not a
    // week.
    EXPECT_EQ(periodLabel(HistoryPeriod::week, nullptr, locale), "Past Week");
    EXPECT_EQ(periodLabel(HistoryPeriod::week, &threeDays, locale), "Since Mar 9");
    EXPECT_EQ(periodLabel(HistoryPeriod::yesterday, &threeDays, locale), "Yesterday");
    // "Yesterday" gives way to a time when both scans are from today, and stays when the earlier
    // scan is older, as in the line above.
    EXPECT_EQ(periodLabel(HistoryPeriod::yesterday, &sameDay, locale), "Since 9:00 AM");
    for (const auto* c : {&sameDay, &threeDays}) EXPECT_EQ(periodLabel(HistoryPeriod::all, c, locale), "All Time");
}

TEST_P(HistoryTextInZone, SummaryLines) {
    const Date from = local(2025, 3, 10, 8);
    const Date to = local(2025, 3, 12, 15, 7);
    // "n" was made after the earlier scan, as the later one read it: it is new.
    Options later = on(to);
    later.colors = true;
    later.created = {{"n", from.addingSeconds(60)}};
    // The root gains 500 B, as does a, which is therefore named as the place of most growth.
    // Inside b, x gains 200 B and y loses 150 B while b itself stays at 600 B.
    const SnapshotComparison c(
        snapshot({{"", 1000}, {"a", 400}, {"b", 600}, {"b/x", 100}, {"b/y", 300}}, on(from)),
        snapshot({{"", 1500}, {"a", 900}, {"b", 600}, {"b/x", 300}, {"b/y", 150}, {"n", 100}}, later));
    EXPECT_EQ(changeSummaryLine(c, "", locale), "Since Mar 10: ▲ 500 B · most in a (▲ 500 B)");
    // Nothing is recorded beneath a, so there is no place to point to and the suffix is left out.
    EXPECT_EQ(changeSummaryLine(c, "a", locale), "Since Mar 10: ▲ 500 B");
    EXPECT_EQ(changeSummaryLine(c, "n", locale), "Since Mar 10: new · ▲ 100 B");
    // Unchanged as a whole, yet something inside moved.
    EXPECT_EQ(changeSummaryLine(c, "b", locale), "Since Mar 10: no noticeable change here · most in x (▲ 200 B)");

    // Equal sizes with nothing moved inside give the plain "no change", unlike b above. Both scans
    // are from one day, so the start is a time.
    const SnapshotComparison still(snapshot({{"", 10}}, on(local(2025, 3, 12, 9))), snapshot({{"", 10}}, on(to)));
    EXPECT_EQ(changeSummaryLine(still, "", locale), "Since 9:00 AM: no change");
}

// Berlin is an hour ahead of UTC in March: a text formatted in UTC by mistake would read 2:07 PM
// there instead of 3:07 PM, which the UTC run alone couldn't show.
INSTANTIATE_TEST_SUITE_P(Zones, HistoryTextInZone, testing::Values("UTC", "Europe/Berlin"));

// Time 0 is what a file system writes where it knows no date: it reads as no date, the second after it as a date.
TEST(HistoryText, TheEpochReadsAsNoDate) {
    const TextLocale utc = TextLocale::enUS(Calendar::utc());
    const Date epoch = Date::fromUnixSeconds(0);
    const Date now = Date::fromUnixSeconds(1'750'000'000);
    // Half a second still belongs to second 0, so fractions are covered too.
    for (const Date date : {epoch, Date::fromUnixSeconds(0.5)}) {
        EXPECT_EQ(shortDateText(date, utc), "\u2014");
        EXPECT_EQ(dateTimeText(date, utc), "\u2014");
        EXPECT_EQ(timeText(date, utc), "\u2014");
        EXPECT_EQ(ageText(date, now, utc), "\u2014");
    }
    // The neighbours on both sides are real dates, so a time before 1970 isn't taken for a missing
    // one.
    EXPECT_EQ(dateTimeText(Date::fromUnixSeconds(1), utc), "Jan 1, 1970 at 12:00 AM");
    EXPECT_EQ(dateTimeText(Date::fromUnixSeconds(-1), utc), "Dec 31, 1969 at 11:59 PM");
}

TEST(HistoryText, Durations) {
    struct Case { double days; const char* text; };
    // The unit is chosen from the unrounded days and the count rounded afterwards: 13.5 is below
    // 14 and reads "14 days", while 14 itself reads "2 weeks". 59.9 days are 8.6 weeks, hence 9,
    // and 0.99 isn't rounded up to a day.
    for (const auto& c : {Case{0, "less than a day"}, Case{0.99, "less than a day"}, Case{1.0, "a day"},
                          Case{1.49, "a day"}, Case{1.5, "2 days"}, Case{13.5, "14 days"}, Case{14, "2 weeks"},
                          Case{59.9, "9 weeks"}, Case{60, "2 months"}, Case{200, "7 months"}}) {
        EXPECT_EQ(durationText(c.days), c.text) << c.days;
    }
}

TEST(HistoryText, Sizes) {
    const TextLocale en = TextLocale::enUS();
    struct Case { std::int64_t bytes; const char* compact; };
    // Below ten of a unit one decimal is kept, judged before rounding: 9,960 bytes read "10.0 KB"
    // but 10,000 read "10 KB". Gigabytes are the largest unit, so 2.5 trillion bytes become 2,500
    // GB.
    for (const auto& c : {Case{0, "0 B"}, Case{999, "999 B"}, Case{1'000, "1.0 KB"}, Case{9'960, "10.0 KB"},
                          Case{10'000, "10 KB"}, Case{2'000'000, "2.0 MB"}, Case{730'000'000, "730 MB"},
                          Case{2'500'000'000'000, "2,500 GB"}}) {
        EXPECT_EQ(compactSizeText(c.bytes, en), c.compact) << c.bytes;
    }
    TextLocale german = en;
    // The decimal mark comes first, then the mark between thousands.
    german.numbers = {",", "."};
    EXPECT_EQ(compactSizeText(2'500'000'000'000, german), "2.500 GB");
    EXPECT_EQ(compactSizeText(1'500, german), "1,5 KB");

    EXPECT_EQ(signedSizeText(-1'500, en), "\u22121.50 KB");
    EXPECT_EQ(signedSizeText(0, en), "+0 B");
    EXPECT_EQ(signedSizeText(1'250'000'000, en), "+1.25 GB");
    // The magnitude of INT64_MIN is one more than the type can hold, so negating it would
    // overflow. The text shows INT64_MAX instead.
    EXPECT_EQ(signedSizeText(INT64_MIN, en), "\u2212" + sablemere::ByteFormat::string(INT64_MAX));

    // A year is 365 times the day: 2 MB become 730 MB.
    EXPECT_EQ(historyCostText(2'000'000, en), "A day of history takes about 2.0 MB; a year, 730 MB at most.");
    // A year of the largest count is held at the largest count, not wrapped to a negative one.
    EXPECT_EQ(historyCostText(INT64_MAX / 2, en),
              "A day of history takes about 4,611,686,018 GB; a year, 9,223,372,037 GB at most.");
}

TEST(HistoryText, PeriodNames) {
    std::vector<std::string> names;
    // Pins the order of the list as well as the names, so a period added or moved shows up here.
    for (const auto period : sablemere::kAllHistoryPeriods) names.push_back(comparisonPeriodName(period));
    EXPECT_EQ(names, (std::vector<std::string>{"Yesterday", "Day Before Yesterday", "Past Week", "Past Month",
                                               "Past 3 Months", "Past 6 Months", "Past Year", "All Time"}));
}

TEST(HistoryText, NameLists) {
    using Place = SnapshotComparison::ReadByOneScan;
    // The first place lies in a subfolder, to show that the last part of the path alone is named.
    const std::vector<Place> places{{"x/a", "/d/x/a", 1, true}, {"b", "/d/b/", 1, true}, {"c", "/d/c", 1, true},
                                    {"d", "/d/d", 1, true}, {"e", "/d/e", 1, true}};
    const std::span<const Place> all(places);
    EXPECT_EQ(nameListText(all.first(1)), "a");
    EXPECT_EQ(nameListText(all.first(2)), "a and b");
    EXPECT_EQ(nameListText(all.first(3)), "a, b, and c");
    // Three names are the most that are listed. From the fourth place on the rest is counted, and
    // the comma before "and" goes.
    EXPECT_EQ(nameListText(all.first(4)), "a, b, c and 1 more");
    EXPECT_EQ(nameListText(all), "a, b, c and 2 more");
}

TEST(HistoryText, PartialReadExplanations) {
    // Music was read by one scan; which one decides the words.
    const std::vector<Item> read{{"", 1000}, {"Users", 900}, {"Users/Music", 400}, {"Users/Docs", 100}};
    const std::vector<Item> unread{{"", 750, NodeKind::directory, NodeFlags::allocatedLowerBound},
                                   {"Users", 650, NodeKind::directory, NodeFlags::allocatedLowerBound},
                                   {"Users/Music", 100, NodeKind::directory, kUnread},
                                   {"Users/Docs", 150}};
    // The same two snapshots in both orders: the folder missed by the later scan is missed by the
    // earlier one once they are swapped.
    const SnapshotComparison unreadNow(snapshot(read), snapshot(unread));
    const SnapshotComparison unreadBefore(snapshot(unread), snapshot(read));
    EXPECT_EQ(partialReadExplanation(unreadNow, "Users", false),
              "Music wasn't read in the latest scan, so this is the change of what both scans read.");
    // The last argument adds the closing sentence that leads into a list of items unreadable now.
    EXPECT_EQ(partialReadExplanation(unreadBefore, "Users", true),
              "Music wasn't read in the earlier scan, so this is the change of what both scans read. A period that "
              "starts later compares what the earlier scan missed. Besides, some items here can't be read now:");

    const std::string access =
        "Part of this folder couldn't be read in one of the scans, so the change may come from access rather "
        "than data.";
    // Nothing beneath Docs was read by just one scan, so there is no name to give and the general
    // text is used, even with the last argument set.
    EXPECT_EQ(partialReadExplanation(unreadNow, "Users/Docs", true), access);

    // b was read with 300 B and a with 100 B, so b is named first, against the alphabet. c was
    // read both times and isn't named.
    const SnapshotComparison two(snapshot({{"", 600}, {"a", 100}, {"b", 300}, {"c", 200}}),
                                 snapshot({{"", 200, NodeKind::directory, NodeFlags::allocatedLowerBound},
                                           {"a", 0, NodeKind::directory, kUnread},
                                           {"b", 0, NodeKind::directory, kUnread},
                                           {"c", 200}}));
    EXPECT_EQ(partialReadExplanation(two, "", false),
              "b and a weren't read in one of the scans, so this is the change of what both scans read.");

    // An uncertain summary carries the explanation and never the growth suffix.
    const TextLocale en = TextLocale::enUS();
    // Music is taken out of both sides: 900 - 400 = 500 B before and 650 - 100 = 550 B after,
    // hence 50 B more. The raw sizes would show a loss of 250 B.
    const std::string line = changeSummaryLine(unreadNow, "Users", en);
    EXPECT_EQ(line, "Since 12:00 AM: ≈ ▲ 50 B · Music wasn't read in the latest scan, so this is the change of "
                    "what both scans read.");
    // Music itself has no size from both scans to compare, so no amount is shown.
    EXPECT_EQ(changeSummaryLine(unreadNow, "Users/Music", en), "Since 12:00 AM: read in only one of the scans");
}

TEST(HistoryText, UsedSpaceOutsideTheScannedFolders) {
    const TextLocale en = TextLocale::enUS();
    // The scanned root stays at 100 B while the volume's free space falls by the given amount, so
    // the whole difference lies outside. A negative amount frees space.
    auto comparison = [](std::int64_t outside) {
        Options before;
        before.volume = sablemere::VolumeCapacity{1'000 * GB, 500 * GB};
        Options after;
        after.volume = sablemere::VolumeCapacity{1'000 * GB, 500 * GB - outside};
        return SnapshotComparison(snapshot({{"", 100}}, before), snapshot({{"", 100}}, after));
    };
    EXPECT_EQ(outsideScannedText(comparison(GB), "", true, en),
              "▲ 1.00 GB of used space outside the scanned folders: snapshots, other subvolumes, file system "
              "metadata.");
    EXPECT_TRUE(outsideScannedText(comparison(-GB), "", true, en).value_or("").starts_with("▼ 1.00 GB of used"));
    // One byte short of a gigabyte is too little to mention. The cases after it have enough but
    // fail otherwise: the flag is off, the path isn't the root, or the snapshots hold no capacity.
    EXPECT_EQ(outsideScannedText(comparison(999'999'999), "", true, en), std::nullopt);
    EXPECT_EQ(outsideScannedText(comparison(GB), "", false, en), std::nullopt);
    EXPECT_EQ(outsideScannedText(comparison(GB), "a", true, en), std::nullopt);
    EXPECT_EQ(outsideScannedText(SnapshotComparison(snapshot({{"", 1}}), snapshot({{"", 1}})), "", true, en),
              std::nullopt);
}

TEST(HistoryText, GrowthFocusAndIntroductions) {
    const TextLocale en = TextLocale::enUS();
    const SnapshotChange photos{SnapshotChange::Kind::appeared, "a/Photos", "/d/a/Photos", false, std::nullopt,
                                1'250'000'000, false};
    EXPECT_EQ(growthFocusText(photos, en), "most in Photos (new · ▲ 1.25 GB)");
    SnapshotChange odd = photos;
    // The byte 0xFF is invalid in UTF-8 and must come out as the replacement character. The
    // literal is split because the c would otherwise be read as a further hex digit.
    odd.relativePath = "a/b\xFF" "c";
    EXPECT_EQ(growthFocusText(odd, en), "most in b\uFFFDc (new · ▲ 1.25 GB)");

    PlaceChange appeared;
    // The introduction is chosen by the kind; the other fields keep their defaults.
    appeared.kind = PlaceChange::Kind::appeared;
    EXPECT_EQ(datedListingIntroduction(appeared),
              "This folder wasn't recorded in the earlier snapshot. Current contents, sorted by modification date:");
    appeared.kind = PlaceChange::Kind::grew;
    EXPECT_EQ(datedListingIntroduction(appeared),
              "Snapshots keep folder sizes, not individual file changes. Current contents, sorted by modification "
              "date:");
}
