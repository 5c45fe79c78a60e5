/*
 * Tests the sentences about a disk's used space over time: summary, header, status, example
 * caption and scale help. Most timelines are filled in by hand, field by field, so that each
 * sentence can be tested without the analysis that would derive those fields; one test goes
 * through the real constructor to show that both fit together. Changes are kept as changes of free
 * space, so their sign is the opposite of what the texts say about used space.
 */
#include "Ferrowind/HistoryViews/TimelineText.hpp"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "SablemereCore/History/VolumeMeasurement.hpp"

using namespace ferrowind;
using sablemere::Calendar;
using sablemere::Date;
using sablemere::SpaceForecast;
using sablemere::VolumeMeasurement;
using sablemere::VolumeTimeline;

namespace {

constexpr std::int64_t GB = 1'000'000'000;
constexpr double day = 86400;

const TextLocale en = TextLocale::enUS(Calendar::utc());
const Date start = Calendar::utc().date({2025, 3, 1, 12, 0, 0});

// Points a day apart whose free space runs through the given values.
VolumeTimeline withAvailable(const std::vector<std::int64_t>& available, double spacing = day) {
    VolumeTimeline timeline;
    for (std::size_t i = 0; i < available.size(); ++i) {
        timeline.points.push_back({start.addingSeconds(static_cast<double>(i) * spacing), 500 * GB, available[i]});
    }
    // back() is undefined on an empty vector.
    if (!timeline.points.empty()) timeline.latest = timeline.points.back();
    timeline.dayCount = static_cast<std::int64_t>(available.size());
    timeline.capacity = 500 * GB;
    return timeline;
}

// The pace is set apart from the points and needn't match them. It is a pace of free space:
// negative means the disk fills, positive that used space shrinks.
VolumeTimeline filling(double pacePerDay) {
    VolumeTimeline timeline = withAvailable({300 * GB, 298 * GB, 296 * GB, 294 * GB, 292 * GB, 290 * GB});
    timeline.isSteady = false;
    timeline.pacePerDay = pacePerDay;
    return timeline;
}

// The index is also the number of days after March 1, so index 3 is March 4. A change of -16 GB is
// space used up and reads "▲ 16.0 GB".
VolumeTimeline::Jump jumpOn(int index, std::int64_t change) {
    return {index, start.addingSeconds(index * day), change};
}

}  // namespace

