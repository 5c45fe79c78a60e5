// The tray icon over a real model: the red mark of an exceeded fullness alert, and a tray host that
// appears after Ferrowind started.
#include "Ferrowind/MenuBar/Views/TrayItem.hpp"

#include <QDBusConnection>
#include <QIcon>
#include <QImage>
#include <gtest/gtest.h>

#include "tests/Ferrowind/MenuBar/FakeLoginItem.hpp"
#include "Ferrowind/Alerts/SpaceWatch.hpp"
#include "Ferrowind/MenuBar/DailyScans.hpp"
#include "Ferrowind/Platform/TrayHostWatch.hpp"
#include "Ferrowind/Sources/Disks.hpp"
#include "tests/Ferrowind/Shell/Views/WindowTestSupport.hpp"

namespace ferrowind {
namespace {

constexpr std::int64_t GB = 1'000'000'000;

// The alpha has to be high as well, so that a faint red fringe does not count as the mark.
bool isRed(const QColor& color) { return color.red() > 200 && color.green() < 110 && color.blue() < 110 && color.alpha() > 200; }

// A plain test without the fixture, so it creates the application itself, which pixmaps need.
TEST(TrayItemIcon, TheMarkIsARedDotAtTheLowerCorner) {
    windowtest::WidgetApplication app;
    for (const int side : {16, 22, 32}) {
        const QImage marked = TrayItem::iconFor(TrayIconContent{"internaldrive", true}).pixmap(side, side).toImage();
        const QImage plain = TrayItem::iconFor(TrayIconContent{"internaldrive", false}).pixmap(side, side).toImage();
        ASSERT_EQ(marked.size(), QSize(side, side));
        // A point a quarter of the side in from the lower right: 12 of 16, 17 of 22, 24 of 32. The
        // same distance from the upper left must not be red, so the mark is a dot and not a tint
        // of the whole icon.
        const int corner = side - side / 4;
        EXPECT_TRUE(isRed(marked.pixelColor(corner, corner))) << side;
        EXPECT_FALSE(isRed(plain.pixelColor(corner, corner))) << side;
        EXPECT_FALSE(isRed(marked.pixelColor(side / 4, side / 4))) << side;
    }
}

// The only disk described at first is "/", with 100 of 500 GB available, which makes it 80% full.
class TrayItemTest : public windowtest::WindowTest {
protected:
    TrayItemTest() {
        machine.capacity("/", 500 * GB, 100 * GB);
        model().disks().refresh();
    }
    // The item was given the DailyScans of the tray object, so it is destroyed first.
    ~TrayItemTest() override {
        item.reset();
        tray.reset();
    }
    DailyScans& daily() { return tray->daily ? *tray->daily : tray->make(model(), *standard); }
    // The new item is built before the old one is released by the assignment, so for a moment both
    // exist when a test calls this again.
    TrayItem& makeItem() {
        item = std::make_unique<TrayItem>(daily(), model().spaceWatch(), model().disks(), [] {});
        // The answer is read from the fixture at each call, so a test can take the tray away or
        // bring it back later. With the retries off, the item does not look for a tray by itself.
        item->trayAvailable = [this] { return available; };
        item->retriesWithoutTray = false;
        return *item;
    }

