// The tray panel and its disk entries over a real model on a described machine, daily snapshots with a fake
// login item, and hand-made change summaries.
#include <QAbstractButton>
#include <QAction>
#include <QCheckBox>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

#include "tests/Ferrowind/MenuBar/FakeLoginItem.hpp"
#include "Ferrowind/Alerts/SpaceWatch.hpp"
#include "Ferrowind/MenuBar/DiskChanges.hpp"
#include "Ferrowind/MenuBar/Views/MenuBarPanel.hpp"
#include "Ferrowind/MenuBar/Views/PanelDisk.hpp"
#include "Ferrowind/MenuBar/Views/PanelRow.hpp"
#include "Ferrowind/Platform/TextLocale.hpp"
#include "Ferrowind/Widgets/CopyPathButton.hpp"
#include "Ferrowind/Widgets/CopyPathSymbol.hpp"
#include "Ferrowind/Widgets/ElidedLabel.hpp"
#include "Ferrowind/Widgets/GrowthPlaceLabel.hpp"
#include "Ferrowind/Widgets/Theme.hpp"
#include "Ferrowind/Sources/Disks.hpp"
#include "tests/Ferrowind/Shell/Views/WindowTestSupport.hpp"

namespace ferrowind {
namespace {

constexpr std::int64_t GB = 1'000'000'000;

// The machine has two disks, both 80% full: "/" with 100 of 500 GB available and Data with 200 of
// 1000 GB. The tests build single PanelDisk entries under the holder or a whole panel through
// makePanel.
class MenuBarPanelTest : public windowtest::WindowTest {
protected:
    MenuBarPanelTest() {
        TextLocale::setCurrent(TextLocale::enUS());
        machine.capacity("/", 500 * GB, 100 * GB);
        machine.mount("/media/ann/Data", "ext4", 8, 17, "/dev/sdb1");
        machine.disk(8, 17, "/dev/sdb1", "DATA-UUID", std::string("Data"));
        machine.capacity("/media/ann/Data", 1000 * GB, 200 * GB);
        // The disks are read from the described machine at this point, so mounts and capacities
        // have to be set before it.
        model().disks().refresh();
    }
    // The panel and the entries under the holder are destroyed before the DailyScans that the
    // panel was given, and the locale is put back when no text is left to format.
    ~MenuBarPanelTest() override {
        panel.reset();
        holder.reset();
        tray.reset();
        TextLocale::setCurrent(std::nullopt);
    }
    // Made at the first call and shared afterwards, so that a test and its panel work on the same
    // DailyScans.
    DailyScans& daily() { return tray->daily ? *tray->daily : tray->make(model(), *standard); }
    MenuBarPanel& makePanel() {
        MenuBarPanel::Actions actions;
        // Each command writes down whether the panel was still visible when it ran. A command that
        // opens its window before closing the panel leaves a different text in events, and the
        // comparison fails. The check for null covers a call made before the panel is stored.
        actions.openMainWindow = [this] {
            events.push_back(panel && panel->isVisible() ? "main window over the panel" : "main window");
        };
        actions.openSettings = [this] {
            events.push_back(panel && panel->isVisible() ? "settings over the panel" : "settings");
        };
        actions.quit = [this] { events.push_back("quit"); };
        panel = std::make_unique<MenuBarPanel>(model(), daily(), std::move(actions));
        return *panel;
    }
    // The path has to start with "/", because its first character is cut off to get the path
    // relative to the root. Every place grows from 1 to 2 GB, and its hover id is "place "
    // followed by the path.
    PanelDiskContent::Place place(const std::string& path) const {
        sablemere::SnapshotChange change;
        change.path = path;
        change.relativePath = path.substr(1);
        change.before = 1 * GB;
        change.after = 2 * GB;
        return PanelDiskContent::Place{"place " + path, path, path.substr(1), path, compactPathText(path, "/home/ann"),
                                       ChangeLabel(change, ChangeLabel::Style::arrow)};
    }
    // Compares the whole title, ellipsis included, and gives null when the menu has no such
    // action.
    static QAction* action(QMenu& menu, const QString& title) {
        for (QAction* item : menu.actions()) {
            if (item->text() == title) return item;
        }
        return nullptr;
    }

