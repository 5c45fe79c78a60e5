/*
 * Tests the step that turns a volume's timeline into values ready to draw: samples, axis range,
 * pace line, date marks, jump dots, labels and accessible text. Readings hold total and available
 * bytes, while the chart shows used space in gigabytes, so signs turn round on the way. The
 * helpers build timelines with round numbers, and a test then changes single fields before calling
 * make. Summary fields such as pace, steadiness and forecast are read as given and not derived
 * from the points again, which lets a test set them against each other.
 */
#include "Ferrowind/HistoryViews/FreeSpaceChartContent.hpp"

#include <cmath>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Ferrowind/HistoryViews/TimelineText.hpp"

using namespace ferrowind;
using sablemere::Calendar;
using sablemere::Date;
using sablemere::SpaceForecast;
using sablemere::VolumeTimeline;
using Content = FreeSpaceChartContent;
using Anchor = FreeSpaceChartContent::Anchor;

namespace {

constexpr std::int64_t GB = 1'000'000'000;
constexpr double day = 86400;
// The UTC calendar keeps labels such as "Jan 1" independent of the time zone of the machine
// running the tests.
const TextLocale en = TextLocale::enUS(Calendar::utc());
const Date first = Calendar::utc().date({2025, 1, 1, 9, 0, 0});

// A disk of 500 GB filling by `pace` bytes a day over `count` daily points from 200 GB used.
VolumeTimeline fillingTimeline(int count, double pace) {
    VolumeTimeline timeline;
    for (int i = 0; i < count; ++i) {
        // The pace is added to available space, so a negative pace fills the disk. With −1 GB over
        // 60 points, available falls from 300 to 241 GB and used rises from 200 to 259 GB.
        const auto available = 300 * GB + static_cast<std::int64_t>(pace * i);
        timeline.points.push_back({first.addingSeconds(i * day), 500 * GB, available});
    }
    timeline.latest = timeline.points.back();
    timeline.dayCount = count;
    timeline.isSteady = false;
    timeline.capacity = 500 * GB;
    timeline.lowestUsed = 200 * GB;
    timeline.highestUsed = 200 * GB - static_cast<std::int64_t>(pace * (count - 1));
    // The pace is a plain field, and a test may later set it apart from what the points show.
    timeline.pacePerDay = pace;
    return timeline;
}

SpaceForecast forecastIn(const VolumeTimeline& timeline, double days) {
    SpaceForecast forecast;
    forecast.from = timeline.points.front().date;
    forecast.to = timeline.points.back().date;
    forecast.available = timeline.points.back().available;
    // Picks the rate that uses up the remaining space in the wanted number of days: 241 GB over
    // 200 days is 1.205 GB a day. It is positive while the timeline's pace for the same filling
    // disk is negative. The timeline needs at least one point.
    forecast.bytesPerDay = static_cast<double>(forecast.available) / days;
    return forecast;
}

Date lastDate(const VolumeTimeline& timeline) { return timeline.points.back().date; }

std::vector<Date> markDates(const Content& content) {
    std::vector<Date> dates;
    for (const auto& mark : content.xMarks) dates.push_back(mark.date);
    return dates;
}

// Gathers the numbers that would reach the drawing code. Dates are included because a division by
// an empty time span would spoil them just as it would the sizes.
bool allFinite(const Content& content) {
    std::vector<double> values{content.lower, content.top};
    for (const auto* list : {&content.samples, &content.paceSamples}) {
        for (const auto& sample : *list) values.insert(values.end(), {sample.gigabytes, sample.date.unixSeconds()});
    }
    for (const auto& dot : content.jumpDots) values.push_back(dot.gigabytes);
    if (content.lastDot) values.push_back(content.lastDot->gigabytes);
    return std::all_of(values.begin(), values.end(), [](double v) { return std::isfinite(v); });
}

}  // namespace

TEST(FreeSpaceChartContent, DomainIsNeverFlat) {
    // A timeline of no readings spans 0 to 1 byte on the whole-disk scale.
    const Content empty = Content::make(VolumeTimeline(), VolumeTimeline::Scale::full, true, false, first, en);
    EXPECT_DOUBLE_EQ(empty.lower, 0);
    // 0.001 GB is one megabyte, so the axis has some height even with nothing to draw.
    EXPECT_DOUBLE_EQ(empty.top, 0.001);
    EXPECT_TRUE(empty.samples.empty());
    EXPECT_TRUE(empty.xMarks.empty());
    EXPECT_FALSE(empty.lastDot);

    const VolumeTimeline timeline = fillingTimeline(10, -2.0 * GB);
    const Content zoomed = Content::make(timeline, VolumeTimeline::Scale::zoomed, true, false, first, en);
    // The zoomed domain is the timeline's own used range converted to gigabytes, so the expected
    // bounds are asked from it and not repeated here.
    const auto range = timeline.usedRange(VolumeTimeline::Scale::zoomed);
    EXPECT_DOUBLE_EQ(zoomed.lower, static_cast<double>(range.lower) / GB);
    EXPECT_DOUBLE_EQ(zoomed.top, static_cast<double>(range.upper) / GB);
    EXPECT_EQ(zoomed.lowerText, Content::axisSizeText(zoomed.lower, en));
}

