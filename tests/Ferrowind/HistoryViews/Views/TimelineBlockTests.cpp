// The used-space block at the foot of a volume card.
#include <QAction>
#include <QLabel>
#include <QMenu>
#include <QTest>
#include <QToolButton>
#include <gtest/gtest.h>

#include "Ferrowind/HistoryViews/Views/FreeSpaceChart.hpp"
#include "Ferrowind/HistoryViews/Views/TimelineBlock.hpp"
#include "Ferrowind/Shell/Views/VolumeCard.hpp"
#include "SablemereCore/History/VolumeMeasurement.hpp"
#include "tests/Ferrowind/Shell/Views/ShellTestSupport.hpp"

namespace ferrowind {
namespace {

using sablemere::VolumeTimeline;
using Scale = VolumeTimeline::Scale;

constexpr std::int64_t GB = 1'000'000'000;
// One fixed moment serves as both the card's current time and the date of the last reading, so
// results don't depend on the clock of the machine running the tests.
const sablemere::Date now = sablemere::Calendar::utc().date({2026, 6, 15, 10, 0, 0});

// The entry has 900 GB used. That figure is separate from the readings timeline() makes, so a test
// that cares how full the disk is must look at the history it passes in.
VolumeEntry volume(bool startup = false) {
    VolumeEntry entry;
    entry.url = sablemere::FileURL::directory("/media/ann/Disk");
    entry.name = "Disk";
    entry.totalBytes = 1000 * GB;
    entry.availableBytes = 100 * GB;
    entry.isStartupVolume = startup;
    return entry;
}

// Daily readings up to now: `perDay` more used space each day, from 700 GB.
VolumeTimeline timeline(int days, double perDay) {
    std::vector<sablemere::VolumeMeasurement> readings;
    for (int i = 0; i < days; ++i) {
        // The sum is worked out in floating point and cut to whole bytes. With 4 GB a day, the
        // last of 30 readings is 700 + 4 * 29 = 816 GB.
        const auto used = static_cast<std::int64_t>((700 + perDay * i) * GB);
        // The last reading falls exactly on now and the first days - 1 days before it, so
        // timeline(1, 0) holds a single reading taken now.
        readings.push_back({now.addingSeconds(-(days - 1 - i) * 86400.0), 1000 * GB, 1000 * GB - used, std::nullopt});
    }
    return VolumeTimeline(readings, sablemere::Calendar::utc());
}

// Builds a card, shows it and records what it reports: scale choices go into chosen, scan requests
// into scans. Both callbacks hold this, so an instance must stay where it was built.
struct ShownCard {
    // Members are initialised in the order they are declared, and a widget can't be built before
    // the application exists. This line must therefore stay above card.
    bool hasApplication = (shelltest::application(), true);
    VolumeCard card;
    std::vector<std::optional<Scale>> chosen;
    int scans = 0;

