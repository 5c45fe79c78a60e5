// The progress page and the page of an unreadable root, over a real model with a scripted scan.
#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

#include "Ferrowind/Results/KindText.hpp"
#include "Ferrowind/Shell/Views/RootFailureView.hpp"
#include "Ferrowind/Shell/Views/ScanProgressDetails.hpp"
#include "Ferrowind/Shell/Views/ScanProgressView.hpp"
#include "SablemereCore/Scan/FolderPath.hpp"
#include "tests/Ferrowind/Shell/Views/WindowTestSupport.hpp"

namespace ferrowind {
namespace {

using windowtest::WindowTest;

// Drives the progress page and the failure page through the model and reads back the texts,
// buttons and sizes they show. The progress tests start a scan, publish counts on the scripted
// scanner, then tick the run or check it for a stall before they read the page. Two clocks are
// moved by hand: clock drives the elapsed time and monotonic the stall, so no test has to sleep.
// The failure tests start no scan; they put a source and a failure on the model.
class ScanProgress : public WindowTest {};

TEST_F(ScanProgress, CountsObjectsAndTicksFromTheScansStart) {
    ScanRun& run = startScan(path("home/ann"));
    ScanProgressView page(model());
    page.resize(900, 600);
    page.show();
    EXPECT_EQ(page.titleText(), QStringLiteral("Scanning “ann”…"));
    EXPECT_EQ(page.details().counterText(), QStringLiteral("0 objects · 0:00"));

    scanners.last().publish(1);
    scanners.last().progress().setCurrentPath(sablemere::FolderPath::root(path("home/ann/Music")));
    run.tick();
    clock->advance(1.4);
    // The clock moved after the run's tick, so the details are ticked on their own to update the
    // elapsed time. 1.4 seconds shows as 0:01.
    page.details().tick();
    EXPECT_EQ(page.details().counterText(), QStringLiteral("1 object · 0:01"));
    EXPECT_EQ(page.details().pathText().toStdString(), path("home/ann/Music"));

    // A published count is a total, not an addition: 1 and then 12345 reads as 12,345. With 3600
    // seconds more, 3601.4 in all, the time gains an hour field.
    scanners.last().publish(12345);
    run.tick();
    clock->advance(3600);
    page.details().tick();
    EXPECT_EQ(page.details().counterText(), QStringLiteral("12,345 objects · 1:00:01"));
}

TEST_F(ScanProgress, ShowsTheStallFromTenSecondsAndTheStoppingWordingOnceStopping) {
    ScanRun& run = startScan(path("home/ann"));
    ScanProgressView page(model());
    scanners.last().publish(5);
    run.tick();
    // Nine seconds without a new item show nothing. The one second added below makes exactly 10,
    // and the notice must already show at that value.
    monotonic.advance(9);
    run.checkStall();
    EXPECT_TRUE(page.details().stallText().isEmpty());
    monotonic.advance(1);
    run.checkStall();
    EXPECT_EQ(page.details().stallText(),
              QStringLiteral("No new items for 10 sec. The disk may be slow or not responding. You can keep waiting or "
                             "stop the scan."));
    EXPECT_EQ(page.stopButton().text(), QStringLiteral("Stop"));
    EXPECT_TRUE(page.stopButton().isEnabled());

    model().stopScan();
    // Stopping doesn't restart the count: 10 seconds before the stop and 2 after it give the 12 in
    // the text.
    monotonic.advance(2);
    run.checkStall();
    EXPECT_EQ(page.details().stallText(), QStringLiteral("Waiting for the disk to respond: no new items for 12 sec. The "
                                                         "scan stops as soon as it does."));
    EXPECT_EQ(page.stopButton().text(), QStringLiteral("Stopping…"));
    EXPECT_FALSE(page.stopButton().isEnabled());

    // A count of 6 after 5 is a new item, and the run's tick clears the notice without another
    // checkStall, even while stopping.
    scanners.last().publish(6);
    run.tick();
    EXPECT_TRUE(page.details().stallText().isEmpty());
}

TEST_F(ScanProgress, TheStopButtonStopsTheScanOnce) {
    // Escape is the menu's Stop key (tested with the menus); the page's button stops the scan and then waits.
    startScan(path("home/ann"));
    ScanProgressView page(model());
    page.show();
    page.stopButton().click();
    ASSERT_NE(model().scan(), nullptr);
    EXPECT_TRUE(model().scan()->isStopping());
    EXPECT_FALSE(page.stopButton().isEnabled());
    // Qt ignores click() on a disabled button, so the second click must leave the cancel count at
    // 1.
    page.stopButton().click();
    EXPECT_EQ(scanners.last().cancels, 1);
}

TEST_F(ScanProgress, ShowsTheWaitingNoticeWhileThePreviousScanStops) {
    startScan(path("home/ann"));
    // The first scan hasn't ended when this start comes. The tick below asks the model for its
    // scan again instead of keeping the run started first.
    model().startScan();
    ScanProgressView page(model());
    model().scan()->tick();
    EXPECT_EQ(page.details().waitingText(), QStringLiteral("Waiting for the previous scan to stop…"));
}

// Inside this namespace the plain name RootFailure now means the fixture, so the tests write
// ferrowind::RootFailure for the failure the model takes.
class RootFailure : public WindowTest {};

TEST_F(RootFailure, ShowsTheMessageOfEachKindWithTheDetailAndItsThreeWaysOn) {
    model().setSource(folderSource(path("home/ann")));
    int tries = 0, choices = 0, backs = 0;
    // The page exists before any failure is set, so each setRootFailure has to reach it. The
    // callbacks go in the order try again, choose, back; separate counters would reveal a swap.
    RootFailureView page(model(), {[&] { ++tries; }, [&] { ++choices; }, [&] { ++backs; }});
    struct Case {
        sablemere::IssueKind kind;
        const char* message;
    };
    const Case cases[] = {
        {sablemere::IssueKind::permissionDenied,
         "Ferrowind isn't allowed to read this location: its file permissions don't let your user read it."},
        {sablemere::IssueKind::notFound, "The location no longer exists."},
        {sablemere::IssueKind::volumeUnavailable, "The volume is disconnected or isn't responding."},
        {sablemere::IssueKind::cloudPlaceholder, "The location is stored in the cloud and isn't downloaded."},
        {sablemere::IssueKind::metadataUnavailable, "The location couldn't be read."},
        {sablemere::IssueKind::other, "The location couldn't be read."},
    };
    for (const auto& c : cases) {
        // The detail must come back with its tags as plain characters. The empty folder list makes
        // the title name the source, here ann.
        model().setRootFailure(ferrowind::RootFailure{c.kind, "Permission denied (EACCES) <b>x</b>", {}});
        EXPECT_EQ(page.messageText().toStdString(), c.message);
        EXPECT_EQ(page.detailText(), QStringLiteral("Permission denied (EACCES) <b>x</b>"));
    }
    EXPECT_EQ(page.titleText(), QStringLiteral("Couldn't scan “ann”"));
    // A scan of some folders of the source fails when none of them reads: they are named, not the source.
    model().setRootFailure(ferrowind::RootFailure{sablemere::IssueKind::permissionDenied, "denied", {path("home/ann/mixed/ok")}});
    EXPECT_EQ(page.titleText(), QStringLiteral("Couldn't scan “ok”"));
    model().setRootFailure(ferrowind::RootFailure{sablemere::IssueKind::permissionDenied, "denied",
                                                  {path("home/ann/a"), path("home/ann/b")}});
    EXPECT_EQ(page.titleText(), QStringLiteral("Couldn't scan “a and b”"));
    EXPECT_EQ(page.tryAgainButton().text(), QStringLiteral("Try Again"));
    EXPECT_EQ(page.chooseButton().text(), QStringLiteral("Choose Another Folder…"));
    EXPECT_EQ(page.backButton().text(), QStringLiteral("Back"));
    page.tryAgainButton().click();
    page.chooseButton().click();
    page.backButton().click();
    EXPECT_EQ(tries, 1);
    EXPECT_EQ(choices, 1);
    EXPECT_EQ(backs, 1);
}

TEST_F(RootFailure, TheMessageAndTheDetailShowEveryLineAtAnyWindowWidth) {
    model().setSource(folderSource(path("home/ann")));
    model().setRootFailure(ferrowind::RootFailure{
        sablemere::IssueKind::permissionDenied,
        "Permission denied (EACCES) reading /home/ann/a folder whose name is long enough to wrap over two lines", {}});
    RootFailureView page(model(), {});
    // The whole text needs the height of all its lines at the width the label was given, centred.
    const auto fits = [](const QLabel& label) {
        const QRect room = label.contentsRect();
        // A height of 100000 leaves room for every line, so the result is the size the wrapped
        // text needs at the label's width.
        const QRect needed = label.fontMetrics().boundingRect(QRect(0, 0, room.width(), 100000),
                                                              Qt::TextWordWrap | Qt::AlignHCenter, label.text());
        return needed.height() <= room.height() && needed.width() <= room.width();
    };
    for (const int width : {1320, 900, 420}) {
        page.resize(width, 800);
        page.show();
        QApplication::processEvents();
        for (const QLabel* label : {&page.messageLabel(), &page.detailLabel()}) {
            ASSERT_TRUE(label->isVisible());
            EXPECT_TRUE(fits(*label)) << width << ": " << label->text().toStdString() << " in "
                                      << label->width() << "x" << label->height();
            EXPECT_LE(label->width(), 560) << width;
            // Centred on the page.
            const int left = label->mapTo(&page, QPoint()).x();
            // The two gaps may differ by one pixel, since an odd remainder can't be halved: a
            // label 559 wide on a page of 900 leaves 341, split into 170 and 171.
            EXPECT_NEAR(left, page.width() - left - label->width(), 1) << width;
        }
        const QLabel& message = page.messageLabel();
        EXPECT_GE(message.height(), message.heightForWidth(message.width())) << width;
        // Wrapping is required only when the message on one line is wider than its label; in a
        // wide window it may fit on one line.
        if (message.fontMetrics().horizontalAdvance(message.text()) > message.contentsRect().width()) {
            EXPECT_GE(message.height(), 2 * message.fontMetrics().height()) << width << ": the message wraps";
        }
    }
}

}  // namespace
}  // namespace ferrowind