TEST(FreeSpaceChartContent, PaceLineAndMarksFollowTheForecast) {
    struct Case {
        const char* name;
        double pace;
        std::optional<double> forecastDays;
        bool showsProjection;
        std::size_t paceSamples;
        // Days counted from the last reading: −59 is the first one, 0 the last, and a positive
        // number the end of the drawn projection.
        std::vector<double> markDaysAfterLast;
    };
    // 60 daily points: the first is 59 days before the last.
    const std::vector<Case> cases{
        {"under a gigabyte over the timeline", -0.016 * GB, 200, true, 0, {-59, 0}},
        {"no forecast", -1.0 * GB, std::nullopt, true, 2, {-59, 0}},
        {"projection not asked for", -1.0 * GB, 200, false, 2, {-59, 0}},
        {"forecast beyond 90 days ends at 90", -1.0 * GB, 200, true, 3, {-59, 0, 90}},
        {"forecast exactly at the cap", -1.0 * GB, 90, true, 3, {-59, 0, 90}},
        {"forecast 5 days away hides the last date", -1.0 * GB, 5, true, 3, {-59, 5}},
        {"shrinking", 1.0 * GB, std::nullopt, true, 2, {-59, 0}},
    };
    // In the first case use grows by 0.016 × 59 = 0.944 GB, under a gigabyte, so there is neither
    // a pace line nor a projection although a forecast exists. The others have two pace samples
    // for the line over the readings and a third when a projection follows.
    for (const auto& c : cases) {
        VolumeTimeline timeline = fillingTimeline(60, c.pace);
        if (c.forecastDays) timeline.forecast = forecastIn(timeline, *c.forecastDays);
        const Content content = Content::make(timeline, VolumeTimeline::Scale::full, c.showsProjection, false,
                                              lastDate(timeline), en);
        EXPECT_EQ(content.paceSamples.size(), c.paceSamples) << c.name;
        // The third pace sample and the projection must come and go together.
        EXPECT_EQ(content.projection.has_value(), c.paceSamples == 3) << c.name;
        std::vector<Date> expected;
        for (double d : c.markDaysAfterLast) expected.push_back(lastDate(timeline).addingSeconds(d * day));
        EXPECT_EQ(markDates(content), expected) << c.name;
        EXPECT_TRUE(allFinite(content)) << c.name;
    }
}

TEST(FreeSpaceChartContent, PaceRunsThroughTheLastPointAndStaysInTheRange) {
    VolumeTimeline timeline = fillingTimeline(60, -1.0 * GB);
    timeline.forecast = forecastIn(timeline, 200);
    const Content content = Content::make(timeline, VolumeTimeline::Scale::full, true, false, first, en);
    ASSERT_EQ(content.paceSamples.size(), 3U);
    EXPECT_DOUBLE_EQ(content.paceSamples[0].gigabytes, 200);
    EXPECT_DOUBLE_EQ(content.paceSamples[1].gigabytes, 259);
    // The projection goes on at the pace of the line: 259 + 90 × 1 = 349. The forecast's own rate
    // of 1.205 GB a day would give 367.45, so the forecast sets how far the line runs and not how
    // steep it is.
    EXPECT_DOUBLE_EQ(content.paceSamples[2].gigabytes, 349);

    // A pace steeper than the points lets the line start below the domain: it is raised to the lower bound,
    // and the projection is cut at the top of the range.
    timeline.pacePerDay = -10.0 * GB;
    // The line is fixed at the last reading, 259 GB. Going back 59 days at 10 GB gives −331,
    // raised to 0; going on 90 days gives 1,159, cut to the disk's 500.
    const Content steep = Content::make(timeline, VolumeTimeline::Scale::full, true, false, first, en);
    EXPECT_DOUBLE_EQ(steep.paceSamples[0].gigabytes, 0);
    EXPECT_DOUBLE_EQ(steep.paceSamples[2].gigabytes, 500);
}