    bool available = true;
    std::unique_ptr<testing::FakeLoginDaily> tray = std::make_unique<testing::FakeLoginDaily>();
    std::unique_ptr<TrayItem> item;
};

TEST_F(TrayItemTest, ADiskOverItsFullnessAlertMarksTheIcon) {
    daily().setShowsMenuBarItem(true);
    TrayItem& shown = makeItem();
    shown.update();
    ASSERT_TRUE(shown.isShown());
    ASSERT_TRUE(shown.iconContent().has_value());
    EXPECT_FALSE(shown.iconContent()->showsAlertMark);

    // "/" is 80% full: a rule at 50% is exceeded once checked, and the icon follows the reading.
    ASSERT_TRUE(model().spaceWatch().setRule("/", sablemere::SpaceAlert::Condition::diskUsed(50)).has_value());
    model().spaceWatch().check();
    // The reading arrives through the event loop, so the test waits for it. The icon is waited for
    // separately, as it may follow the watch a turn later.
    ASSERT_TRUE(testing::processEventsUntil([&] { return !model().spaceWatch().exceededRules().empty(); }));
    ASSERT_TRUE(testing::processEventsUntil([&] { return shown.iconContent() && shown.iconContent()->showsAlertMark; }));
    EXPECT_EQ(shown.iconContent()->symbol, "internaldrive");
    EXPECT_FALSE(shown.toolTip().isEmpty()) << "the figures stay in the tooltip";

    // The new limit for the same path takes the place of the old one: 80% used is below 90%, so
    // the mark has to disappear.
    ASSERT_TRUE(model().spaceWatch().setRule("/", sablemere::SpaceAlert::Condition::diskUsed(90)).has_value());
    model().spaceWatch().check();
    ASSERT_TRUE(testing::processEventsUntil([&] { return !shown.iconContent()->showsAlertMark; }));
}

// Tray hosts show the tip through Qt's markup reading or as plain text: an ordinary name goes as it is, and one
// that could be read as markup is escaped.
TEST_F(TrayItemTest, DiskNamesInTheTipAreNeverMarkup) {
    struct Case {
        std::string label;
        bool escaped;
    };
    // An ampersand alone is not taken for markup, so that name stays plain. The names with tags
    // are escaped and wrapped in a paragraph, which makes the tip be read as markup and show the
    // tags as text.
    const Case cases[] = {{"Stick", false}, {"Tom & Jerry", false}, {"<b>Stick</b>", true}, {"<img src=\"x.png\">", true}};
    daily().setShowsMenuBarItem(true);
    sablemere::MenuBarStyle style;
    // Each disk gets its own figures, so the stick is listed beside "/".
    style.layout = sablemere::MenuBarStyle::Layout::each;
    daily().setMenuBarStyle(style);
    machine.mount("/media/ann/usb", "vfat", 8, 17, "/dev/sdb1");
    machine.capacity("/media/ann/usb", 16 * GB, 4 * GB);
    std::uint32_t minor = 17;
    for (const auto& c : cases) {
        // The minor number runs from 18 to 21, and the mount below has to use the same one, as it
        // ties the mounted path to the label given here.
        SCOPED_TRACE(c.label);
        // A new partition each time, so that the disks' list changes.
        machine.disk(8, ++minor, "/dev/sdb1", std::nullopt, c.label);
        machine.unmount("/media/ann/usb");
        machine.mount("/media/ann/usb", "vfat", 8, minor, "/dev/sdb1");
        model().disks().refresh();
        TrayItem& shown = makeItem();
        shown.update();
        ASSERT_TRUE(shown.isShown());
        const QString tip = shown.toolTip();
        // The first check looks at the text as a user would read it, the second at the raw tip,
        // where the opening paragraph tells whether it was escaped.
        EXPECT_TRUE(windowtest::shownToolTip(tip).contains(QString::fromStdString(c.label + ": "))) << tip.toStdString();
        EXPECT_EQ(tip.startsWith(QStringLiteral("<p>")), c.escaped) << tip.toStdString();
    }
}

TEST_F(TrayItemTest, ATrayHostThatAppearsLaterGetsTheIconAtOnce) {
    daily().setShowsMenuBarItem(true);
    available = false;
    TrayItem& shown = makeItem();
    // No connection of this name exists, so the watch hears nothing from a real bus, and the
    // signals sent by the test are the ones that count.
    TrayHostWatch host(QDBusConnection(QStringLiteral("no such connection")));
    shown.followTrayHost(host);
    shown.update();
    EXPECT_FALSE(shown.isShown());

    // Availability is changed before the signal, because the item asks for it when it reacts.
    available = true;
    emit host.changed();
    ASSERT_TRUE(testing::processEventsUntil([&] { return shown.isShown(); }));

    // The panel goes away again.
    available = false;
    emit host.changed();
    ASSERT_TRUE(testing::processEventsUntil([&] { return !shown.isShown(); }));
}

}  // namespace
}  // namespace ferrowind