    std::unique_ptr<testing::FakeLoginDaily> tray = std::make_unique<testing::FakeLoginDaily>();
    std::unique_ptr<QWidget> holder = std::make_unique<QWidget>();
    // Declared after tray and holder, so it would also be destroyed before them without the
    // explicit resets.
    std::unique_ptr<MenuBarPanel> panel;
    std::vector<std::string> events;
};

// The hover is one value in the model, and each row compares it with its own id. That is why two
// rows cannot be lit together, and why the order of enter and leave events matters.
TEST_F(MenuBarPanelTest, RowsHoverOneAtATimeAndAPlaceKeepsItsCopyControlWhileThePointerIsOnTheLine) {
    PanelDiskContent content;
    content.hoverID = "disk /media/ann/Data";
    content.name = "Data";
    content.symbol = "internaldrive.fill";
    content.placesHeading = "Grew most since yesterday";
    // The second path holds markup characters, to show that the click passes it on unchanged while
    // the tooltip escapes it.
    content.places = {place("/home/ann/a"), place("/home/ann/<b>b</b>")};
    int opened = 0;
    std::vector<std::string> places;
    auto* disk = new PanelDisk(model(), content, [&opened] { ++opened; },
                               [&places](const std::string& path) { places.push_back(path); }, holder.get());
    holder->resize(360, 300);
    holder->show();
    disk->resize(360, disk->sizeHint().height());
    // The rows are indexed right below, so a wrong count has to stop the test.
    ASSERT_EQ(disk->placeRows().size(), 2U);
    PanelRow& first = *disk->placeRows()[0];
    PanelRow& second = *disk->placeRows()[1];

    // The disk's row: entering takes the hover, the next row's entering before the old row's leave keeps it.
    QEnterEvent enter(QPointF(2, 2), QPointF(2, 2), QPointF(2, 2));
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(&disk->diskRow(), &enter);
    EXPECT_TRUE(disk->diskRow().isHighlighted());
    // The enter event goes to the line around the row, not to the row: the line also holds the
    // copy control, and it is the line that takes the hover.
    QApplication::sendEvent(first.parentWidget(), &enter);
    // This leave arrives late, when the hover already belongs to the place. A row may clear the
    // hover only while it is its own, otherwise the place would go dark under the pointer.
    QApplication::sendEvent(&disk->diskRow(), &leave);
    EXPECT_EQ(model().menuPanelHover(), "place /home/ann/a");
    EXPECT_FALSE(disk->diskRow().isHighlighted());
    EXPECT_TRUE(first.isHighlighted());
    EXPECT_TRUE(disk->copyButtons()[0]->symbol().isRevealed());
    EXPECT_FALSE(disk->copyButtons()[1]->symbol().isRevealed());
    // Leaving the place's row for its own copy control is no leave of the line.
    QApplication::sendEvent(&first, &leave);
    EXPECT_EQ(model().menuPanelHover(), "place /home/ann/a");
    QApplication::sendEvent(first.parentWidget(), &leave);
    EXPECT_EQ(model().menuPanelHover(), std::nullopt);
    EXPECT_FALSE(disk->copyButtons()[0]->symbol().isRevealed());

    // The clicks land close to opposite corners, away from the middle of the texts, so the whole
    // area of a row has to react.
    QTest::mouseClick(&second, Qt::LeftButton, {}, QPoint(second.width() - 3, second.height() - 3));
    QTest::mouseClick(&disk->diskRow(), Qt::LeftButton, {}, QPoint(3, 3));
    // One path and one opening: a click on a place does not also open the disk, and a click on the
    // disk's row reports no place.
    EXPECT_EQ(places, std::vector<std::string>{"/home/ann/<b>b</b>"});
    EXPECT_EQ(opened, 1);
    EXPECT_TRUE(second.toolTip().contains("/home/ann/&lt;b&gt;b&lt;/b&gt;"));
}

TEST_F(MenuBarPanelTest, TextsInsideTheClickableRowsKeepTheirSecondaryAndRedColours) {
    // A label draws with the role its container gives it (button text inside a button): the colour read back
    // is the one of that role, as it is painted.
    const auto drawn = [](const QLabel& label) { return label.palette().color(label.foregroundRole()).rgba(); };
    // Returns the first label with exactly this text, or null, which the assertions after each use
    // turn into a failure.
    const auto labelWithText = [](const QWidget& within, const QString& text) -> const QLabel* {
        for (const QLabel* label : within.findChildren<QLabel*>()) {
            if (label->text() == text) return label;
        }
        return nullptr;
    };
    const Theme theme = Theme::of(holder.get());
    // Only the available text depends on the alert: red when alerted, secondary otherwise. The
    // other colours have to be the same in both passes.
    for (const bool alerted : {true, false}) {
        PanelDiskContent content;
        content.hoverID = "disk /media/ann/Data";
        content.name = "Data";
        content.symbol = "internaldrive.fill";
        content.availableText = "200 GB available";
        content.isAlerted = alerted;
        content.snapshotLine = "Snapshot yesterday";
        content.placesHeading = "Grew most since yesterday";
        content.places = {place("/home/ann/Projects/a")};
        auto* disk = new PanelDisk(model(), content, {}, {}, holder.get());
        holder->resize(360, 300);
        holder->show();

        const QLabel* available = disk->diskRow().findChild<QLabel*>("available");
        ASSERT_NE(available, nullptr);
        EXPECT_EQ(drawn(*available), (alerted ? theme.systemRed() : theme.secondary()).rgba()) << alerted;
        const QLabel* snapshot = labelWithText(disk->diskRow(), "Snapshot yesterday");
        ASSERT_NE(snapshot, nullptr);
        EXPECT_EQ(drawn(*snapshot), theme.secondary().rgba());
        const auto* place = disk->placeRows()[0]->findChild<GrowthPlaceLabel*>();
        ASSERT_NE(place, nullptr);
        EXPECT_EQ(drawn(place->location()), theme.secondary().rgba());
        // The name stays primary.
        const QLabel* name = disk->diskRow().findChild<ElidedLabel*>();
        ASSERT_NE(name, nullptr);
        EXPECT_EQ(drawn(*name), theme.primary().rgba());
        // Each pass removes its own entry, so the second one is not laid over the first. Deleting
        // a child also takes it off its parent's list, so the holder does not delete it again.
        delete disk;
    }
}

// The panel is centred on the icon and then pushed back inside the screen. For the icon at x 1000
// the centre is 1011, and 1011 - 180 gives 831. At the right corner the centre 1901 would give
// 1721, which is limited to 1920 - 360 = 1560. Below the icon is preferred; at the bottom the
// panel goes above it, at 1056 - 500 = 556. A panel that fits neither way starts at the top edge.
TEST_F(MenuBarPanelTest, PlacementKeepsThePanelOnScreenBelowOrAboveTheIcon) {
    const QRect screen(0, 0, 1920, 1080);
    const QSize size(360, 500);
    struct Case {
        const char* name;
        QRect anchor;
        QPoint at;
    };
    const Case cases[] = {
        {"icon at the top", QRect(1000, 0, 24, 24), QPoint(831, 24)},
        {"icon at the top right corner", QRect(1890, 0, 24, 24), QPoint(1560, 24)},
        {"icon at the bottom", QRect(1000, 1056, 24, 24), QPoint(831, 556)},
        {"pointer at the left edge", QRect(0, 300, 1, 1), QPoint(0, 301)},
        {"taller than the screen", QRect(1000, 0, 24, 24), QPoint(831, 0)},
    };
    for (const Case& item : cases) {
        SCOPED_TRACE(item.name);
        // The case is recognised by its name, so the text here has to stay equal to the one in the
        // table.
        const QSize asked = std::string_view(item.name) == "taller than the screen" ? QSize(360, 2000) : size;
        EXPECT_EQ(MenuBarPanel::placement(asked, item.anchor, screen), item.at);
    }
}

TEST_F(MenuBarPanelTest, ListsTheDisksAndInvitesWhileTheDailySnapshotIsOff) {
    MenuBarPanel& shown = makePanel();
    ASSERT_EQ(shown.disks().size(), 2U);
    EXPECT_TRUE(shown.noDisks().isHidden());
    EXPECT_FALSE(shown.invitation().isHidden());
    EXPECT_TRUE(shown.status().fullText().isEmpty());
    // Scanning by hand from this menu is not offered while the daily snapshot is off.
    EXPECT_FALSE(action(shown.optionsMenu(), "Scan Now")->isEnabled());
    EXPECT_FALSE(action(shown.optionsMenu(), "Take a Snapshot Daily")->isChecked());
    EXPECT_TRUE(action(shown.optionsMenu(), "Customize System Tray…"));

    // Switching on from the invitation removes it.
    shown.invitationSwitch().click();
    EXPECT_TRUE(daily().isEnabled());
    EXPECT_TRUE(shown.invitation().isHidden());

    // Chosen disks that are all gone: the text instead of rows, the commands stay.
    sablemere::MenuBarStyle style;
    // The id belongs to no disk of the machine, so the choice is not empty but matches nothing.
    style.disks = sablemere::MenuBarStyle::Chosen{{"GONE-UUID"}};
    daily().setMenuBarStyle(style);
    shown.refresh();
    EXPECT_TRUE(shown.disks().empty());
    EXPECT_FALSE(shown.noDisks().isHidden());
    EXPECT_EQ(shown.noDisks().text(), "No disks to show. Choose them in Customize….");
    EXPECT_FALSE(shown.openButton().isHidden());
}

TEST_F(MenuBarPanelTest, CommandsIntoTheApplicationCloseThePanelFirst) {
    MenuBarPanel& shown = makePanel();
    // Stands for a row that was under the pointer when the command was chosen; closing the panel
    // has to clear it.
    model().setMenuPanelHover("disk /");
    shown.openAt(QRect(100, 0, 24, 24));
    ASSERT_TRUE(shown.isVisible());
    shown.openButton().click();
    EXPECT_FALSE(shown.isVisible());
    EXPECT_EQ(model().menuPanelHover(), std::nullopt);  // no row stays lit for the next opening

    // Customize selects the tray's tab, closes the panel, and the settings open on the next turn.
    shown.openAt(std::nullopt);
    // Makes sure that the tab is a different one beforehand, so the change seen below comes from
    // the command.
    ASSERT_EQ(model().settingsTab(), SettingsTab::alerts);
    action(shown.optionsMenu(), "Customize System Tray…")->trigger();
    EXPECT_EQ(model().settingsTab(), SettingsTab::menuBar);
    EXPECT_FALSE(shown.isVisible());
    // The settings are not open yet: that call waits for the event loop, which runs on the next
    // line but one.
    EXPECT_EQ(events, std::vector<std::string>{"main window"});
    QCoreApplication::processEvents();
    EXPECT_EQ(events, (std::vector<std::string>{"main window", "settings"}));

    shown.openAt(std::nullopt);
    // A disk's row leads to the main window too. The last event before this was the settings, so
    // the text found at the end is a new entry.
    shown.disks()[1]->diskRow().click();
    EXPECT_FALSE(shown.isVisible());
    EXPECT_EQ(events.back(), "main window");

    shown.openAt(std::nullopt);
    // The recorder for quitting does not look at the panel, so its closing is checked separately.
    action(shown.optionsMenu(), "Quit Ferrowind")->trigger();
    EXPECT_FALSE(shown.isVisible());
    EXPECT_EQ(events.back(), "quit");
}

}  // namespace
}  // namespace ferrowind
