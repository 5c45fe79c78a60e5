/*
 * Checks what the timeline block shows for a disk: a chart, an example with progress dots, or a
 * single status line. Readings are turned into a timeline by its real constructor, then passed to
 * make with a fixed present, so the choice of form and scale is tested together with the rules
 * that drop old readings or find a forecast. Expected sentences are mostly spelled out; the
 * forecast tooltip is compared with the function that writes it.
 */
#include "Ferrowind/HistoryViews/TimelineBlockContent.hpp"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Ferrowind/HistoryViews/HistoryText.hpp"
#include "SablemereCore/History/VolumeMeasurement.hpp"

using namespace ferrowind;
using sablemere::Calendar;
using sablemere::Date;
using sablemere::VolumeMeasurement;
using sablemere::VolumeTimeline;
using Form = TimelineBlockContent::Form;
using Scale = VolumeTimeline::Scale;

namespace {

constexpr std::int64_t GB = 1'000'000'000;
constexpr double day = 86400;
const TextLocale en = TextLocale::enUS(Calendar::utc());
const Date now = Calendar::utc().date({2025, 6, 1, 12, 0, 0});

// Daily readings ending yesterday, the used space of each given.
VolumeTimeline timeline(const std::vector<std::int64_t>& used, std::int64_t total = 500 * GB,
                        double firstDaysAgo = 0) {
    std::vector<VolumeMeasurement> readings;
    const double count = static_cast<double>(used.size());
    for (std::size_t i = 0; i < used.size(); ++i) {
        const double daysAgo = firstDaysAgo > 0 && i == 0 ? firstDaysAgo : count - static_cast<double>(i);
        // Free space is what a reading stores, so the used space is subtracted from the total.
        // With n readings the first lies n days back and the last one day.
        readings.push_back({now.addingSeconds(-daysAgo * day), total, total - used[i], std::nullopt});
    }
    return VolumeTimeline(readings, Calendar::utc());
}

std::vector<std::int64_t> growing(int count, std::int64_t from, std::int64_t perDay) {
    std::vector<std::int64_t> used;
    for (int i = 0; i < count; ++i) used.push_back(from + i * perDay);
    return used;
}

}  // namespace

TEST(TimelineBlockContent, FormByPointsAndVolume) {
    struct Case {
        const char* name;
        std::optional<VolumeTimeline> timeline;
        bool showsExample;
        Form form;
        std::int64_t dots;
    };
    // Readings on 7 days, of which 4 are more than 90 days old.
    std::vector<std::int64_t> seven = growing(7, 100 * GB, 3 * GB);
    std::vector<VolumeMeasurement> old;
    for (int i = 0; i < 7; ++i) {
        // Gives 200, 199, 198 and 197 days ago, then 3, 2 and 1.
        const double daysAgo = i < 4 ? 200.0 - i : 3.0 - (i - 4);
        old.push_back({now.addingSeconds(-daysAgo * day), 500 * GB, 500 * GB - seven[static_cast<std::size_t>(i)], std::nullopt});
    }
    const VolumeTimeline mostlyOld(old, Calendar::utc());
    // Makes sure the old readings really fell out of the points; otherwise the last case below
    // would test an ordinary chart.
    ASSERT_EQ(mostlyOld.points.size(), 3U);
    // A chart needs five points. With fewer, the flag decides between the example and the status
    // line, and dots are filled in the example alone. The last case has three points but readings
    // on seven days: the points keep it from being a chart, while the dots count the days and stop
    // at five.
    const std::vector<Case> cases{
        {"startup disk without readings", std::nullopt, true, Form::example, 0},
        {"other disk without readings", std::nullopt, false, Form::status, 0},
        {"four points", timeline(growing(4, 100 * GB, 3 * GB)), true, Form::example, 4},
        {"four points, no example", timeline(growing(4, 100 * GB, 3 * GB)), false, Form::status, 0},
        {"five points", timeline(growing(5, 100 * GB, 3 * GB)), false, Form::chart, 0},
        {"seven days, three in the window", mostlyOld, true, Form::example, 5},
    };
    for (const auto& c : cases) {
        const auto content = TimelineBlockContent::make(c.timeline, c.showsExample, now, std::nullopt, en);
        EXPECT_EQ(content.form, c.form) << c.name;
        EXPECT_EQ(content.filledDots, c.dots) << c.name;
    }
    EXPECT_EQ(TimelineBlockContent::make(std::nullopt, true, now, std::nullopt, en).progressText,
              "0 of 5 days with scans");
    EXPECT_EQ(TimelineBlockContent::make(mostlyOld, true, now, std::nullopt, en).progressText,
              "5 of 5 days with scans");
    EXPECT_EQ(TimelineBlockContent::make(std::nullopt, false, now, std::nullopt, en).status, "Not scanned yet.");
    // The braces make a list of one reading, taken a day ago.
    EXPECT_EQ(TimelineBlockContent::make(timeline({100 * GB}), false, now, std::nullopt, en).status,
              "Last scanned yesterday.");
}

