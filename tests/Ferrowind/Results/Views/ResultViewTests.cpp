/*
 * Drives the result window through its model and reads back what it shows: title, status line,
 * toolbar, notices, progress line and sheets. The fixture opens a source, starts a scan whose
 * previews and end the test supplies by hand, and builds the view when it is first asked for.
 * Nearly all changes go into the model and the widgets must follow without being rebuilt by the
 * test. Scan changes are published first and then taken up by a tick. The help texts and the
 * issues label are checked without a window, as plain values.
 */
#include "Ferrowind/Results/Views/ResultView.hpp"

#include <QApplication>
#include <QFontMetrics>
#include <QLabel>
#include <QLayout>
#include <QPushButton>
#include <QToolButton>
#include <QWindow>
#include <gtest/gtest.h>

#include "Ferrowind/Model/Navigator.hpp"
#include "Ferrowind/Model/ScanRun.hpp"
#include "Ferrowind/Results/Views/HelpSheet.hpp"
#include "Ferrowind/Results/Views/IssuesLabel.hpp"
#include "Ferrowind/Results/Views/NoticeBar.hpp"
#include "Ferrowind/Results/Views/ResultNotices.hpp"
#include "Ferrowind/Results/Views/ScanProgressLine.hpp"
#include "Ferrowind/Sources/ScanSource.hpp"
#include "tests/SablemereCore/Maps/HandMadeTree.hpp"
#include "tests/Ferrowind/Results/Views/ResultViewTestSupport.hpp"

namespace ferrowind {
namespace {

using sablemere::NodeID;
using namespace sablemere::handmade;
using Tree = std::shared_ptr<const sablemere::ScanTree>;

// Three rows, hence the "3 objects" in the status lines. The folder's name holds what Qt could
// take for something else: rich text tags, the [*] of a window title and the & of a shortcut.
Tree scannedTree() { return makeTree({folder(-1, "scanned"), folder(0, "<b>[*] A&B"), file(1, "f", 10)}); }

// Extends the fixture of the same name in resulttest with a source and a view that is built late.
// A test calls only the steps it needs, so some run without a source and some without a view.
class ResultViewTest : public resulttest::ResultViewTest {
protected:
    void open() {
        source = folderSource(path("scanned"), "ROOT");
        model().setSource(source);
    }
    /// A first scan that has published one preview.
    ScanRun& scanning() {
        // The preview is published only after the scan has started, since it goes through the last
        // scanner made, and the tick then lets the run take it up. The reference belongs to the
        // model's current run; don't use it once that run has been replaced.
        open();
        model().startScan();
        scanners.last().publishPreview(scannedTree(), 3);
        model().scan()->tick();
        return *model().scan();
    }
    void finishScan() {
        scanners.last().finish(testing::completed(scannedTree(), 3, clock->now(), clock->now()));
        // A failed ASSERT leaves only this helper, not the test that called it.
        ASSERT_TRUE(waitForScanToEnd());
    }
    // Builds the view on the first call and returns the same one afterwards. A test that needs the
    // view to live through a change calls it once before the change; otherwise the view would be
    // made from the new state and the update never tried. Two labels take the places of the map
    // and the list.
    ResultView& view() {
        if (!view_) {
            view_ = std::make_unique<ResultView>(model(), ResultActions::fromModel(model()), new QLabel("map"),
                                                 new QLabel("list"));
            view_->resize(1000, 600);
            view_->show();
        }
        return *view_;
    }
    void TearDown() override {
        // The view goes first, while the model and the source it shows are still in use. Tests
        // that never called open() have no source to stop.
        view_.reset();
        if (source) source->stopAccessing();
    }

