/*
 * Drives a ChangesTable as a user would and checks what comes out: model rows, the shown page,
 * focus, sort requests, tooltips, popups and painted pixels. Most tests build a Fixture, adjust
 * the Input it returns, hand that to setInput, then send mouse or help events straight to the
 * view's viewport. The comparison and the tree live in the Fixture, where the table's ChangeFocus
 * reads them through callbacks, so a test that replaces them must do so before it calls input().
 * Checks on geometry or pixels need the table filled and laid out first. Anonymous-namespace
 * helpers supply the data, the synthetic events and optional screenshots.
 */
#include "Ferrowind/HistoryViews/Views/ChangesTable.hpp"

#include <cstdlib>

#include <QDir>
#include <QGuiApplication>
#include <QHeaderView>
#include <QImage>
#include <QMouseEvent>
#include <QPalette>
#include <QStyleHints>
#include <QTableView>
#include <QTextDocument>
#include <QToolTip>
#include <QHelpEvent>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

#include "Ferrowind/HistoryViews/ChangeFocus.hpp"
#include "Ferrowind/HistoryViews/ChangeLabel.hpp"
#include "Ferrowind/Widgets/AccessFixView.hpp"
#include "Ferrowind/Widgets/ItemStyle.hpp"
#include "Ferrowind/Widgets/MeasurementWarning.hpp"
#include "tests/SablemereCore/History/HistoryAnalysisFixtures.hpp"
#include "tests/Ferrowind/Map/Views/MapTestSupport.hpp"
#include "SablemereCore/History/SnapshotComparison.hpp"
#include "SablemereCore/Maps/ContentMap.hpp"

using namespace ferrowind;
using sablemere::NodeFlags;
using sablemere::NodeID;
using sablemere::NodeKind;

namespace {

// Marks an entry whose stored size is only a lower bound because its contents were not read. With
// it, a size of 0 in a later snapshot does not prove that a folder shrank.
constexpr NodeFlags kUnread = NodeFlags::allocatedLowerBound | NodeFlags::contentsUnread;

// test ─ Photos (300), "a very long folder name that does not fit the column at all" (120), <b>&B (50)
std::shared_ptr<const sablemere::ScanTree> tree() {
    using namespace sablemere::handmade;
    // The first argument is the index of the parent, -1 for the root. Nodes are numbered in the
    // order listed, so Photos is NodeID{1} and the long name NodeID{2}; tests refer to them by
    // these numbers, and reordering the list would silently change their meaning.
    return makeTree({folder(-1, "test"), folder(0, "Photos", 300),
                     folder(0, "a very long folder name that does not fit the column at all", 120),
                     folder(0, "<b>&B", 50), file(0, "notes.txt", 10)});
}

std::shared_ptr<const sablemere::SnapshotComparison> comparison() {
    using namespace sablemere::analysisfixture;
    // The earlier snapshot comes first, the later one second. Photos grows by 200, the long name
    // by 20, <b>&B by 10, and "gone" loses 150. The root grows by 90 while its listed children add
    // up to 80, so 10 is left over for the rest row.
    Options options;
    options.rootPath = "/test";
    const std::string long_ = "a very long folder name that does not fit the column at all";
    return std::make_shared<const sablemere::SnapshotComparison>(
        snapshot({{"", 400}, {"Photos", 100}, {long_, 100}, {"<b>&B", 40}, {"gone", 150}}, options),
        snapshot({{"", 490}, {"Photos", 300}, {long_, 120}, {"<b>&B", 50}}, options));
}

struct Fixture {
    // Declaration order matters here. The application must exist before any widget, the focus
    // before the table that takes its address, and on destruction the table goes before the focus
    // it points to.
    QApplication& app = maptest::application();
    bool showsChanges = true;
    std::shared_ptr<const sablemere::SnapshotComparison> changes = comparison();
    std::shared_ptr<const sablemere::ScanTree> shown = tree();
    // The callbacks read the members at each call, so assigning a new comparison or tree to the
    // Fixture reaches the focus without rebuilding it. They capture this, so a Fixture must stay
    // where it was constructed. Replacing only in.comparison leaves the focus with the old
    // comparison.
    ChangeFocus focus{ChangeFocus::Context{[] { return true; }, [this] { return showsChanges; },
                                           [this] { return changes; }, [this] { return shown; }}};
    ChangesTable table{&focus};