TEST(TimelineBlockContent, SteadyDiskHasNoMenuAndReadsSteady) {
    // Parentheses, unlike braces, make six equal readings. Without movement there is no change to
    // show and no scale to choose.
    const auto content = TimelineBlockContent::make(timeline(std::vector<std::int64_t>(6, 100 * GB)), true, now,
                                                    std::nullopt, en);
    ASSERT_EQ(content.form, Form::chart);
    EXPECT_FALSE(content.showsScaleMenu);
    EXPECT_FALSE(content.change);
    EXPECT_EQ(content.steadyText, "Steady");
    EXPECT_EQ(content.header, "Used space · 6 days");
}

TEST(TimelineBlockContent, ScaleMenuShowsTheChoiceAndNamesTheAutomaticScale) {
    // 480 GB of 500 GB used: nearly full, so zoomed by default.
    const VolumeTimeline full = timeline(growing(10, 470 * GB, 1 * GB));
    // The expected labels below rest on this: without a choice the automatic scale applies, and
    // the first entry names it.
    ASSERT_EQ(full.automaticScale, Scale::zoomed);
    struct Case { std::optional<Scale> choice; const char* label; int checked; };
    // No choice and an explicit "Zoomed" give the same scale and label but check different
    // entries, so the menu tells whether the scale was chosen or automatic.
    for (const auto& c : {Case{std::nullopt, "Zoomed", 0}, Case{Scale::full, "Whole Disk", 2},
                          Case{Scale::zoomed, "Zoomed", 1}}) {
        const auto content = TimelineBlockContent::make(full, false, now, c.choice, en);
        EXPECT_TRUE(content.showsScaleMenu);
        EXPECT_EQ(content.scaleLabel, c.label);
        EXPECT_EQ(content.scale, c.choice.value_or(Scale::zoomed));
        // Stops the test before the entries are indexed.
        ASSERT_EQ(content.scaleOptions.size(), 3U);
        EXPECT_EQ(content.scaleOptions[0].text, "Automatic (Zoomed)");
        EXPECT_EQ(content.scaleOptions[1].text, "Zoomed");
        EXPECT_EQ(content.scaleOptions[2].text, "Whole Disk");
        for (int i = 0; i < 3; ++i) EXPECT_EQ(content.scaleOptions[static_cast<std::size_t>(i)].isChecked, i == c.checked);
        // The first 16 characters are the fixed opening; the range after it is tested with the
        // help text itself.
        EXPECT_EQ(content.scaleHelp.substr(0, 16), "The scale spans ");
    }
    // About 40 percent used is neither nearly full nor nearly empty, so the whole disk is the
    // automatic scale.
    const auto half = TimelineBlockContent::make(timeline(growing(10, 200 * GB, 1 * GB)), false, now, std::nullopt, en);
    EXPECT_EQ(half.scaleOptions[0].text, "Automatic (Whole Disk)");
}

TEST(TimelineBlockContent, ChangeAndSummaryToolTip) {
    // 2 GB a day on a disk with 60 GB free: a forecast exists.
    const VolumeTimeline filling = timeline(growing(20, 400 * GB, 2 * GB));
    // The forecast is dereferenced further down, so the test must stop here without one.
    ASSERT_TRUE(filling.forecast);
    const auto content = TimelineBlockContent::make(filling, false, now, std::nullopt, en);
    ASSERT_TRUE(content.change);
    // Last reading minus first: 19 steps of 2 GB are 38 GB.
    EXPECT_EQ(content.change->plainText(en), "▲ 38.0 GB");
    EXPECT_EQ(content.summaryToolTip, forecastSentence(*filling.forecast, en));
    EXPECT_FALSE(content.summary.empty());

    // The last reading leaves 381 GB free, which at 1 GB a day lasts longer than a year. There is
    // no forecast then, and the tooltip stays empty.
    const VolumeTimeline slow = timeline(growing(20, 100 * GB, 1 * GB));
    ASSERT_FALSE(slow.forecast);
    EXPECT_EQ(TimelineBlockContent::make(slow, false, now, std::nullopt, en).summaryToolTip, "");
}