    std::shared_ptr<ScanSource> source;
    std::unique_ptr<ResultView> view_;
};

TEST_F(ResultViewTest, StatusLineFollowsTheScanAndTheFolder) {
    scanning();
    // Made while the scan runs, so the lines after finishScan() show the same view following the
    // end of the scan.
    view();
    EXPECT_EQ(view().statusLine(), "Scanning \u00b7 3 objects so far");
    finishScan();
    EXPECT_EQ(view().statusLine(), "Scanned just now \u00b7 3 objects");
    EXPECT_EQ(view().title(), "scanned");
    // Below the scanned folder the title is the open folder's name, and the status line begins
    // with the name of the scanned one.
    model().navigator().open(NodeID{1});
    EXPECT_EQ(view().title(), "<b>[*] A&B");
    EXPECT_EQ(view().statusLine(), "scanned \u00b7 Scanned just now \u00b7 3 objects");
}

TEST_F(ResultViewTest, ToolbarOfEachLayout) {
    open();
    show(scannedTree());
    view();
    EXPECT_FALSE(view().isCompact());
    // isVisibleTo asks whether the button would show if the view did, so the answers don't depend
    // on the state of the window itself.
    EXPECT_TRUE(view().backButton()->isVisibleTo(&view()));
    EXPECT_FALSE(view().backButton()->isEnabled());
    EXPECT_TRUE(view().forwardButton()->isVisibleTo(&view()));
    EXPECT_TRUE(view().rescanButton()->isVisibleTo(&view()));
    EXPECT_FALSE(view().stopButton()->isVisibleTo(&view()));
    EXPECT_TRUE(view().findButton()->isVisibleTo(&view()));
    EXPECT_FALSE(view().fullViewButton()->isVisibleTo(&view()));
    EXPECT_TRUE(view().issuesButton()->isVisibleTo(&view()));
    EXPECT_FALSE(view().issuesButton()->isEnabled()) << "nothing unread";

    // The compact toolbar hides what can't be used, where the full one shows it disabled: Back
    // with nowhere to go, and the issues button with nothing unread.
    model().setPrefersCompactLayout(true);
    EXPECT_TRUE(view().isCompact());
    EXPECT_FALSE(view().backButton()->isVisibleTo(&view()));
    EXPECT_FALSE(view().forwardButton()->isVisibleTo(&view()));
    EXPECT_TRUE(view().fullViewButton()->isVisibleTo(&view()));
    EXPECT_FALSE(view().issuesButton()->isVisibleTo(&view()));
    // Hidden buttons keep their place in the layout, so the order can be checked even for the
    // issues button, which isn't visible here. The pointer is used again after the switch back, so
    // both layouts have to share one toolbar layout.
    QLayout* bar = view().toolbar()->layout();
    EXPECT_LT(bar->indexOf(view().issuesButton()), bar->indexOf(view().rescanButton())) << "issues lead in compact";
    EXPECT_LT(bar->indexOf(view().rescanButton()), bar->indexOf(view().fullViewButton()));
    EXPECT_EQ(view().statusLine(), "Scanned just now");
    model().navigator().open(NodeID{1});
    // Opening a folder gives Back somewhere to go, and only then does it appear in compact.
    EXPECT_TRUE(view().backButton()->isVisibleTo(&view()));
    // The click goes through the model's preference set above and puts the full toolbar back.
    view().fullViewButton()->click();
    EXPECT_FALSE(view().isCompact());
    EXPECT_GT(bar->indexOf(view().issuesButton()), bar->indexOf(view().findButton())) << "and end the full toolbar";
}

TEST_F(ResultViewTest, StopTurnsIntoStoppingUntilTheScanEnds) {
    scanning();
    view();
    EXPECT_TRUE(view().stopButton()->isVisibleTo(&view()));
    EXPECT_FALSE(view().rescanButton()->isVisibleTo(&view()));
    // A second set of widgets on the same model: the click on its button must also reach the
    // view's own Stop button.
    ResultNotices notices(model(), ResultActions::fromModel(model()));
    ASSERT_TRUE(notices.stateContent());
    EXPECT_EQ(notices.stateContent()->symbol, "hourglass");
    ASSERT_TRUE(notices.stateButton());
    EXPECT_EQ(notices.stateButton()->text(), "Stop");
    notices.stateButton()->click();
    // The test never lets the scanner finish, so the run stays between asked to stop and ended,
    // which is the state the following lines need.
    EXPECT_TRUE(model().scan()->isStopping());
    ASSERT_TRUE(notices.stateButton());
    EXPECT_EQ(notices.stateButton()->text(), "Stopping\u2026");
    EXPECT_FALSE(notices.stateButton()->isEnabled());
    EXPECT_FALSE(view().stopButton()->isEnabled());
}

TEST_F(ResultViewTest, TheProgressLineCountsTimesAndWarnsOfAStall) {
    ScanRun& run = scanning();
    ScanProgressLine line(model());
    // A line that isn't shown must not keep a timer going; show() starts it and hide() stops it
    // again.
    EXPECT_FALSE(line.isTicking()) << "hidden, so no clock";
    line.resize(600, 40);
    line.show();
    EXPECT_TRUE(line.isTicking());
    EXPECT_TRUE(line.lineText().startsWith("3 objects \u00b7 0:00 \u00b7 ")) << line.lineText().toStdString();
    EXPECT_TRUE(line.stallText().isEmpty());
    // 75 seconds without a new count give "1 min, 15 sec". The clock is moved by hand, and the
    // line changes only with the tick after it.
    monotonic.advance(75);
    run.tick();
    EXPECT_NE(line.stallText().toStdString().find("1 min, 15 sec"), std::string::npos) << line.stallText().toStdString();
    // Any progress ends the warning: the count goes from 3 to 9, and the next tick clears the
    // text.
    scanners.last().publish(9);
    run.tick();
    EXPECT_TRUE(line.stallText().isEmpty());
    line.hide();
    EXPECT_FALSE(line.isTicking());
}

TEST_F(ResultViewTest, TheProgressLineKeepsItsCountAndTimeWholeAndShortensOnlyThePath) {
    const QFontMetrics metrics(QApplication::font());
    const QString head = QStringLiteral("374,655 objects \u00b7 0:05 \u00b7 ");
    const QString path = QStringLiteral("~/big/dir1/dir5_4/dir65_10/dir791_7/dir7912_3/a file with a long name.txt");
    // The widths are measured with the font in use and not written as fixed numbers, so the cases
    // hold on machines with other fonts.
    const int headWidth = metrics.horizontalAdvance(head);
    struct Case {
        const char* what;
        int width;
        bool whole, headWhole;
    };
    // The three widths cover each outcome: 4 pixels more than the whole text, 160 pixels for a
    // path that needs more, and 20 pixels less than the head alone, where even the head has to be
    // cut.
    for (const auto& c : {Case{"room for all", headWidth + metrics.horizontalAdvance(path) + 4, true, true},
                          Case{"room for part of the path", headWidth + 160, false, true},
                          Case{"no room for the path", headWidth - 20, false, false}}) {
        const QString shown = ScanProgressLine::fitted(head, path, metrics, c.width);
        EXPECT_EQ(shown == head + path, c.whole) << c.what;
        EXPECT_EQ(shown.startsWith(head), c.headWhole) << c.what << ": " << shown.toStdString();
        // Holds in every case, the cut head included: the result never runs past the width it was
        // given.
        EXPECT_LE(metrics.horizontalAdvance(shown), c.width) << c.what;
        if (!c.whole) {
            EXPECT_TRUE(shown.contains(QChar(0x2026))) << c.what;
        }
    }
    // The path keeps its ends: where it is and which file it reads.
    const QString shortened = ScanProgressLine::fitted(head, path, metrics, headWidth + 160);
    EXPECT_TRUE(shortened.startsWith(head + QStringLiteral("~/"))) << shortened.toStdString();
    EXPECT_TRUE(shortened.endsWith(QStringLiteral(".txt"))) << shortened.toStdString();
    // A path far deeper than any line (twenty thousand folders) still shows both ends in the room it has.
    QString deep = QStringLiteral("~/deep");
    // Each folder adds three characters, "/d" and one digit, so the path is about 60,000
    // characters long. Shortening it one character at a time, with a measurement each time, would
    // be very slow here.
    for (int i = 0; i < 20000; ++i) deep += QStringLiteral("/d") + QString::number(i % 10);
    deep += QStringLiteral("/last file.txt");
    const QString deepShown = ScanProgressLine::fitted(head, deep, metrics, headWidth + 160);
    EXPECT_TRUE(deepShown.startsWith(head + QStringLiteral("~/de"))) << deepShown.toStdString();
    EXPECT_TRUE(deepShown.endsWith(QStringLiteral(".txt"))) << deepShown.toStdString();
    EXPECT_LE(metrics.horizontalAdvance(deepShown), headWidth + 160);
}

TEST_F(ResultViewTest, RemovedItemsGetANoticeWhoseRescanNeedsASource) {
    // There is no open() before this, so the result stands without a source and can't be rescanned
    // yet.
    show(scannedTree());
    ResultNotices notices(model(), ResultActions::fromModel(model()));
    EXPECT_FALSE(notices.isVisibleTo(nullptr) && notices.removalBar());
    model().setMovedOut({{"/x", 4000}});
    ASSERT_TRUE(notices.removalContent());
    // Sizes count in thousands: 4000 bytes are 4.00 KB.
    EXPECT_EQ(notices.removalContent()->lines.front(), "1 item (4.00 KB) gone. The map shows it until a rescan.");
    ASSERT_TRUE(notices.removalButton());
    EXPECT_FALSE(notices.removalButton()->isEnabled()) << "no source";
    // Setting a source has to enable the button in the notice that is already up, and must not
    // drop the removed items.
    open();
    EXPECT_TRUE(notices.removalButton()->isEnabled());
    model().setMovedOutIsInTrash(true);
    EXPECT_EQ(notices.removalContent()->symbol, "trash");
    // An empty list means that nothing is missing, and the notice goes away.
    model().setMovedOut({});
    EXPECT_FALSE(notices.removalBar());
}

TEST_F(ResultViewTest, EachSheetOpensAndClosesWithItsFlag) {
    open();
    show(scannedTree());
    view();
    // What the four sheets have in common: a way to set the flag, to read it and to find the
    // dialog, so that one loop can put them all through the same steps.
    struct Case {
        const char* what;
        std::function<void(bool)> set;
        std::function<bool()> get;
        std::function<QDialog*()> dialog;
    };
    for (const auto& c : {
             Case{"issues", [&](bool on) { model().setShowsIssues(on); }, [&] { return model().showsIssues(); },
                  [&] { return view().issuesSheet(); }},
             Case{"size help", [&](bool on) { model().setShowsSizeHelp(on); }, [&] { return model().showsSizeHelp(); },
                  [&] { return view().sizeHelpSheet(); }},
             Case{"totals help", [&](bool on) { model().setShowsDiscrepancyHelp(on); },
                  [&] { return model().showsDiscrepancyHelp(); }, [&] { return view().discrepancyHelpSheet(); }},
             Case{"small objects",
                  [&](bool on) {
                      // Small objects have no flag of their own; the group is the flag, and no
                      // group means closed.
                      if (on) {
                          model().setSmallObjects(SmallObjectsGroup{QUuid::createUuid(), NodeID::root, 0, 1});
                      } else {
                          model().setSmallObjects(std::nullopt);
                      }
                  },
                  [&] { return model().smallObjects().has_value(); }, [&] { return view().smallObjectsSheet(); }},
         }) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(c.dialog(), nullptr);
        c.set(true);
        ASSERT_NE(c.dialog(), nullptr);
        EXPECT_TRUE(c.dialog()->isVisible());
        EXPECT_EQ(c.dialog()->windowModality(), Qt::WindowModal);
        c.set(false);
        // The dialog has to be gone as soon as the flag is cleared, because no events are
        // processed in between.
        EXPECT_EQ(c.dialog(), nullptr) << "the flag closes it";
        c.set(true);
        ASSERT_NE(c.dialog(), nullptr);
        // The second round closes from the other side, as Escape would, and the flag has to
        // follow. If it stayed set, setting it again would be no change and the sheet might not
        // open.
        c.dialog()->reject();
        EXPECT_FALSE(c.get()) << "closing clears the flag";
        EXPECT_EQ(c.dialog(), nullptr);
    }
}

TEST_F(ResultViewTest, ANewSmallObjectsGroupReplacesTheSheet) {
    open();
    show(scannedTree());
    view();
    model().setSmallObjects(SmallObjectsGroup{QUuid::createUuid(), NodeID::root, 0, 1});
    // A QPointer turns null when the dialog is deleted. A plain pointer could compare equal if the
    // new sheet were given the same address.
    QPointer<QDialog> first = view().smallObjectsSheet();
    // The same folder and range under a new id count as another group, so the sheet is replaced
    // and not kept.
    model().setSmallObjects(SmallObjectsGroup{QUuid::createUuid(), NodeID::root, 0, 1});
    ASSERT_NE(view().smallObjectsSheet(), nullptr);
    EXPECT_NE(view().smallObjectsSheet(), first.data());
    // Closing a sheet clears the group, as the test before this one shows. When the old sheet is
    // replaced, that must not wipe out the new group.
    EXPECT_TRUE(model().smallObjects().has_value());
}

TEST_F(ResultViewTest, HelpSheetsAre420Wide) {
    for (auto* make : {&HelpSheet::sizeHelp, &HelpSheet::discrepancyHelp}) {
        const auto made = make();
        made->show();
        EXPECT_EQ(made->width(), HelpSheet::sheetWidth);
        // A rough floor that catches text which isn't wrapped or laid out; the exact height
        // depends on the font.
        EXPECT_GT(made->height(), 100);
    }
    auto paragraphs = HelpSheet::sizeHelpParagraphs();
    // The strings are moved out of the list that this call returned; the check of the last
    // paragraph further down asks for a list again.
    for (auto& paragraph : HelpSheet::discrepancyHelpParagraphs()) paragraphs.push_back(std::move(paragraph));
    for (const auto& paragraph : paragraphs) {
        // Words of another platform, which have no place in the help shown here.
        for (const char* elsewhere : {"macOS", "APFS", "cloud", "System Data", "container"}) {
            EXPECT_EQ(paragraph.find(elsewhere), std::string::npos) << paragraph;
        }
    }
    EXPECT_EQ(HelpSheet::discrepancyHelpParagraphs().back(),
              "Ferrowind doesn't turn the difference into a category of its own, because it can't tell what the "
              "difference consists of.");
}

// The disks' used space is df's: the help says where the superuser's reserve went.
TEST(HelpSheet, TheTotalsHelpNamesTheReserveForRoot) {
    const auto paragraphs = HelpSheet::discrepancyHelpParagraphs();
    ASSERT_FALSE(paragraphs.empty());
    // The searched text runs from the end of the sentence before to the first word of the one
    // after, so it pins the place of the sentence as well as its words.
    EXPECT_NE(paragraphs.front().find("items Ferrowind couldn't read. The blocks reserved for the root user count as "
                                      "neither used nor available, so a disk's total leaves them out. Clones"),
              std::string::npos)
        << paragraphs.front();
}

TEST(IssuesLabel, CountSymbolAndHelpOfEachKind) {
    using Kind = ResultState::ReadIssues::Kind;
    // The flag that ends the braces of the issues is passed on by isProminent except for an
    // unknown count, which is never prominent. With no issues the visible count is empty, but the
    // value for screen readers is still "0"; an unknown count shows "?" and is read as "unknown".
    struct Case {
        ResultState::ReadIssues issues;
        bool prominent;
        std::string count;
        std::string summary;
        std::string value;
    };
    for (const auto& c : {
             Case{{Kind::listed, 1234, true}, true, "1,234", "Items that couldn't be read: 1,234", "1,234"},
             Case{{Kind::listed, 2, false}, false, "2", "Items that couldn't be read: 2", "2"},
             Case{{Kind::counted, 3, false}, false, "3",
                  "Items that couldn't be read in the saved scan: 3. Rescan to list them.", "3"},
             Case{{Kind::counted, 3, true}, true, "3",
                  "Items that couldn't be read in the saved scan: 3. Rescan to list them.", "3"},
             Case{{Kind::unknown, 0, true}, false, "?",
                  "Not known for this saved scan. Rescan to see what couldn't be read.", "unknown"},
             Case{{Kind::none, 0, false}, false, "", "Every item could be read", "0"},
         }) {
        EXPECT_EQ(IssuesLabel::isProminent(c.issues), c.prominent) << c.summary;
        EXPECT_EQ(IssuesLabel::countText(c.issues), c.count);
        EXPECT_EQ(IssuesLabel::summary(c.issues), c.summary);
        EXPECT_EQ(IssuesLabel::accessibilityValue(c.issues), c.value);
    }
}

TEST_F(ResultViewTest, AHostileFolderNameIsShownAsItIs) {
    open();
    show(scannedTree());
    view();
    model().navigator().open(NodeID{1});
    EXPECT_EQ(view().title(), "<b>[*] A&B");
    QWidget window;
    // QWidget takes [*] in a title for its mark of unsaved changes, so windowTitle() has to
    // prepare the name before it is set.
    window.setWindowTitle(ResultView::windowTitle(view().title()));
    window.show();
    // The native window exists only after show(). Its title is read, and not the widget's, because
    // that is where Qt has already replaced the mark.
    ASSERT_NE(window.windowHandle(), nullptr);
    EXPECT_EQ(window.windowHandle()->title(), "<b>[*] A&B");
}

}  // namespace
}  // namespace ferrowind