    Fixture() {
        table.resize(520, 260);
    }
    // Defaults to the largest change first. The result holds the comparison and tree of this
    // moment; a later assignment to the members does not reach an Input already taken.
    ChangesTableModel::Input input(std::string column = "change", bool ascending = false) {
        ChangesTableModel::Input in;
        in.comparison = changes;
        in.tree = shown;
        in.sortColumn = std::move(column);
        in.ascending = ascending;
        // Node 2 is the long name in tree(), but whatever stands second under the root when a test
        // brings its own tree. Such a test gets that place marked as moved out unless it sets
        // movedOut itself.
        in.movedOut = {NodeID{2}};
        in.locale = TextLocale::enUS();
        return in;
    }
};

QPalette darkPalette() {
    QPalette p;
    // setColor without a color group sets the active, inactive and disabled groups alike, so the
    // picture does not depend on whether the widget has the focus.
    p.setColor(QPalette::Window, QColor(40, 40, 40));
    p.setColor(QPalette::Base, QColor(30, 30, 30));
    p.setColor(QPalette::AlternateBase, QColor(45, 45, 45));
    p.setColor(QPalette::Text, QColor(230, 230, 230));
    p.setColor(QPalette::WindowText, QColor(230, 230, 230));
    p.setColor(QPalette::Button, QColor(50, 50, 50));
    p.setColor(QPalette::ButtonText, QColor(230, 230, 230));
    p.setColor(QPalette::PlaceholderText, QColor(150, 150, 150));
    p.setColor(QPalette::Highlight, QColor(10, 95, 200));
    p.setColor(QPalette::HighlightedText, Qt::white);
    return p;
}

/// Writes the widget in light and dark to FERROWIND_VIEW_DIR, when set, for a person to look at.
void look(QWidget& widget, const QString& name) {
    const QString dir = qEnvironmentVariable("FERROWIND_VIEW_DIR");
    // Grabbing happens even when no directory is set, so every call still runs the painting code
    // and checks that it yields an image. The dark rendering is made only when it will be saved.
    const QImage light = widget.grab().toImage();
    EXPECT_FALSE(light.isNull());
    if (!dir.isEmpty()) light.save(QDir(dir).filePath(name + "-light.png"));
    // The palette is put back afterwards because some tests go on to judge pixels of the same
    // widget.
    const QPalette before = widget.palette();
    widget.setPalette(darkPalette());
    if (!dir.isEmpty()) widget.grab().toImage().save(QDir(dir).filePath(name + "-dark.png"));
    widget.setPalette(before);
}

void move(QTableView& view, QPoint at) {
    // Positions are in viewport coordinates, the same that visualRect returns. No button is held,
    // so the view sees a hover and not a drag. The event is delivered before sendEvent returns,
    // and the real cursor stays where it is.
    QMouseEvent event(QEvent::MouseMove, at, view.viewport()->mapToGlobal(at), Qt::NoButton, Qt::NoButton,
                      Qt::NoModifier);
    QCoreApplication::sendEvent(view.viewport(), &event);
}

}  // namespace

TEST(ChangesTable, RowsInTheDefaultSortAndByName) {
    Fixture f;
    f.table.setInput(f.input());
    EXPECT_EQ(f.table.shownPage(), 0);
    // Four changed places (Photos, the long name, <b>&B, gone) and the rest row make five.
    EXPECT_EQ(f.table.model().rowCount(), 5);
    look(f.table, "changes-table");
    f.table.setInput(f.input("name", true));
    // The rest row is no place with a name of its own to sort by: it stays at the end in ascending
    // name order too.
    EXPECT_EQ(f.table.model().rows().back().id, ChangesTableModel::restID);
    look(f.table, "changes-table-by-name");
}

TEST(ChangesTable, HoverFocusesTheRowsPlaceAndLeavingClearsIt) {
    Fixture f;
    f.table.setInput(f.input());
    f.table.show();
    QTableView& view = f.table.table();
    // Row 0 is Photos, whose growth of 200 is the largest change in the default order.
    const QPoint first = view.visualRect(f.table.model().index(0, 0)).center();
    const QPoint second = view.visualRect(f.table.model().index(2, 0)).center();
    move(view, first);
    EXPECT_EQ(f.focus.changeFocusPath(), "/test/Photos");
    move(view, second);
    // Only the presence of a focus is checked for row 2, which leaves open the place that the sort
    // puts there.
    EXPECT_TRUE(f.focus.changeFocusPath().has_value());
    QEvent leave(QEvent::Leave);
    QCoreApplication::sendEvent(view.viewport(), &leave);
    // Drains the event queue, so the check holds whether the focus is cleared at once or by a
    // posted event.
    QCoreApplication::processEvents();
    EXPECT_EQ(f.focus.changeFocusPath(), std::nullopt);
}