TEST(FreeSpaceChartContent, DegenerateTimelinesDrawWithoutNaN) {
    VolumeTimeline one = fillingTimeline(1, -1.0 * GB);
    VolumeTimeline sameDate = fillingTimeline(2, -5.0 * GB);
    // Two readings at one moment leave a time span of zero, which must not be divided by.
    sameDate.points[1].date = sameDate.points[0].date;
    sameDate.forecast = forecastIn(sameDate, 30);
    VolumeTimeline zeroRate = fillingTimeline(10, -5.0 * GB);
    zeroRate.forecast = forecastIn(zeroRate, 30);
    // At a rate of zero the days until the disk is full have no finite answer.
    zeroRate.forecast->bytesPerDay = 0;
    for (const VolumeTimeline* timeline : {&one, &sameDate, &zeroRate}) {
        for (auto scale : {VolumeTimeline::Scale::zoomed, VolumeTimeline::Scale::full}) {
            const Content content = Content::make(*timeline, scale, true, false, first, en);
            EXPECT_TRUE(allFinite(content));
            // Strictly greater, since a range without height could not be scaled to the chart.
            EXPECT_GT(content.top, content.lower);
        }
    }
    const std::vector<Date> coinciding{first, first};
    // With coinciding or missing dates there is no span to place a date in, and the answer is 0
    // instead of a division by zero.
    EXPECT_EQ(Content::fraction(first.addingSeconds(day), coinciding), 0);
    EXPECT_EQ(Content::fraction(first, {}), 0);
}

TEST(FreeSpaceChartContent, XLabelsSayTodayAndStandAtTheEnds) {
    VolumeTimeline timeline = fillingTimeline(60, -1.0 * GB);
    timeline.forecast = forecastIn(timeline, 200);
    // One hour after the last reading is still the same UTC day, 10:00 after 9:00, so that mark
    // says "Today".
    const Date now = lastDate(timeline).addingSeconds(3600);
    const Content content = Content::make(timeline, VolumeTimeline::Scale::full, true, false, now, en);
    ASSERT_EQ(content.xMarks.size(), 3U);
    EXPECT_EQ(content.xMarks[0].label, "Jan 1");
    EXPECT_EQ(content.xMarks[0].anchor, Anchor::leading);
    EXPECT_EQ(content.xMarks[1].label, "Today");
    EXPECT_EQ(content.xMarks[1].anchor, Anchor::center);
    // January 1 plus 59 days is March 1, and the 90 drawn days lead to May 30.
    EXPECT_EQ(content.xMarks[2].label, "May 30");
    EXPECT_EQ(content.xMarks[2].anchor, Anchor::trailing);
}

TEST(FreeSpaceChartContent, JumpDotsAndLabels) {
    VolumeTimeline timeline = fillingTimeline(60, -0.1 * GB);
    // The change is in available space, so −16 GB shows as 16 GB more used. The index must name an
    // existing point here, because the date is read from it; the entry with index 99 is written
    // out by hand for that reason.
    auto jump = [&](int index, std::int64_t change) {
        return VolumeTimeline::Jump{index, timeline.points[static_cast<std::size_t>(index)].date, change};
    };
    // The first is the largest; the second stands within 0.45 of it, the third far from it, the fourth names no point.
    timeline.jumps = {jump(10, -16 * GB), jump(30, 8 * GB), jump(55, -6 * GB), {99, first, -6 * GB}};
    const Content content = Content::make(timeline, VolumeTimeline::Scale::full, true, false, first, en);
    // Index 99 is past the 60 points and is dropped, while a jump without room for a label still
    // keeps its dot.
    ASSERT_EQ(content.jumpDots.size(), 3U);
    const auto& largest = content.jumpDots[0].label;
    ASSERT_TRUE(largest);
    EXPECT_EQ(largest->change.plainText(en) + largest->dateSuffix, "▲ 16.0 GB · Jan 11");
    EXPECT_TRUE(largest->isBelow);
    EXPECT_TRUE(largest->isLeading);
    // Over the 59 days the dots stand at about 0.17, 0.51 and 0.93 of the width. The second is
    // 0.34 from the largest and loses its label; the third is 0.76 away and keeps it.
    EXPECT_FALSE(content.jumpDots[1].label);
    const auto& far = content.jumpDots[2].label;
    ASSERT_TRUE(far);
    EXPECT_FALSE(far->isLeading);
    // The dot sits on the reading itself, 200 + 10 × 0.1 = 201 GB. The jump's size does not move
    // it.
    EXPECT_DOUBLE_EQ(content.jumpDots[0].gigabytes, 201);

    ASSERT_TRUE(content.lastDot);
    EXPECT_EQ(content.lastDot->date, lastDate(timeline));
    EXPECT_EQ(content.tint, Content::Tint::accent);
    EXPECT_TRUE(content.showsYAxis);
    EXPECT_EQ(content.accessibleName, "Used space over time");
    EXPECT_EQ(content.accessibleValue, timelineSummaryText(timeline, en));
}