TEST(TimelineText, SteadySentenceShowsHalfTheSpreadNeverBelow100MB) {
    struct Case { std::int64_t spread; const char* half; };
    // Half the distance between least and most free space, but at least 100 MB: 50 MB would give
    // 25 MB and is raised, 800 MB give 400 MB.
    for (const auto& c : {Case{0, "100 MB"}, Case{50'000'000, "100 MB"}, Case{200'000'001, "100 MB"},
                          Case{800'000'000, "400 MB"}, Case{2'500'000'000, "1.25 GB"}}) {
        const VolumeTimeline timeline = withAvailable({100 * GB, 100 * GB + c.spread, 100 * GB});
        EXPECT_EQ(timelineSummaryText(timeline, en),
                  std::string("Within ±") + c.half + " for 3 days. Nothing to forecast.")
            << c.spread;
    }
    // An empty timeline must not fail in the search for least and most.
    EXPECT_EQ(timelineSummaryText(VolumeTimeline(), en), "Within ±100 MB for 0 days. Nothing to forecast.");
}

TEST(TimelineText, SteadySentenceCountsPointsNotDaysSpanned) {
    // 31 points over 45 days.
    std::vector<std::int64_t> available(31, 200 * GB);
    available[7] += 50'000'000;
    const VolumeTimeline timeline = withAvailable(available, 1.5 * day);
    EXPECT_EQ(timelineSummaryText(timeline, en), "Within ±100 MB for 31 days. Nothing to forecast.");
    EXPECT_EQ(timelineHeaderText(timeline), "Used space · 46 days");
}

TEST(TimelineText, SummaryOfAMovingDisk) {
    // 290 GB at 10 GB a day last 29 days, a little over four weeks.
    SpaceForecast soon;
    soon.from = start;
    soon.to = start.addingSeconds(5 * day);
    soon.available = 290 * GB;
    soon.bytesPerDay = 10 * GB;  // 29 days
    struct Case {
        const char* name;
        double pace;
        std::vector<VolumeTimeline::Jump> jumps;
        std::optional<SpaceForecast> forecast;
        const char* text;
    };
    // The sentences are joined in a fixed order: one-off jump, pace, outlook. "Otherwise" appears
    // just where a jump comes before the pace. A forecast gives the time until full; without one,
    // the rise over the five days decides whether anything is said about the outlook. A pace that
    // is no number is treated like none at all.
    const std::vector<Case> cases{
        {"still", 0, {}, {}, ""},
        {"one-off alone", 0, {jumpOn(3, -16 * GB)}, {}, "▲ 16.0 GB on Mar 4 was a one-off."},
        {"freed once", 0, {jumpOn(2, 7 * GB)}, {}, "▼ 7.00 GB on Mar 3 was a one-off."},
        {"only the largest jump is named", 0, {jumpOn(3, -16 * GB), jumpOn(1, 6 * GB)}, {},
         "▲ 16.0 GB on Mar 4 was a one-off."},
        {"shrinking", 1.5 * GB, {}, {}, "Used space shrinks by about 1.50 GB a day."},
        {"shrinking after a jump", 1.5 * GB, {jumpOn(3, -16 * GB)}, {},
         "▲ 16.0 GB on Mar 4 was a one-off. Otherwise used space shrinks by about 1.50 GB a day."},
        {"filling, with a forecast", -10 * GB, {}, soon, "About 10.0 GB more a day. At this pace, full in about 4 weeks."},
        {"jump, pace and forecast", -10 * GB, {jumpOn(3, -16 * GB)}, soon,
         "▲ 16.0 GB on Mar 4 was a one-off. Otherwise about 10.0 GB more a day. At this pace, full in about 4 weeks."},
        // 0.25 GB a day over 5 days is more than a gigabyte, too slow to fill within a year.
        {"filling beyond a year", -0.25 * GB, {}, {}, "About 250 MB more a day. At this pace, room for more than a year."},
        // 0.1 GB a day over 5 days is less than the gigabyte a trend needs.
        {"filling too little to tell", -0.1 * GB, {}, {}, "About 100 MB more a day."},
        {"pace that is no number", std::numeric_limits<double>::quiet_NaN(), {}, {}, ""},
    };
    for (const auto& c : cases) {
        // A fresh timeline for each case, so no jump or forecast carries over.
        VolumeTimeline timeline = filling(c.pace);
        timeline.jumps = c.jumps;
        timeline.forecast = c.forecast;
        EXPECT_EQ(timelineSummaryText(timeline, en), c.text) << c.name;
    }
}

TEST(TimelineText, SummaryOfABuiltTimelineThatFillsWithAJump) {
    // 30 days of 2 GB a day, and 20 GB more at once on day 20: that day's jump is 22 GB.
    std::vector<VolumeMeasurement> readings;
    std::int64_t available = 200 * GB;
    for (int i = 0; i < 30; ++i) {
        // Taken before the reading is stored: reading 19 has 162 GB free and reading 20 has 140
        // GB, which makes the 22 GB.
        if (i == 20) available -= 20 * GB;
        readings.push_back({start.addingSeconds(i * day), 500 * GB, available, std::nullopt});
        available -= 2 * GB;
    }
    const VolumeTimeline timeline(readings, Calendar::utc());
    ASSERT_FALSE(timeline.jumps.empty());
    ASSERT_TRUE(timeline.forecast);
    // The readings fall by 78 GB over 29 days. Without the jump 56 GB remain, and 56 / 29 is 1.93
    // rather than the 2 GB put in. The 122 GB left last about 63 days at that pace, hence two
    // months.
    EXPECT_EQ(timelineSummaryText(timeline, en),
              "▲ 22.0 GB on Mar 21 was a one-off. Otherwise about 1.93 GB more a day. At this pace, full in about 2 "
              "months.");
}

TEST(TimelineText, HeaderCountsCalendarDaysFromFirstToLastPoint) {
    VolumeTimeline timeline;
    EXPECT_EQ(timelineHeaderText(timeline), "");
    const Date first = Calendar::utc().date({2025, 3, 1, 23, 0, 0});
    // The points are 74 hours apart: three full days and two hours, plus the first day, read as 4.
    // A single point has no span and still counts as one day, while no points give no header.
    timeline.points = {{first, 500 * GB, 100 * GB}, {first.addingSeconds(3 * day + 2 * 3600), 500 * GB, 100 * GB}};
    EXPECT_EQ(timelineHeaderText(timeline), "Used space · 4 days");
    timeline.points.resize(1);
    EXPECT_EQ(timelineHeaderText(timeline), "Used space · 1 days");
}

TEST(TimelineText, StatusAndExampleCaption) {
    const Date now = start.addingSeconds(3 * 3600);
    // The caption ends with this sentence in every case here; a known last scan is put in front of
    // it.
    const std::string example =
        "Your own chart appears after scans on 5 different days. Until then this is only an example.";
    EXPECT_EQ(timelineStatusText(std::nullopt, now, en), "Not scanned yet.");
    EXPECT_EQ(exampleCaptionText(std::nullopt, now, en), example);
    // A timeline without readings says the same as none.
    EXPECT_EQ(timelineStatusText(VolumeTimeline(), now, en), "Not scanned yet.");
    EXPECT_EQ(exampleCaptionText(VolumeTimeline(), now, en), example);

    // One reading at the start, three hours before now, is enough for a last scan.
    const VolumeTimeline scanned = withAvailable({100 * GB});
    EXPECT_EQ(timelineStatusText(scanned, now, en), "Last scanned 3 hours ago.");
    EXPECT_EQ(exampleCaptionText(scanned, now, en), "Last scanned 3 hours ago. " + example);
}

TEST(TimelineText, DaysWithScans) {
    EXPECT_EQ(daysWithScansText(0, en), "0 of 5 days with scans");
    EXPECT_EQ(daysWithScansText(5, en), "5 of 5 days with scans");
}

TEST(TimelineText, ScaleHelpNamesTheRangeWithAnEnDash) {
    VolumeTimeline timeline = withAvailable({370 * GB, 360 * GB, 350 * GB, 340 * GB, 330 * GB});
    timeline.isSteady = false;
    timeline.lowestUsed = 130 * GB;
    timeline.highestUsed = 170 * GB;
    // Used space runs from 130 GB to 170 GB. The zoomed scale adds 8 GB at each end, a fifth of
    // the 40 GB between them, which gives 122 GB to 178 GB. The full scale runs from zero to the
    // capacity.
    EXPECT_EQ(scaleHelpText(timeline, VolumeTimeline::Scale::zoomed, en),
              "The scale spans 122 GB–178 GB of used space. Zoomed by default while the disk is nearly full or "
              "nearly empty.");
    // rfind from position 0 can match nowhere but at the start, so this checks the opening and
    // leaves the rest of the text open.
    EXPECT_EQ(scaleHelpText(timeline, VolumeTimeline::Scale::full, en).rfind("The scale spans 0 B–500 GB of used space.", 0), 0U);
}

TEST(TimelineText, NumbersFollowTheLocale) {
    // Just the number marks are replaced, so the words stay English. Both marks are needed here:
    // the decimal one in 1,25, half of 2.5 GB, and the grouping one in the count of 1.200 points.
    TextLocale german = en;
    german.numbers = {",", "."};
    std::vector<std::int64_t> available(1200, 200 * GB);
    available[3] += 2'500'000'000;
    EXPECT_EQ(timelineSummaryText(withAvailable(available), german),
              "Within ±1,25 GB for 1.200 days. Nothing to forecast.");
}