TEST(ChangesTable, SelectionFollowsTheFocusAndAPressOnTheOnlySelectedRowCounts) {
    Fixture f;
    f.table.setInput(f.input());
    f.table.show();
    // The selection is set on the focus, not on the view, so the single selected row below shows
    // that the table follows it.
    f.focus.setChangeSelection({"Photos"});
    QTableView& view = f.table.table();
    ASSERT_EQ(view.selectionModel()->selectedRows().size(), 1);
    int pending = 0;
    // Counts the requests and drops the callbacks, so no delayed work runs during the test. It is
    // installed after the selection above, so nothing scheduled by that is counted.
    f.focus.setScheduler([&pending](double, std::function<void()>) { ++pending; });
    const QPoint at = view.visualRect(f.table.model().index(0, 0)).center();
    for (const auto modifiers : {Qt::ShiftModifier, Qt::ControlModifier}) {
        QMouseEvent press(QEvent::MouseButtonPress, at, view.viewport()->mapToGlobal(at), Qt::LeftButton,
                          Qt::LeftButton, modifiers);
        QCoreApplication::sendEvent(view.viewport(), &press);
    }
    // Presses with Shift or Ctrl are about extending or toggling the selection and schedule
    // nothing. The plain press that follows has to schedule exactly one action, and it counts
    // without a release.
    EXPECT_EQ(pending, 0);
    QMouseEvent press(QEvent::MouseButtonPress, at, view.viewport()->mapToGlobal(at), Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
    QCoreApplication::sendEvent(view.viewport(), &press);
    EXPECT_EQ(pending, 1);
}

TEST(ChangesTable, EmptyStatesAndTheDatedListing) {
    using namespace sablemere::analysisfixture;
    Fixture f;
    auto in = f.input();
    // Music falls from 100 to 0, but its contents were not read, so the 0 is no measurement. The
    // table answers with page 1 instead of a row that claims a loss of 100.
    in.comparison = std::make_shared<const sablemere::SnapshotComparison>(
        snapshot({{"", 100}, {"Music", 100}}),
        snapshot({{"", 0, NodeKind::directory, NodeFlags::allocatedLowerBound}, {"Music", 0, NodeKind::directory, kUnread}}));
    in.folder = "Music";
    f.table.setInput(in);
    EXPECT_EQ(f.table.shownPage(), 1);
    look(f.table, "changes-read-by-one-scan");

    // The same at the root with several children: a and b seem to lose 100 and 300, yet both are
    // unread and the root's 100 is itself a lower bound. No single change is certain, so page 1 is
    // shown again.
    in.comparison = std::make_shared<const sablemere::SnapshotComparison>(
        snapshot({{"", 600}, {"a", 100}, {"b", 300}}),
        snapshot({{"", 100, NodeKind::directory, NodeFlags::allocatedLowerBound},
                  {"a", 0, NodeKind::directory, kUnread},
                  {"b", 0, NodeKind::directory, kUnread}}));
    in.folder = "";
    f.table.setInput(in);
    EXPECT_EQ(f.table.shownPage(), 1);
    look(f.table, "changes-uncertain");

    // Here both snapshots agree fully, 100 and 100, with no uncertain flags. With no change to
    // list inside "a", the table turns to page 2, the dated listing.
    in.comparison = std::make_shared<const sablemere::SnapshotComparison>(snapshot({{"", 100}, {"a", 100}}),
                                                                           snapshot({{"", 100}, {"a", 100}}));
    in.folder = "a";
    f.table.setInput(in);
    EXPECT_EQ(f.table.shownPage(), 2);
    sablemere::LiveEntry film;
    film.name = "film.mkv";
    film.allocated = 4'200'000'000;
    film.modified = sablemere::Calendar::utc().date({2025, 3, 12, 15, 7, 0});
    // This entry has no modification date and a name that looks like markup, so the picture shows
    // how both are drawn. It is passed first although the order asked for is by date; nothing here
    // asserts where it ends up.
    sablemere::LiveEntry undated;
    undated.name = "<i>undated</i>";
    undated.kind = NodeKind::directory;
    undated.allocated = 12'000;
    f.table.datedListing().setEntries({undated, film}, "modified", false, TextLocale::enUS());
    look(f.table, "changes-dated-listing");
}

TEST(ChangesTable, SwatchesIconsAndPlainTooltips) {
    Fixture f;
    auto in = f.input();
    // The paint is built from the same tree as the Input, because node ids only mean something
    // within one tree.
    in.paint = MapPaint{f.shown, sablemere::ColorMode::contentType,
                        std::make_shared<const sablemere::ContentMap>(*f.shown), nullptr, false};
    f.table.setInput(in);
    f.table.show();
    look(f.table, "changes-table-swatches");

    // The tooltip goes out as plain text, whatever it holds.
    QTableView& view = f.table.table();
    // The rest row is the last one, so its index follows from the row count.
    const int rest = f.table.model().rowCount() - 1;
    const QRect cell = view.visualRect(f.table.model().index(rest, ChangesTableModel::nameColumn));
    QHelpEvent help(QEvent::ToolTip, cell.center(), view.viewport()->mapToGlobal(cell.center()));
    QCoreApplication::sendEvent(view.viewport(), &help);
    // The expected text passes through the same plain-text conversion, so the comparison fails if
    // the table hands the model's string to the tooltip raw, where Qt could take it for rich text.
    EXPECT_EQ(QToolTip::text(), Qt::convertFromPlainText(f.table.model()
                                                             .index(rest, ChangesTableModel::nameColumn)
                                                             .data(Qt::ToolTipRole)
                                                             .toString(),
                                                         Qt::WhiteSpaceNormal));
    // The tooltip is shared by the whole application, so it is dismissed once its text has been
    // read.
    QToolTip::hideText();
}

TEST(ChangesTable, HeaderClicksAskForTheNextOrderAndShowTheOrderTheRowsCameIn) {
    Fixture f;
    std::vector<std::pair<QString, bool>> changesAsked;
    std::vector<std::pair<QString, bool>> datedAsked;
    // The listeners only record what was asked and do not sort. That lets the test look at the
    // state between a click and the arrival of newly ordered rows.
    QObject::connect(&f.table.model(), &ChangesTableModel::sortRequested,
                     [&](const QString& column, bool ascending) { changesAsked.emplace_back(column, ascending); });
    QObject::connect(&f.table.datedListing(), &DatedListingModel::sortRequested,
                     [&](const QString& column, bool ascending) { datedAsked.emplace_back(column, ascending); });
    f.table.show();
    const auto click = [](QTableView& table, int column) {
        QHeaderView* header = table.horizontalHeader();
        // Ten pixels inside the left edge keeps the click clear of the border between two
        // sections, where a header takes a press for the start of a resize.
        QTest::mouseClick(header->viewport(), Qt::LeftButton, {},
                          QPoint(header->sectionViewportPosition(column) + 10, header->height() / 2));
    };
    const auto indicator = [](QTableView& table) {
        const QHeaderView* header = table.horizontalHeader();
        return std::pair{header->sortIndicatorSection(), header->sortIndicatorOrder() == Qt::AscendingOrder};
    };

    // The first two fields are the order the rows arrive in, then comes the column clicked, the
    // one request expected from it, and the indicator's section and direction expected after the
    // click.
    struct Case {
        std::string column;
        bool ascending;
        int clicked;
        std::pair<QString, bool> asked;
        std::pair<int, bool> shown;
    };
    // A click on the column already sorted by flips its direction: "name" ascending asks for
    // descending, "change" descending for ascending. A click on another column starts ascending:
    // rows by "now" and a click on the change column ask for "change", true.
    const Case cases[] = {
        {"change", false, ChangesTableModel::nameColumn, {"name", true}, {ChangesTableModel::changeColumn, false}},
        {"change", false, ChangesTableModel::changeColumn, {"change", true}, {ChangesTableModel::changeColumn, false}},
        {"name", true, ChangesTableModel::nameColumn, {"name", false}, {ChangesTableModel::nameColumn, true}},
        {"now", true, ChangesTableModel::changeColumn, {"change", true}, {ChangesTableModel::nowColumn, true}},
        // A stored key of another table: no indicator, and a click starts ascending.
        {"size", false, ChangesTableModel::nowColumn, {"now", true}, {-1, true}},
    };
    for (const auto& c : cases) {
        f.table.setInput(f.input(c.column, c.ascending));
        // Cleared after setInput and before the click, so the comparison below also proves that
        // the click alone sent exactly one request.
        changesAsked.clear();
        click(f.table.table(), c.clicked);
        // The header keeps showing the rows' order until the pane hands the new one back.
        EXPECT_EQ(changesAsked, (std::vector{c.asked})) << c.column << " " << c.clicked;
        EXPECT_EQ(indicator(f.table.table()).first, c.shown.first) << c.column << " " << c.clicked;
        // With section -1 no column carries the indicator, so its direction has no meaning and is
        // not compared.
        if (c.shown.first >= 0) {
            EXPECT_EQ(indicator(f.table.table()).second, c.shown.second) << c.column;
        }
    }

    QTableView* dated = nullptr;
    for (auto* view : f.table.findChildren<QTableView*>()) {
        // The dated listing's view is recognized by the model it shows.
        if (view->model() == &f.table.datedListing()) dated = view;
    }
    ASSERT_NE(dated, nullptr);
    using namespace sablemere::analysisfixture;
    auto in = f.input();
    // An unchanged folder brings up page 2. The clicks below need the dated view on screen, hence
    // the assertion on the page.
    in.comparison = std::make_shared<const sablemere::SnapshotComparison>(snapshot({{"", 100}, {"a", 100}}),
                                                                           snapshot({{"", 100}, {"a", 100}}));
    in.folder = "a";
    f.table.setInput(in);
    ASSERT_EQ(f.table.shownPage(), 2);
    // No entries are needed: the header takes its order from the arguments of setEntries.
    f.table.datedListing().setEntries({}, "modified", false, TextLocale::enUS());
    EXPECT_EQ(indicator(*dated), (std::pair{int(DatedListingModel::modifiedColumn), false}));
    click(*dated, DatedListingModel::sizeColumn);
    click(*dated, DatedListingModel::modifiedColumn);
    // The first request was not answered, so the rows still count as sorted by "modified"
    // descending when the second click lands, and it asks for ascending. The indicator stays on
    // that old order until setEntries brings another.
    EXPECT_EQ(datedAsked, (std::vector<std::pair<QString, bool>>{{"size", true}, {"modified", true}}));
    EXPECT_EQ(indicator(*dated), (std::pair{int(DatedListingModel::modifiedColumn), false}));
    f.table.datedListing().setEntries({}, "size", true, TextLocale::enUS());
    EXPECT_EQ(indicator(*dated), (std::pair{int(DatedListingModel::sizeColumn), true}));
}

TEST(ChangesTable, TheWarningOfARowWithAnAccessFixExplainsOpensItsHelpAndRescans) {
    using namespace sablemere::analysisfixture;
    Fixture f;
    auto in = f.input();
    // Photos (node 1) and the root were read only in part by the latest scan; the user can allow Photos.
    Options options;
    options.rootPath = "/test";
    const std::string long_ = "a very long folder name that does not fit the column at all";
    in.comparison = std::make_shared<const sablemere::SnapshotComparison>(
        snapshot({{"", 400}, {"Photos", 100}, {long_, 100}, {"<b>&B", 40}, {"gone", 150}}, options),
        snapshot({{"", 490, NodeKind::directory, NodeFlags::allocatedLowerBound},
                  {"Photos", 300, NodeKind::directory, NodeFlags::allocatedLowerBound},
                  {long_, 120},
                  {"<b>&B", 50}},
                 options));
    // Node 2, the long name, is allowable as well, but its size was read in full. It shows that
    // being allowable is not enough for a warning: the change must also be uncertain.
    in.allowableIssueNodes = {NodeID{1}, NodeID{2}};
    in.home = "/home/someone";
    int rescans = 0;
    in.rescan = [&rescans] { ++rescans; };
    f.table.setInput(in);
    f.table.show();
    QTableView& view = f.table.table();
    const auto& rows = f.table.model().rows();
    const auto photos = f.table.model().rowOf("Photos");
    // The row index is dereferenced from here on, so the test stops if Photos has no row.
    ASSERT_TRUE(photos.has_value());
    const QRect warning = f.table.warningRect(*photos);
    ASSERT_FALSE(warning.isEmpty());
    // A copy, so that the text can be compared with both the tooltip and the popup whatever
    // happens to the row in between.
    const std::string explanation = *rows[static_cast<std::size_t>(*photos)].accessFixText;
    look(f.table, "changes-table-warning");

    // Only rows with an allowable uncertain change carry the warning: the long name's change is certain.
    for (int row = 0; row < f.table.model().rowCount(); ++row) {
        if (row != *photos) {
            EXPECT_TRUE(f.table.warningRect(row).isEmpty()) << rows[static_cast<std::size_t>(row)].id;
        }
    }

    // The tooltip over the warning explains, as plain text; beside it the cell keeps its own.
    QHelpEvent help(QEvent::ToolTip, warning.center(), view.viewport()->mapToGlobal(warning.center()));
    QCoreApplication::sendEvent(view.viewport(), &help);
    EXPECT_EQ(QToolTip::text(), ItemStyle::plainToolTip(MeasurementWarning::toolTipText(explanation)));
    QToolTip::hideText();

    // A press on the warning neither selects the row nor opens anything yet; the release opens the popup.
    QTest::mousePress(view.viewport(), Qt::LeftButton, {}, warning.center());
    EXPECT_TRUE(view.selectionModel()->selectedRows().isEmpty());
    EXPECT_EQ(f.table.findChild<AccessFixView*>(), nullptr);
    QTest::mouseRelease(view.viewport(), Qt::LeftButton, {}, warning.center());
    // The popup is a descendant of the table, which is how the test finds it and can tell that
    // none is open.
    auto* popup = f.table.findChild<AccessFixView*>();
    ASSERT_NE(popup, nullptr);
    EXPECT_TRUE(popup->isVisible());
    EXPECT_EQ(popup->findChild<QLabel*>(QStringLiteral("explanation"))->text().toStdString(), explanation);

    // A second click replaces the popup: one at a time.
    QTest::mouseClick(view.viewport(), Qt::LeftButton, {}, warning.center());
    // The replaced popup is deleted later, through a posted event, and would still be found as a
    // child. Delivering the deferred deletions here leaves only the new one.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    const auto popups = f.table.findChildren<AccessFixView*>();
    ASSERT_EQ(popups.size(), 1);
    // The earlier pointer belongs to the popup that was replaced and must not be used again.
    popup = popups.front();

    // "Rescan" closes the popup and asks the model once.
    popup->findChild<QPushButton*>(QStringLiteral("rescan"))->click();
    // After this the popup is deleted and its pointer dangles, so the check below searches the
    // table again instead of asking the popup.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(rescans, 1);
    EXPECT_EQ(f.table.findChild<AccessFixView*>(), nullptr);

    // The same place in a row without the mark is the row itself: it selects and opens nothing.
    const int other = *photos == 0 ? 1 : 0;
    const QPoint beside(warning.center().x(), view.visualRect(f.table.model().index(other, 0)).center().y());
    QTest::mouseClick(view.viewport(), Qt::LeftButton, {}, beside);
    EXPECT_EQ(view.selectionModel()->selectedRows().size(), 1);
    EXPECT_EQ(f.table.findChild<AccessFixView*>(), nullptr);
}

TEST(ChangesTable, AMovedOutPlaceIsStruckThroughWithItsApplicationNameAsASecondaryLabel) {
    using namespace sablemere::analysisfixture;
    using namespace sablemere::handmade;
    Fixture f;
    // The Editor folder is node 1 in this tree, and movedOut below is set to match; the default of
    // node 2 would strike out Photos instead.
    f.shown = makeTree({folder(-1, "test"), folder(0, "com.example.Editor", 300), folder(0, "Photos", 100)});
    Options options;
    options.rootPath = "/test";
    f.changes = std::make_shared<const sablemere::SnapshotComparison>(
        snapshot({{"", 250}, {"com.example.Editor", 100}, {"Photos", 50}}, options),
        snapshot({{"", 400}, {"com.example.Editor", 300}, {"Photos", 100}}, options));
    auto in = f.input();
    in.movedOut = {NodeID{1}};
    // Only the Editor's identifier has an application name. Photos gets nullopt, so its place name
    // must come out without a secondary label.
    in.appName = [](std::string_view id) -> std::optional<std::string> {
        if (id == "com.example.Editor") return std::string("Editor");
        return std::nullopt;
    };
    f.table.setInput(in);
    f.table.resize(520, 200);
    f.table.show();
    // Lets the pending show and layout events run, so that the rectangles read later match what is
    // painted.
    QCoreApplication::processEvents();
    look(f.table, "changes-table-gone");

    const auto editor = f.table.model().rowOf("com.example.Editor");
    const auto photos = f.table.model().rowOf("Photos");
    ASSERT_TRUE(editor && photos);
    // The name alone, struck through; the application's name apart from it, not in parentheses after it.
    const auto gone = f.table.placeName(*editor);
    ASSERT_TRUE(gone);
    EXPECT_EQ(gone->name, QStringLiteral("com.example.Editor"));
    EXPECT_EQ(gone->appName, std::optional<QString>(QStringLiteral("Editor")));
    EXPECT_TRUE(gone->isGone);
    const auto present = f.table.placeName(*photos);
    ASSERT_TRUE(present);
    EXPECT_EQ(*present, (PlaceName{QStringLiteral("Photos"), std::nullopt, false}));
    EXPECT_FALSE(f.table.placeName(f.table.model().rowCount() - 1)) << "the rest row has no place name";

    // As drawn: a line through the whole of the gone name (at its 0.45 opacity), none through a present one.
    QTableView& view = f.table.table();
    const QImage image = view.viewport()->grab().toImage();
    const auto longestRun = [&image](const QRect& rect) {
        // The background is sampled near the right edge of the same row, since rows may differ in
        // color.
        const int background = qGray(image.pixel(image.width() - 2, rect.center().y()));
        int longest = 0;
        for (int y = rect.top(); y <= rect.bottom(); ++y) {
            int run = 0;
            for (int x = rect.left(); x <= rect.right(); ++x) {
                // Counts neighbouring pixels clearly darker than the background; any lighter pixel
                // starts the run anew. Black on white at 0.45 opacity has a gray of about 140,
                // some 115 below 255, so even the faded line passes the limit of 40.
                run = background - qGray(image.pixel(x, y)) > 40 ? run + 1 : 0;
                longest = std::max(longest, run);
            }
        }
        return longest;
    };
    const auto nameOnly = [&](int row) {
        const QRect cell = f.table.placeNameRect(row);
        // Cut to the image, because the layout may reach past the viewport and pixels outside the
        // image cannot be read.
        return f.table.placeName(row)->layout(view.font(), cell).nameRect.intersected(image.rect());
    };
    const QRect goneName = nameOnly(*editor);
    const QRect presentName = nameOnly(*photos);
    ASSERT_GT(goneName.width(), 40);
    // Strokes of letters give short runs, a line through the text one nearly as long as the name.
    // For a name 200 pixels wide the gone one needs a run above 160, while a present one of that
    // width must stay below 100.
    EXPECT_GT(longestRun(goneName), goneName.width() * 8 / 10);
    EXPECT_LT(longestRun(presentName), presentName.width() / 2);
}

TEST(ChangesTable, AChangeLabelWiderThanItsColumnKeepsToItsColumnAndKeepsItsArrow) {
    using namespace sablemere::analysisfixture;
    using namespace sablemere::handmade;
    Fixture f;
    // "shrunk" is on screen, under the threshold the later snapshot keeps: the longest words a change takes.
    f.shown = makeTree({folder(-1, "test"), folder(0, "Photos", 300), folder(0, "shrunk", 4)});
    Options options;
    options.rootPath = "/test";
    // The later snapshot has no entry for "shrunk", while the tree still holds it with 4. That
    // yields the wording about the threshold together with the full loss of 20,000,000, shown as
    // 20.0 MB.
    f.changes = std::make_shared<const sablemere::SnapshotComparison>(
        snapshot({{"", 20'000'100}, {"Photos", 100}, {"shrunk", 20'000'000}}, options),
        snapshot({{"", 300}, {"Photos", 300}}, options));
    f.table.setInput(f.input());
    f.table.resize(520, 200);
    f.table.show();
    QCoreApplication::processEvents();
    const auto row = f.table.model().rowOf("shrunk");
    ASSERT_TRUE(row);
    const QModelIndex label = f.table.model().index(*row, ChangesTableModel::changeColumn);
    ASSERT_EQ(label.data(Qt::DisplayRole).toString(), QStringLiteral("under 10 MB now · ▼ 20.0 MB"));

    QTableView& view = f.table.table();
    const QColor arrow = ItemStyle::changeTint(ChangeLabel::Tint::shrank);
    const auto inkIn = [&](const QImage& image, const QRect& rect, auto&& counts) {
        int found = 0;
        for (int y = rect.top(); y <= rect.bottom(); ++y) {
            // The background is taken anew on each line, two pixels from the right edge of the
            // viewport, and handed to the predicate with every pixel.
            const int background = qGray(image.pixel(image.width() - 2, y));
            for (int x = rect.left(); x <= rect.right(); ++x) {
                if (counts(image.pixel(x, y), background)) ++found;
            }
        }
        return found;
    };
    const auto dark = [](QRgb pixel, int background) { return std::abs(background - qGray(pixel)) > 40; };
    // The arrow is told by its color, each channel within 40 of the tint, so the dark words of the
    // label do not count and the background is not needed.
    const auto tinted = [&](QRgb pixel, int) {
        const QColor c(pixel);
        return std::abs(c.red() - arrow.red()) < 40 && std::abs(c.green() - arrow.green()) < 40 &&
               std::abs(c.blue() - arrow.blue()) < 40;
    };
    // At the column's first width the words read in full; narrowed, they give up their end. Either way the name
    // cell holds nothing past the name, and the arrow is drawn.
    for (const int width : {view.columnWidth(ChangesTableModel::changeColumn), 90}) {
        SCOPED_TRACE(width);
        // The list of widths is evaluated before the first pass, so the first one is the column's
        // own width, set again unchanged, and 90 then narrows it.
        view.setColumnWidth(ChangesTableModel::changeColumn, width);
        QCoreApplication::processEvents();
        const QImage image = view.viewport()->grab().toImage();
        const QRect nameCell = view.visualRect(f.table.model().index(*row, ChangesTableModel::nameColumn));
        const QRect name = f.table.placeName(*row)->layout(view.font(), f.table.placeNameRect(*row)).nameRect;
        // Covers the name cell from just after the name to its right edge. With the name ending at
        // 100 and the cell at 300 it spans 104 to 299. Two pixels are left off at the top and
        // bottom to stay clear of the neighbouring rows.
        const QRect pastName(name.right() + 4, nameCell.top() + 2, nameCell.right() - name.right() - 4,
                             nameCell.height() - 4);
        // A strip with hardly any width would hold no ink in any case and prove nothing.
        ASSERT_GT(pastName.width(), 20);
        EXPECT_EQ(inkIn(image, pastName, dark), 0) << "the change label runs into the name's cell";
        const QRect changeCell = view.visualRect(label).intersected(image.rect());
        EXPECT_GT(inkIn(image, changeCell, tinted), 4) << "the arrow is missing";
        // Only the first width has to hold the whole label plus 12 pixels of margin. At 90 the
        // words are cut short, and just the arrow is required.
        if (width > 90) {
            EXPECT_GE(width, view.fontMetrics().horizontalAdvance(label.data().toString()) + 12);
        }
        look(f.table, QStringLiteral("changes-table-crossed-%1").arg(width));
    }
}

namespace {

// The widest label a row paints in the change column, as the cell paints it.
int widestChangeLabel(ChangesTable& table) {
    const QFontMetrics metrics(table.table().font());
    int widest = 0;
    for (int row = 0; row < table.model().rowCount(); ++row) {
        const QModelIndex index = table.model().index(row, ChangesTableModel::changeColumn);
        // Lead, arrow and amount are measured as one string in the view's current font, so a font
        // set on the view must be in place before the call. Without rows the result is 0.
        widest = std::max(widest, metrics.horizontalAdvance(index.data(ChangesTableModel::labelLeadRole).toString() +
                                                            index.data(ChangesTableModel::labelArrowRole).toString() +
                                                            index.data(ChangesTableModel::labelAmountRole).toString()));
    }
    return widest;
}

}  // namespace

// "under 10 MB now · ▼ 20.0 MB" is wider than the column's usual width: the column takes it between the cell's
// margins, so that it never runs into the names, and goes back once no row needs it. A width the user chose
// is only ever widened.
TEST(ChangesTable, TheChangeColumnHoldsItsWidestLabel) {
    using namespace sablemere::analysisfixture;
    Options options;
    options.rootPath = "/test";
    // "shrink" has 25 MB in the earlier snapshot and no entry in the later one, which keeps
    // nothing under 10 MB.
    options.threshold = 10 * MB;
    const auto crossed = std::make_shared<const sablemere::SnapshotComparison>(
        snapshot({{"", 400 * MB}, {"Photos", 100 * MB}, {"shrink", 25 * MB}}, options),
        snapshot({{"", 400 * MB}, {"Photos", 120 * MB}}, options));
    Fixture f;
    // A size of text at which the label is wider than the usual width whatever font the machine has.
    QFont large = f.table.table().font();
    large.setPixelSize(20);
    // Set before setInput, because the column's width is worked out from this font when the rows
    // arrive.
    f.table.table().setFont(large);
    f.changes = crossed;
    f.table.setInput(f.input());
    const int worded = widestChangeLabel(f.table);
    // The label plus its 12 pixels of margin must exceed the usual 130; otherwise the column would
    // hold it without widening and the next check would show nothing.
    ASSERT_GT(worded + 12, 130) << "no row says the folder went under the threshold";
    EXPECT_GE(f.table.table().columnWidth(ChangesTableModel::changeColumn) - 12, worded);

    f.changes = std::make_shared<const sablemere::SnapshotComparison>(snapshot({{"", 400}, {"Photos", 100}}, options),
                                                                      snapshot({{"", 600}, {"Photos", 300}}, options));
    f.table.setInput(f.input());
    // The column had been widened by the table itself, not by the user, so with short labels it
    // returns to the usual 130.
    EXPECT_EQ(f.table.table().columnWidth(ChangesTableModel::changeColumn), 130);

    // Setting the width directly acts as the user's choice. 100 is too narrow for the label and
    // gets widened, while the 400 set further down has room to spare and is left alone.
    f.table.table().setColumnWidth(ChangesTableModel::changeColumn, 100);
    f.changes = crossed;
    f.table.setInput(f.input());
    EXPECT_GE(f.table.table().columnWidth(ChangesTableModel::changeColumn) - 12, worded);
    f.table.table().setColumnWidth(ChangesTableModel::changeColumn, 400);
    f.table.setInput(f.input());
    EXPECT_EQ(f.table.table().columnWidth(ChangesTableModel::changeColumn), 400);
}
