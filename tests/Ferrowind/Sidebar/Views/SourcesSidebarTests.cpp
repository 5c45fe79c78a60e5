// The sources sidebar and its parts over a real model: widths and shadow, drops onto the favourites, disk
// rows during a scan, folder rows' menus and tooltips, the card's body, the size chart's labels and the
// gauges' shares.

#include <cmath>
#include <fstream>

#include <QAction>
#include <QLayout>
#include <QDropEvent>
#include <QMenu>
#include <QMimeData>
#include <QToolButton>
#include <gtest/gtest.h>

#include "Ferrowind/Sidebar/FolderFavorites.hpp"
#include "Ferrowind/Results/PathText.hpp"
#include "Ferrowind/Shell/PanelLayout.hpp"
#include "Ferrowind/Widgets/CapacityBar.hpp"
#include "Ferrowind/Widgets/CapacityRing.hpp"
#include "Ferrowind/Platform/LocalizedText.hpp"
#include "Ferrowind/Sidebar/Views/FolderCard.hpp"
#include "Ferrowind/Widgets/FolderChangeBadge.hpp"
#include "Ferrowind/Sidebar/Views/FolderRailRow.hpp"
#include "Ferrowind/Sidebar/Views/FolderSizeChart.hpp"
#include "Ferrowind/Sidebar/Views/SourcesSidebar.hpp"
#include "Ferrowind/Sidebar/Views/VolumeRailRow.hpp"
#include "Ferrowind/Sources/Disks.hpp"
#include "SablemereCore/Scan/ByteFormat.hpp"
#include "tests/Ferrowind/Shell/Views/WindowTestSupport.hpp"