    explicit ShownCard(std::optional<VolumeTimeline> history, VolumeEntry entry = volume(),
                       std::optional<Scale> choice = std::nullopt) {
        VolumeCard::Content content;
        content.volume = std::move(entry);
        content.isAccessRemembered = true;
        content.timeline = std::move(history);
        content.now = now;
        content.scaleChoice = choice;
        content.chooseScale = [this](std::optional<Scale> scale) { chosen.push_back(scale); };
        content.scan = [this] { ++scans; };
        card.setContent(std::move(content));
        // Nothing outside the card lays it out, so the test gives it the height it asks for at a
        // width of 380.
        card.resize(380, card.heightForWidth(380));
        card.show();
        // Showing the card and laying out its children leave events in the queue. They must run
        // before a test reads geometry or visibility.
        QApplication::processEvents();
    }
};

TEST(TimelineBlock, ChartFormFitsInsideTheCardWithoutOverlap) {
    // A growing disk, from 700 to 787 GB over 30 readings, and a steady one are both tried, as the
    // summary label may be shown or hidden.
    for (double perDay : {3.0, 0.0}) {
        ShownCard shown(timeline(30, perDay));
        TimelineBlock* block = shown.card.timelineBlock();
        ASSERT_NE(block, nullptr);
        ASSERT_EQ(block->content().form, TimelineBlockContent::Form::chart);
        const QRect chart = block->chart()->geometry();
        EXPECT_EQ(chart.height(), 96);
        if (block->summaryLabel()->isVisible()) {
            EXPECT_GE(block->summaryLabel()->geometry().top(), chart.bottom()) << perDay;
        }
        EXPECT_GE(block->height(), block->heightForWidth(block->width())) << perDay;
        EXPECT_LE(block->geometry().bottom(), shown.card.height()) << perDay;
    }
}

TEST(TimelineBlock, ScaleMenuOffersThreeExclusiveChoices) {
    // 816 GB of 1000 GB used at the end: nearly full, so zoomed by default.
    ShownCard shown(timeline(30, 4), volume(), Scale::full);
    TimelineBlock* block = shown.card.timelineBlock();
    ASSERT_TRUE(block->scaleButton()->isVisible());
    EXPECT_EQ(block->scaleButton()->text(), "Whole Disk");
    QMenu* menu = block->scaleMenu();
    ASSERT_NE(menu, nullptr);
    std::vector<std::string> titles;
    std::vector<QAction*> choices;
    for (QAction* action : menu->actions()) {
        titles.push_back(action->text().toStdString() + (action->isChecked() ? " *" : ""));
        // The "Scale" heading can't be checked, so it stays out of choices. Index 0 is then
        // Automatic, 1 Zoomed and 2 Whole Disk.
        if (action->isCheckable()) choices.push_back(action);
    }
    EXPECT_EQ(titles, (std::vector<std::string>{"Scale", "Automatic (Zoomed)", "Zoomed", "Whole Disk *"}));
    ASSERT_EQ(choices.size(), 3U);
    // Going back to Automatic is reported as an empty choice, not as the scale it resolves to. The
    // callback just records, so both triggers act on the same menu.
    choices[1]->trigger();
    choices[0]->trigger();
    EXPECT_EQ(shown.chosen, (std::vector<std::optional<Scale>>{Scale::zoomed, std::nullopt}));
}

TEST(TimelineBlock, SteadyDiskHasNoScaleMenu) {
    ShownCard shown(timeline(30, 0));
    EXPECT_FALSE(shown.card.timelineBlock()->scaleButton()->isVisible());
}

TEST(TimelineBlock, ClickOnTheChartScansLikeTheRestOfTheCard) {
    ShownCard shown(timeline(30, 3));
    FreeSpaceChart* chart = shown.card.timelineBlock()->chart();
    // The click is sent to the card itself, so the chart's centre must first be turned into the
    // card's coordinates.
    const QPoint centre = chart->mapTo(&shown.card, chart->rect().center());
    QTest::mouseClick(&shown.card, Qt::LeftButton, {}, centre);
    EXPECT_EQ(shown.scans, 1);
}

TEST(TimelineBlock, UnsupportedVolumeShowsItsReasonInstead) {
    // The history is one that gives a chart on a supported volume, so the reason alone accounts
    // for the missing block.
    VolumeEntry unsupported = volume();
    unsupported.unsupportedReason = "Network volumes aren't supported in this version.";
    ShownCard shown(timeline(30, 3), unsupported);
    EXPECT_EQ(shown.card.timelineBlock(), nullptr);
}

// Without history the startup volume gets an example and another volume a status. A single reading
// on that other volume is still too little for a chart and gives an example.
TEST(TimelineBlock, FormFollowsTheCardsVolume) {
    ShownCard startup(std::nullopt, volume(true));
    EXPECT_EQ(startup.card.timelineBlock()->content().form, TimelineBlockContent::Form::example);
    ShownCard other(std::nullopt, volume(false));
    EXPECT_EQ(other.card.timelineBlock()->content().form, TimelineBlockContent::Form::status);
    ShownCard scannedOnce(timeline(1, 0), volume(false));
    EXPECT_EQ(scannedOnce.card.timelineBlock()->content().form, TimelineBlockContent::Form::example);
}

}  // namespace
}  // namespace ferrowind

