/*
 * Registers gallery pictures of a volume card with different volumes and histories. Each state
 * makes a volume, adds a timeline of daily readings where it has one, and hands both to card(),
 * which sets them in a page. Readings and card take their time from the fixtures' clock, so the
 * distance between them stays the same on each run. The free space given to volume() is a separate
 * literal and has to agree with the last reading of the timeline beside it.
 */
#include "Gallery/GalleryFixtures.hpp"
#include "Gallery/GalleryState.hpp"

#include <cmath>

#include <QMenu>
#include <QToolButton>
#include <QVBoxLayout>

#include "Ferrowind/HistoryViews/Views/TimelineBlock.hpp"
#include "Ferrowind/Shell/Views/VolumeCard.hpp"
#include "SablemereCore/History/VolumeMeasurement.hpp"

namespace ferrowind::gallery {

namespace {

constexpr std::int64_t GB = 1'000'000'000;
constexpr double day = 86400;
constexpr int cardWidth = 380;

using sablemere::VolumeMeasurement;
using sablemere::VolumeTimeline;

VolumeEntry volume(std::string name, std::int64_t total, std::int64_t available, bool startup) {
    VolumeEntry entry;
    // Builds the path before the name is moved into the entry; in the other order it would read a
    // moved-from string.
    entry.url = sablemere::FileURL::directory(startup ? "/" : "/media/ann/" + name);
    entry.name = std::move(name);
    entry.totalBytes = total;
    entry.availableBytes = available;
    entry.fileSystemType = "ext4";
    entry.isInternal = startup;
    entry.isStartupVolume = startup;
    return entry;
}

// Daily readings up to the fixtures' now, the used space of each from `used`.
VolumeTimeline timeline(Fixtures& fixtures, std::int64_t total, const std::vector<double>& usedGB) {
    std::vector<VolumeMeasurement> readings;
    const auto now = fixtures.clock().now();
    for (std::size_t i = 0; i < usedGB.size(); ++i) {
        const double daysAgo = static_cast<double>(usedGB.size() - 1 - i);
        const auto used = static_cast<std::int64_t>(usedGB[i] * GB);
        // The last reading has daysAgo 0 and lies one hour before now, so none is in the future.
        // Three values give readings 49, 25 and 1 hours old.
        readings.push_back({now.addingSeconds(-daysAgo * day - 3600), total, total - used, std::nullopt});
    }
    return VolumeTimeline(readings, fixtures.calendar());
}

// 60 days of about 3 GB a day on a 1 TB disk, with 16 GB at once 20 days ago: it runs full within weeks.
VolumeTimeline filling(Fixtures& fixtures) {
    std::vector<double> used;
    double value = 700;
    for (int i = 0; i < 60; ++i) {
        // The last value is 700 + 59 * 3 + 16 = 893 before the ripple, which leaves the 107 GB
        // that the states with this history give as free.
        if (i == 40) value += 16;
        used.push_back(value + 0.8 * std::sin(1.3 * i));
        value += 3;
    }
    return timeline(fixtures, 1000 * GB, used);
}

VolumeTimeline steady(Fixtures& fixtures) {
    std::vector<double> used;
    for (int i = 0; i < 30; ++i) used.push_back(210 + 0.3 * std::sin(0.9 * i));
    return timeline(fixtures, 500 * GB, used);
}

// The page owns the layout and the card through Qt's parent links, so the one returned pointer
// frees them all.
std::unique_ptr<QWidget> card(Fixtures& fixtures, VolumeEntry entry, std::optional<VolumeTimeline> history,
                              std::optional<VolumeTimeline::Scale> choice = std::nullopt) {
    auto page = std::make_unique<QWidget>();
    page->setAutoFillBackground(true);
    auto* layout = new QVBoxLayout(page.get());
    layout->setContentsMargins(12, 12, 12, 12);
    auto* volumeCard = new VolumeCard(page.get());
    VolumeCard::Content content;
    content.volume = std::move(entry);
    content.isAccessRemembered = true;
    content.number = 1;
    content.timeline = std::move(history);
    content.now = fixtures.clock().now();
    content.scaleChoice = choice;
    volumeCard->setContent(std::move(content));
    layout->addWidget(volumeCard, 0, Qt::AlignTop);
    layout->addStretch(1);
    return page;
}

// The 24 are the page's two side margins of 12, which leave the card cardWidth to fill.
QSize cardSize(int height) { return {cardWidth + 24, height}; }

const bool chartFilling = addInBothAppearances("timeline-chart-filling", cardSize(351), [](Fixtures& f) {
    return card(f, volume("Computer", 1000 * GB, 107 * GB, true), filling(f));
});

const bool chartSteady = addInBothAppearances("timeline-chart-steady", cardSize(310), [](Fixtures& f) {
    return card(f, volume("Archive \u2014 a disk with a long name & <b>markup</b>", 500 * GB, 290 * GB, false),
                steady(f));
});

const bool exampleEmpty = addInBothAppearances("timeline-example-none", cardSize(354), [](Fixtures& f) {
    return card(f, volume("Computer", 494 * GB, 150 * GB, true), std::nullopt);
});

// The used space ends at 800 GB, which makes up the total of 2000 together with the 1200 GB free.
const bool exampleThree = addInBothAppearances("timeline-example-three", cardSize(367), [](Fixtures& f) {
    return card(f, volume("Backup", 2000 * GB, 1200 * GB, false), timeline(f, 2000 * GB, {790, 795, 800}));
});

const bool status = addInBothAppearances("timeline-status", cardSize(170), [](Fixtures& f) {
    return card(f, volume("USB Stick", 64 * GB, 20 * GB, false), std::nullopt);
});

// The scale menu drawn open beside its card: a popup is a window of its own and would not be in the picture.
const bool scaleMenu = addInBothAppearances("timeline-scale-menu", cardSize(400), [](Fixtures& f) {
    auto page = card(f, volume("Computer", 1000 * GB, 107 * GB, true), filling(f), VolumeTimeline::Scale::full);
    auto* block = page->findChild<TimelineBlock*>();
    QMenu* menu = block->scaleMenu();
    auto* shown = new QMenu(page.get());
    shown->setWindowFlags(Qt::Widget);
    // An action may stand in several menus, and addAction takes no ownership of it, so the actions
    // must outlive their showing here.
    for (QAction* action : menu->actions()) shown->addAction(action);
    shown->adjustSize();
    // Index 1 lies between the card and the stretch that card() appended. The cast holds because
    // card() gives the page a QVBoxLayout.
    static_cast<QVBoxLayout*>(page->layout())->insertWidget(1, shown, 0, Qt::AlignLeft);
    return page;
});

}  // namespace

}  // namespace ferrowind::gallery