namespace ferrowind {
namespace {

using Side = PanelLayout::Side;
using Paths = std::vector<std::string>;

class SourcesSidebarTest : public windowtest::WindowTest {
protected:
    // Creates the sidebar on the first call and reuses it afterwards, but applies the width and
    // the pin every time. A plain sidebar() therefore sets 1320 and pins again, and passing pinned
    // as false doesn't unpin a sidebar that is already kept open.
    SourcesSidebar& sidebar(double contentWidth = 1320, bool pinned = true) {
        auto& panels = model().panels();
        // Runs delayed panel actions immediately, so hover changes take effect within the call and
        // the tests need no waiting.
        panels.delay = [](QObject*, std::chrono::milliseconds, std::function<void()> action) { action(); };
        panels.setWindowContentWidth(contentWidth);
        if (pinned && !panels.isKeptOpen(Side::sidebar)) panels.toggleKeptOpen(Side::sidebar, false);
        if (!sidebar_) {
            sidebar_ = std::make_unique<SourcesSidebar>(model());
            sidebar_->resize(sidebar_->width(), 700);
            sidebar_->show();
            // Lays the rows out now, since no event loop runs to do it before positions are read.
            sidebar_->layout()->activate();
        }
        return *sidebar_;
    }
    std::string folderAt(std::string_view relative) {
        const std::string made = path(relative);
        std::filesystem::create_directories(made);
        return made;
    }
    // Writing the store alone doesn't rebuild the model's folder items, so they are reloaded
    // before the rows are looked at.
    void setFavorites(const Paths& paths) {
        model().folderFavorites().write(paths, machine.homeFolder);
        model().reloadFolderItems();
    }
    Paths favorites() { return model().folderFavorites().paths(machine.homeFolder); }
    // Gives the row's centre in the sidebar's coordinates, which the drag events use. The outer
    // layout is activated before the one holding the rows, because the inner one divides the space
    // the outer one assigns. A row that doesn't exist throws from at().
    QPoint centreOfRow(std::size_t row) {
        sidebar().layout()->activate();
        auto* widget = sidebar().folderRows().at(row);
        widget->parentWidget()->layout()->activate();
        return widget->mapTo(&sidebar(), widget->rect().center());
    }
    // Sends a whole drag of local paths, entering and dropping at the same point, and returns
    // whether the sidebar accepted the drop. The events only point to the mime data, so it has to
    // outlive both.
    bool drop(const Paths& paths, QPoint at) {
        QMimeData data;
        QList<QUrl> urls;
        for (const auto& p : paths) urls.push_back(QUrl::fromLocalFile(QString::fromStdString(p)));
        data.setUrls(urls);
        // Qt hands moves and drops only to the widget a drag entered.
        QDragEnterEvent enter(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(&sidebar(), &enter);
        QDropEvent event(QPointF(at), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(&sidebar(), &event);
        return event.isAccepted();
    }
    void dragOver(QPoint at) {
        QMimeData data;
        data.setUrls({QUrl::fromLocalFile(QString::fromStdString(machine.homeFolder))});
        // Successive calls make up one drag: it enters once per test and then only moves, as a
        // pointer passing between rows would.
        if (!entered_) {
            QDragEnterEvent enter(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
            QApplication::sendEvent(&sidebar(), &enter);
            entered_ = true;
        }
        QDragMoveEvent event(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(&sidebar(), &event);
    }
    // Flattens a menu to text so that order, separators and disabled entries can be compared at
    // once: a separator becomes "-" and a disabled Open becomes "Open (off)".
    static std::vector<std::string> titles(QMenu& menu) {
        std::vector<std::string> made;
        for (auto* action : menu.actions()) {
            made.push_back(action->isSeparator() ? "-" : action->text().toStdString() + (action->isEnabled() ? "" : " (off)"));
        }
        return made;
    }

    // As a member of the derived fixture it is destroyed before the base fixture's parts, so the
    // sidebar goes before the model it refers to.
    std::unique_ptr<SourcesSidebar> sidebar_;
    bool entered_ = false;
};

TEST_F(SourcesSidebarTest, FoldsToARailWidensWhenKeptOpenAndCastsAShadowOnlyOverTheContent) {
    struct Case {
        const char* what;
        double width;
        bool pinned;
        bool hovered;
        int expected;
        bool floating;
    };
    // The same 900 wide window gives 64 when folded and 248 when hovered. Only the hovered one
    // floats, because the pinned sidebar has its own room beside the content.
    for (const auto& c : {Case{"folded", 900, false, false, 64, false},
                          Case{"pinned beside the content", 1320, true, false, 248, false},
                          Case{"hovered over the content", 900, false, true, 248, true}}) {
        // sidebar() would otherwise return the existing one, and each case has to build its
        // sidebar under its own width and pin state.
        sidebar_.reset();
        auto& panels = model().panels();
        // The pin lives in the model and survives the reset above, so a case after the pinned one
        // has to undo it here.
        if (panels.isKeptOpen(Side::sidebar)) panels.toggleKeptOpen(Side::sidebar, false);
        panels.setHovering(Side::sidebar, false);  // unpinning under the pointer folds until it leaves
        auto& made = sidebar(c.width, c.pinned);
        // Hovering starts only after the sidebar exists, so the case covers the change from folded
        // to wide and not just the initial width.
        panels.setHovering(Side::sidebar, c.hovered);
        EXPECT_EQ(made.width(), c.expected) << c.what;
        EXPECT_EQ(made.isFloating(), c.floating) << c.what;
        // isVisibleTo asks whether the button would show within the sidebar, whatever the state of
        // the windows above it.
        EXPECT_EQ(made.pinButton()->isVisibleTo(&made), c.expected == 248) << c.what;
        panels.setHovering(Side::sidebar, false);
    }
}

TEST_F(SourcesSidebarTest, FoldersDroppedOnARowLandAtItsPlaceInDroppedOrder) {
    const auto a = folderAt("A"), b = folderAt("B"), c = folderAt("C"), d = folderAt("D"), e = folderAt("E");
    setFavorites({a, b, c});
    ASSERT_EQ(sidebar().folderRows().size(), 3u);
    // Index 2 means in front of c. The three dropped folders take places 2, 3 and 4 in the order
    // they were dropped, and c moves from 2 to 5.
    model().setFavoriteDropIndex(2);
    EXPECT_TRUE(drop({d, e, machine.homeFolder}, centreOfRow(2)));
    EXPECT_EQ(favorites(), (Paths{a, b, d, e, machine.homeFolder, c}));
    EXPECT_FALSE(model().favoriteDropIndex());
    ASSERT_EQ(sidebar().folderRows().size(), 6u);
    EXPECT_EQ(sidebar().folderRows()[5]->item().path, c);
}

TEST_F(SourcesSidebarTest, ADropOfFilesAloneIsRefusedAndClearsTheIndex) {
    const auto a = folderAt("A");
    const std::string file = path("notes.txt");
    // The stream is a temporary, so the file is written and closed by the end of this statement
    // and exists on disk before the drop.
    std::ofstream(file) << "x";
    setFavorites({a});
    model().setFavoriteDropIndex(0);
    EXPECT_FALSE(drop({file}, centreOfRow(0)));
    EXPECT_EQ(favorites(), Paths{a});
    // A refused drop has to clear the index too, or the insertion mark would outlast the drag.
    EXPECT_FALSE(model().favoriteDropIndex());
}

TEST_F(SourcesSidebarTest, PassingFromOneTargetToTheNextKeepsTheNextOnesIndex) {
    setFavorites({folderAt("A"), folderAt("B"), folderAt("C")});
    dragOver(centreOfRow(1));
    EXPECT_EQ(model().favoriteDropIndex(), 1);
    dragOver(centreOfRow(2));
    EXPECT_EQ(model().favoriteDropIndex(), 2);
    // One row height below the centre of the last row is already past its lower edge. Index 3 with
    // three rows means appending. This only queries the target, so the model still holds 2 until
    // the leave event clears it.
    const auto strip = sidebar().dropTarget(centreOfRow(2) + QPoint(0, FolderRailRow::rowHeight));
    EXPECT_EQ(strip, 3) << "the strip after the last row";
    QDragLeaveEvent leave;
    QApplication::sendEvent(&sidebar(), &leave);
    EXPECT_FALSE(model().favoriteDropIndex());
}

TEST_F(SourcesSidebarTest, WhileADiskIsScannedTheOtherDisksAreBlockedWithTheStopSentence) {
    machine.mount("/media/ann/stick", "vfat", 8, 17, "/dev/sdb1");
    // The label holds markup so that the tooltip, which Qt may read as rich text, can be shown to
    // escape it.
    machine.disk(8, 17, "/dev/sdb1", "STICK", std::string("<b>Stick</b>"), {true, true, false, {}});
    model().disks().refresh();
    // Scanning the home folder makes its disk the selected row, which stays enabled, and blocks
    // the other one.
    startScan(machine.homeFolder);
    const auto& rows = sidebar().diskRows();
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_TRUE(rows[0]->content().isSelected);
    EXPECT_TRUE(rows[0]->isRowEnabled());
    EXPECT_FALSE(rows[1]->isRowEnabled());
    // The help text holds the sentence with the raw name, while the tooltip below holds the
    // escaped form.
    EXPECT_EQ(rows[1]->helpText(), *model().stopScanTitle("<b>Stick</b>"));
    EXPECT_TRUE(rows[1]->toolTip().contains("&lt;b&gt;Stick")) << rows[1]->toolTip().toStdString();
    int scans = 0;
    // Copies the row's present content and replaces only the action, so the row stays blocked and
    // a count above 0 could come only from the click getting through.
    auto content = rows[1]->content();
    content.scan = [&scans] { ++scans; };
    rows[1]->setContent(content);
    rows[1]->click();
    EXPECT_EQ(scans, 0);
}

TEST_F(SourcesSidebarTest, ADiskRowsMenuOffersForgetAccessOnlyWhenAccessIsRemembered) {
    VolumeRailRow row;
    VolumeRailRow::Content content;
    content.volume = testing::volumeEntry("/media/x", "X");
    row.setContent(content);
    EXPECT_EQ(titles(*row.makeContextMenu()), (std::vector<std::string>{"Scan…"}));
    // Two things change together here: remembered access adds the second entry, and the
    // unsupported reason disables Scan and drops its ellipsis.
    content.isAccessRemembered = true;
    content.volume.unsupportedReason = "Network volumes aren't supported in this version.";
    row.setContent(content);
    EXPECT_EQ(titles(*row.makeContextMenu()), (std::vector<std::string>{"Scan (off)", "Forget Access"}));
}

TEST_F(SourcesSidebarTest, UsedFractionNeedsBothFiguresAndIsClamped) {
    struct Case {
        std::optional<std::int64_t> total, available;
        std::optional<double> fraction;
    };
    // With 500 in total and 120 available, 380 / 500 gives 0.76. More available than the total
    // would give -0.8 and is held at 0, while -5 would give 1.01 and is held at 1. A total of 0
    // has no fraction, which also avoids dividing by it.
    for (const auto& c : {Case{500, 120, 0.76}, Case{500, std::nullopt, std::nullopt}, Case{std::nullopt, 5, std::nullopt},
                          Case{0, 0, std::nullopt}, Case{500, 900, 0.0}, Case{500, -5, 1.0}}) {
        VolumeEntry volume;
        volume.totalBytes = c.total;
        volume.availableBytes = c.available;
        const auto fraction = VolumeRailRow::usedFraction(volume);
        // Has to stop the test on a mismatch, because the expected value is dereferenced below
        // whenever a fraction came back.
        ASSERT_EQ(fraction.has_value(), c.fraction.has_value());
        if (fraction) {
            EXPECT_DOUBLE_EQ(*fraction, *c.fraction);
        }
    }
}

TEST_F(SourcesSidebarTest, GaugesLimitWhatTheyFill) {
    // NaN needs its own case: every ordered comparison with it is false, so a plain clamp would
    // let it through to the painting.
    for (const auto& [fraction, share] : std::vector<std::pair<double, double>>{
             {-0.2, 0}, {std::nan(""), 0}, {0, 0}, {0.25, 0.25}, {1.7, 1}}) {
        EXPECT_EQ(CapacityRing::share(fraction), share) << fraction;
    }
    EXPECT_EQ(CapacityBar::fillWidth(0.5, 100), 50);
    EXPECT_EQ(CapacityBar::fillWidth(-1, 100), 0);
    EXPECT_EQ(CapacityBar::fillWidth(std::nan(""), 100), 0);
}

TEST_F(SourcesSidebarTest, AFolderRowsMenuAndTooltip) {
    const auto music = folderAt("home/ann/Music");
    // A legal folder name that would be an image tag in rich text. The plain tooltip text keeps it
    // as it is, and the widget's tooltip has to escape it.
    const auto odd = folderAt("home/ann/<img src=x>");
    setFavorites({music, odd});
    auto& rows = sidebar().folderRows();
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(titles(*rows[0]->makeContextMenu()),
              (std::vector<std::string>{"Open", "Show in File Manager", "Copy Path", "-", "Remove from Favorites",
                                        "Alert…"}));
    // Remembering writes to the store, and the reload brings it into the disks model. The menu is
    // built anew on each call, so the next one picks up the added entry at its end.
    model().disks().folderStore().remember(sablemere::FileURL::directory(music), music);
    model().disks().reloadRemembered();
    EXPECT_EQ(titles(*rows[0]->makeContextMenu()).back(), "Forget Access");
    EXPECT_EQ(rows[1]->toolTipText(), displayPath(odd));
    EXPECT_TRUE(rows[1]->toolTip().contains("&lt;img src=x&gt;")) << rows[1]->toolTip().toStdString();

    // The folder can't be opened while another place is being scanned. The row is given its item
    // again to take up that state, and its tooltip changes from the path to the stop sentence.
    startScan(path("elsewhere"));
    rows[0]->setItem(rows[0]->item(), true);
    EXPECT_FALSE(rows[0]->isOpenable());
    EXPECT_EQ(titles(*rows[0]->makeContextMenu()).front(), "Open (off)");
    EXPECT_EQ(rows[0]->toolTipText(), *model().stopScanTitle("Music"));
}

TEST_F(SourcesSidebarTest, ARowShowsItsChangeBadgeOnlyWithAHistory) {
    FolderRailRow row(model());
    FolderItem item;
    item.path = "/x";
    item.name = "x";
    item.symbol = "folder";
    row.setItem(item, true);
    // The row is never shown in this test, so isVisible() would be false throughout. isVisibleTo
    // tells whether the badge would appear once the row does.
    EXPECT_FALSE(row.badge()->isVisibleTo(&row));
    EXPECT_EQ(row.accessibleValue(), "");
    item.size = 1'500'000'000;
    // One point is a size without anything to compare it with, so the badge stays hidden until a
    // second point and a change are there.
    item.points = {{sablemere::Date{0}, 1'500'000'000}};
    row.setItem(item, true);
    EXPECT_FALSE(row.badge()->isVisibleTo(&row));
    item.points.push_back({sablemere::Date{86400 * 3}, 3'000'000'000});
    item.change = 1'500'000'000;
    row.setItem(item, true);
    EXPECT_TRUE(row.badge()->isVisibleTo(&row));
    // The age spans the points: 0 to 3 * 86400 seconds is three days.
    EXPECT_EQ(row.badge()->ageText(), "3d");
    row.setItem(item, false);
    EXPECT_FALSE(row.badge()->isVisibleTo(&row)) << "the folded rail shows the symbol alone";

    // A size from a scan that could not read everything inside is written as a lower bound.
    item.sizeStatus = sablemere::NodeFlags::contentsUnread;
    row.setItem(item, true);
    // Searching backwards from position 0 can match only at the start, so this checks the prefix
    // and leaves the rest of the text open.
    EXPECT_EQ(row.accessibleValue().rfind("\u2265 ", 0), 0u) << row.accessibleValue();
}

TEST_F(SourcesSidebarTest, TheChartsUpperLabelTellsTheDifferenceWhenBothSizesReadAlike) {
    using Labels = FolderSizeChart::AxisLabels;
    const auto bytes = [](std::int64_t n) { return sablemere::ByteFormat::string(n, currentNumberLocale()); };
    const auto at = [](std::vector<std::int64_t> sizes) {
        std::vector<FolderPoint> made;
        for (std::size_t i = 0; i < sizes.size(); ++i) made.push_back({sablemere::Date{double(i)}, sizes[i]});
        return made;
    };
    // The labels go from smallest to largest whatever the order of the points. 1,504,000,000 and
    // 1,500,000,000 read alike once rounded, so the upper label gives the difference of 4,000,000
    // as +4.00 MB. At 1 and 3 billion the texts differ and both sizes are written out.
    EXPECT_EQ(FolderSizeChart::axisLabels(at({1'504'000'000, 1'500'000'000})),
              (Labels{bytes(1'500'000'000), "+4.00 MB"}));
    EXPECT_EQ(FolderSizeChart::axisLabels(at({1'000'000'000, 3'000'000'000})),
              (Labels{bytes(1'000'000'000), bytes(3'000'000'000)}));
    // Without two different sizes there is no range to label: an empty, a single and a flat series
    // all give nothing.
    EXPECT_FALSE(FolderSizeChart::axisLabels(at({})));
    EXPECT_FALSE(FolderSizeChart::axisLabels(at({5})));
    EXPECT_FALSE(FolderSizeChart::axisLabels(at({7, 7, 7})));
}

TEST_F(SourcesSidebarTest, TheCardsBodyFollowsTheNumberOfPoints) {
    // One hour into day 100, so a point at the start of that day counts as today, and moving now
    // on by 86400 seconds makes it yesterday.
    const sablemere::Date now{86400 * 100 + 3600};
    FolderItem item;
    item.path = "/x";
    item.name = "x";
    item.symbol = "folder";
    EXPECT_EQ(FolderCard::bodyOf(item), FolderCard::Body::noScan);
    item.size = 5;
    EXPECT_EQ(FolderCard::bodyOf(item), FolderCard::Body::size);
    item.points = {{sablemere::Date{86400 * 90}, 1'000'000'000}};
    // A single point adds nothing to the plain size; the history body starts at two.
    EXPECT_EQ(FolderCard::bodyOf(item), FolderCard::Body::size);
    item.points.push_back({sablemere::Date{86400 * 100}, 2'000'000'000});
    EXPECT_EQ(FolderCard::bodyOf(item), FolderCard::Body::history);
    // A fixed UTC calendar keeps the day boundary independent of the machine's time zone.
    const auto calendar = sablemere::Calendar::utc();
    EXPECT_TRUE(FolderCard::endsText(item, now, calendar).second.starts_with("Today · "));
    EXPECT_FALSE(FolderCard::endsText(item, now.addingSeconds(86400), calendar).second.starts_with("Today"));
    EXPECT_EQ(FolderCard::footerText(item), "2 scans");
    item.sizeDate = sablemere::Date{86400 * 100};
    EXPECT_TRUE(FolderCard::footerText(item).starts_with("2 scans · size from the scan of "));

    FolderCard card;
    // Two points are enough for the chart, even when no change figure is set.
    item.change.reset();
    card.setItem(item, now, calendar);
    // isVisible() is true only when the parents are shown too, so the card has to be on screen
    // before the chart is checked.
    card.show();
    EXPECT_TRUE(card.findChild<FolderSizeChart*>()->isVisible());
    // The same card goes back from history to no scan, so the chart has to be hidden again and not
    // merely left uncreated.
    item.points.clear();
    item.size.reset();
    card.setItem(item, now, calendar);
    EXPECT_FALSE(card.findChild<FolderSizeChart*>()->isVisible());
}

}  // namespace
}  // namespace ferrowind
