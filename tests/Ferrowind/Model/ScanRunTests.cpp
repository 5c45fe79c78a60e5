/*
 * Tests a single run as the model's scan: how it notices a stall, passes on previews, logs its
 * end, and behaves when stopped or detached. The scanner's count and previews wait in its progress
 * until tick() reads them, and the stall tests move time by advancing a test clock. A step is
 * therefore advance, publish, tick, in that order. Much is checked through the log, where the
 * counts are totals since the start of the test.
 */
#include "Ferrowind/Model/ScanRun.hpp"

#include <QSignalSpy>
#include <gtest/gtest.h>

#include "tests/Ferrowind/Model/AppModelFixture.hpp"
#include "tests/SablemereCore/Maps/HandMadeTree.hpp"
#include "SablemereCore/Scan/ScanCoordinator.hpp"

namespace ferrowind {
namespace {

using namespace sablemere::handmade;
using testing::AppModelTest;

class ScanRunTest : public AppModelTest {
protected:
    // The reference is to the model's current run. After another startScan() ask model().scan()
    // again, since the newer run has taken its place.
    ScanRun& startScan() {
        model().setSource(folderSource(path("scanned")));
        model().startScan();
        return *model().scan();
    }
    std::size_t lines(std::string_view text) const { return log.linesContaining(text).size(); }
};

TEST_F(ScanRunTest, AStallIsNoticedAfterTenSecondsAndLoggedOnceAtEachEnd) {
    ScanRun& run = startScan();
    testing::ScriptedScanner& scanner = scanners.last();
    // The first tick with 5 objects sets the point from which the time without progress is
    // measured.
    scanner.publish(5);
    run.tick();
    EXPECT_EQ(run.progress().itemCount, 5);

    struct Step {
        double advance;
        std::int64_t items;
        std::optional<std::int64_t> seconds;
        std::size_t begins;
        std::size_t ends;
    };
    // 9.75 s pass unnoticed; 0.25 s more make 10 and log the beginning. At 11 and 12 s the figure
    // grows but no line is added. The count of 9 ends the stall, logs that and restarts the
    // measure, so 9.5 s is again too short and 0.5 s more begins the second stall.
    for (const auto& step : {Step{9.75, 5, std::nullopt, 0, 0}, Step{0.25, 5, 10, 1, 0}, Step{1, 5, 11, 1, 0},
                             Step{1, 5, 12, 1, 0}, Step{1, 9, std::nullopt, 1, 1}, Step{9.5, 9, std::nullopt, 1, 1},
                             Step{0.5, 9, 10, 2, 1}}) {
        monotonic.advance(step.advance);
        scanner.publish(step.items);
        run.tick();
        EXPECT_EQ(run.secondsWithoutProgress(), step.seconds) << step.items;
        // The text stops before the count so that it matches both stalls, the one after 5 objects
        // and the one after 9.
        EXPECT_EQ(lines("scan: no new objects for 10 s after "), step.begins);
        EXPECT_EQ(lines("scan: new objects again after 9 objects"), step.ends);
    }
    EXPECT_EQ(lines("performance: scan: no new objects for 10 s after 5 objects"), 1u);
}

TEST_F(ScanRunTest, WaitingForThePreviousScanIsNeverAStall) {
    startScan();
    model().startScan();  // the first scan is asked to stop; this one waits behind it
    ScanRun& run = *model().scan();
    run.tick();
    EXPECT_TRUE(run.isWaitingForPreviousScan());
    // 300 s in all, thirty times the limit: a queued scan has no objects to find, so its silence
    // means nothing.
    for (int i = 0; i < 5; ++i) {
        monotonic.advance(60);
        run.tick();
        EXPECT_EQ(run.secondsWithoutProgress(), std::nullopt);
    }
    EXPECT_EQ(lines("no new objects"), 0u);
}

TEST_F(ScanRunTest, EachNewPreviewIsToldOnceAndTheSummaryFollowsTheUnreadableCount) {
    ScanRun& run = startScan();
    testing::ScriptedScanner& scanner = scanners.last();
    std::vector<bool> firsts;
    // The model's own handler is wrapped, not replaced, so the model still receives the previews
    // while the test records the calls.
    auto modelHandler = run.previewHandler;
    run.previewHandler = [&](ScanRun* r, bool isFirst) {
        firsts.push_back(isFirst);
        modelHandler(r, isFirst);
    };
    // Both previews share this tree. Each publishPreview() call makes a new preview object, and
    // that object is what decides whether a preview is new.
    const auto tree = makeTree({folder(-1, "scanned"), file(0, "a", 1)});
    const std::string home = machine.homeFolder;
    scanner.publishPreview(tree, 1, {sablemere::InaccessibleItem{home + "/Documents", 13}});
    run.tick();
    run.tick();  // the same preview object again
    const auto summary = run.previewInaccessible();
    EXPECT_FALSE(summary.isEmpty());
    QSignalSpy summaries(&run, &ScanRun::previewInaccessibleChanged);
    // One unreadable item as before, though another folder. The summary is rebuilt when the number
    // changes, so going from 1 to 1 leaves it alone and emits nothing.
    scanner.publishPreview(tree, 2, {sablemere::InaccessibleItem{home + "/Desktop", 13}});
    run.tick();
    EXPECT_EQ(summaries.count(), 0) << "the same number of unreadable items keeps the summary";
    EXPECT_EQ(run.previewInaccessible(), summary);
    // Three ticks but two previews: the repeated tick adds no entry, and only the first preview is
    // marked as first.
    EXPECT_EQ(firsts, (std::vector<bool>{true, false}));
}

TEST_F(ScanRunTest, TheFinishLineCarriesTheStatusCountAndDuration) {
    startScan();
    // The duration comes from the two dates of the outcome, not from a clock: 3.14159 s is logged
    // with two decimals as 3.14.
    const sablemere::Date started{1000};
    scanners.last().finish(testing::completed(makeTree({folder(-1, "scanned")}), 1234, started,
                                              started.addingSeconds(3.14159)));
    ASSERT_TRUE(waitForScanToEnd());
    EXPECT_EQ(lines("performance: scan complete: 1234 objects in 3.14 s"), 1u);
}

TEST_F(ScanRunTest, StoppingAQueuedScanEndsItInsideTheCallAndIsHandledAfterIt) {
    startScan();
    model().startScan();
    ScanRun* queued = model().scan();
    ASSERT_TRUE(model().coordinator()->hasQueuedJob());
    // The second scan is still waiting behind the first, so no scanner has to wind down and the
    // run can finish at once. The model handles that end later, which keeps the run alive until
    // stopScan() has returned.
    model().stopScan();
    EXPECT_EQ(lines("performance: scan stopped: 0 objects in 0.00 s"), 1u) << "finished inside stopScan()";
    EXPECT_EQ(model().scan(), queued) << "handled after stopScan() returns";
    EXPECT_TRUE(queued->isStopping());
    ASSERT_TRUE(waitForScanToEnd());
    EXPECT_EQ(model().source(), nullptr) << "stopped without a result: back to the start";
}

TEST_F(ScanRunTest, StoppingTwiceAsksTheCoordinatorEachTime) {
    ScanRun& run = startScan();
    QSignalSpy stopping(&run, &ScanRun::isStoppingChanged);
    model().stopScan();
    model().stopScan();
    // The flag changes once, so it is announced once, but the second request still reaches the
    // scanner as another cancel().
    EXPECT_EQ(stopping.count(), 1);
    EXPECT_EQ(scanners.last().cancels, 2);
}

TEST_F(ScanRunTest, ADetachedRunTellsNothing) {
    ScanRun& run = startScan();
    bool told = false;
    run.previewHandler = [&](ScanRun*, bool) { told = true; };
    // Detaching ends the polling and the calls to the handler: even a tick made by hand with a new
    // preview waiting tells nothing.
    run.detach();
    EXPECT_FALSE(run.isPolling());
    scanners.last().publishPreview(makeTree({folder(-1, "scanned")}), 1);
    run.tick();
    EXPECT_FALSE(told);
}

}  // namespace
}  // namespace ferrowind