TEST(FreeSpaceChartContent, SteadyTimelineIsSmoothedGreyAndWithoutAxisOrPace) {
    VolumeTimeline timeline = fillingTimeline(10, 0);
    timeline.isSteady = true;
    // Over nine days this pace would exceed the one gigabyte a pace line needs, so it is
    // steadiness alone that suppresses the line here.
    timeline.pacePerDay = -1.0 * GB;
    for (std::size_t i = 0; i < timeline.points.size(); ++i) {
        // Used space alternates between 200 GB at even points and 200.7 GB at odd ones, a flutter
        // that smoothing should flatten.
        timeline.points[i].available = 300 * GB - static_cast<std::int64_t>(i % 2) * 700'000'000;
    }
    const Content content = Content::make(timeline, VolumeTimeline::Scale::zoomed, true, false, first, en);
    EXPECT_EQ(content.tint, Content::Tint::secondary);
    EXPECT_FALSE(content.showsYAxis);
    EXPECT_TRUE(content.paceSamples.empty());
    ASSERT_EQ(content.samples.size(), 10U);
    EXPECT_DOUBLE_EQ(content.samples[0].gigabytes, 200);
    // Each sample is the mean of up to seven readings ending at its own. At the start there are
    // fewer, so the second is (200 + 200.7) / 2.
    EXPECT_DOUBLE_EQ(content.samples[1].gigabytes, 200.35);
    // Points 3 to 9: four of them odd, each 0.7 GB fuller.
    EXPECT_NEAR(content.samples[9].gigabytes, 200 + 4 * 0.7 / 7, 1e-9);
}

TEST(FreeSpaceChartContent, ExampleTimelineAndItsDress) {
    const Date now = Calendar::utc().date({2026, 6, 15, 10, 0, 0});
    const VolumeTimeline example = Content::makeExampleTimeline(now, Calendar::utc());
    ASSERT_EQ(example.points.size(), 60U);
    EXPECT_EQ(example.points.back().date, now);
    EXPECT_EQ(example.points.front().total, 494 * GB);
    EXPECT_EQ(example.points.front().total - example.points.front().available, 344 * GB);
    // The 16 GB step lands 19 days before the last reading.
    const auto used = [&](std::size_t i) { return example.points[i].total - example.points[i].available; };
    EXPECT_GT(used(40) - used(39), 15 * GB);
    EXPECT_LT(used(39) - used(38), 2 * GB);

    // The second flag asks for the example's dress: grey, faded and striped, without dots or pace.
    // The accessible value stays empty, so the invented figures are not read out as real ones.
    const Content content = Content::make(example, VolumeTimeline::Scale::full, false, true, now, en);
    EXPECT_TRUE(content.jumpDots.empty());
    EXPECT_FALSE(content.lastDot);
    EXPECT_TRUE(content.paceSamples.empty());
    EXPECT_EQ(content.tint, Content::Tint::secondary);
    EXPECT_DOUBLE_EQ(content.opacity, 0.6);
    EXPECT_TRUE(content.showsStripes);
    EXPECT_EQ(content.accessibleName, "Example chart of used space");
    EXPECT_EQ(content.accessibleValue, "");
    // On the full scale the top is the volume's total, 494 GB for the example.
    EXPECT_DOUBLE_EQ(content.top, 494);

    // Made once: a later call with another date gives the first one's example.
    const VolumeTimeline& kept = Content::exampleTimeline(now, Calendar::utc());
    // Comparing addresses shows that the same object is returned, not merely an equal one.
    EXPECT_EQ(&kept, &Content::exampleTimeline(now.addingSeconds(10 * day), Calendar::utc()));
}

TEST(FreeSpaceChartContent, AxisSizeText) {
    struct Case { double gigabytes; const char* text; };
    // Negative sizes are raised to 0, and 0.0005 GB is 500,000 bytes, so the unit steps down to
    // KB. 1e12 GB is 1e21 bytes, more than 64 bits can hold, so it stops at the largest value,
    // 9.22 EB; converting such a double to an integer unchecked would be undefined.
    for (const auto& c : {Case{0, "0 GB"}, Case{-3, "0 GB"}, Case{0.0005, "500 KB"}, Case{120, "120 GB"},
                          Case{494, "494 GB"}, Case{1e12, "9.22 EB"}}) {
        EXPECT_EQ(Content::axisSizeText(c.gigabytes, en), c.text) << c.gigabytes;
    }
}
