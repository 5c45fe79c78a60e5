/*
 * Checks how a coordinator runs one scan at a time and decides whose outcome is delivered. Fake
 * scanners end only when a test says so, and their completions arrive from another thread. The
 * coordinator passes them on through the main executor, which is a manual one here, so nothing is
 * delivered or started next until the test runs the pending work. This lets each test stop between
 * the end of a scan, the hop to the main thread and the start of the waiting job. The last test
 * replaces the fake with a real scan.
 */
#include <chrono>
#include <thread>

#include <gtest/gtest.h>

#include "SablemereCore/Platform/MainExecutor.hpp"
#include "SablemereCore/Scan/FileScanner.hpp"
#include "SablemereCore/Scan/ScanCoordinator.hpp"
#include "SablemereCore/Scan/ScanTree.hpp"
#include "tests/SablemereCore/Scan/ScannerFixture.hpp"

namespace sablemere {
namespace {

// A scanner that does nothing until the test finishes it, from a thread of its own like a real scan.
class FakeScanner final : public FileScanner {
public:
    FakeScanner()
        : FileScanner(FileURL::directory("/fake"), ScanCoverage::defaultCoverage(), ScanWorkers::fixed(1), false,
                      ScanPriority::userInitiated, {}) {}

    void start(std::function<void(ScanOutcome)> completion) override {
        ++starts;
        completion_ = std::move(completion);
    }
    // Only counts. A cancelled scan goes on until the test finishes it, which leaves time to look
    // at the state in between.
    void cancel() override { ++cancels; }

    void finish(std::int64_t itemCount) {
        // A scanner must have been started before it can finish.
        ASSERT_TRUE(completion_);
        ScanOutcome outcome(ScanOutcome::Completed{}, nullptr, Date{}, Date{}, itemCount);
        // The join makes the call synchronous: when finish returns, the completion has run on the
        // other thread and whatever it posted is waiting in the executor.
        std::thread([completion = std::move(completion_), outcome] { completion(outcome); }).join();
    }

    int starts = 0;
    int cancels = 0;

private:
    std::function<void(ScanOutcome)> completion_;
};

class ScanCoordinatorTest : public ::testing::Test {
protected:
    // Must be in place before a coordinator is used, since completions reach it through this
    // executor. TearDown removes it again so that no test inherits the queue of another.
    void SetUp() override { setMainExecutor(executor); }
    void TearDown() override { setMainExecutor(nullptr); }

    // The callback keeps a reference to the vector, which must outlive every delivery. A stopped
    // outcome is recorded as -1, so it can't be confused with an item count.
    ScanCoordinator::Deliver recorder(std::vector<std::int64_t>& into) {
        return [&into](ScanOutcome outcome) {
            EXPECT_TRUE(mainExecutor().isMainThread());
            into.push_back(outcome.isStopped() ? -1 : outcome.itemCount);
        };
    }

    std::shared_ptr<ManualMainExecutor> executor = std::make_shared<ManualMainExecutor>();
};

TEST_F(ScanCoordinatorTest, OnlyTheNewestOfThreeSubmissionsIsStartedAndAnswered) {
    ScanCoordinator coordinator;
    auto first = std::make_shared<FakeScanner>();
    auto second = std::make_shared<FakeScanner>();
    auto third = std::make_shared<FakeScanner>();
    std::vector<std::int64_t> a, b, c;
    EXPECT_EQ(coordinator.submit(first, recorder(a)), first);
    EXPECT_EQ(first->starts, 1);
    EXPECT_FALSE(coordinator.hasQueuedJob());
    coordinator.submit(second, recorder(b));
    EXPECT_EQ(first->cancels, 1);
    EXPECT_TRUE(coordinator.hasQueuedJob());
    coordinator.submit(third, recorder(c));
    // The first scan is still running, so the third submission cancels it once more while
    // replacing the second job in the queue.
    EXPECT_EQ(first->cancels, 2);
    EXPECT_EQ(coordinator.currentScanner(), third);
    EXPECT_EQ(coordinator.generation(), 3);

    first->finish(10);
    EXPECT_EQ(third->starts, 0);  // the hop to the main thread has not run yet
    // Runs the posted end of the first scan, which frees the place for the waiting job. The second
    // job was replaced and never starts.
    executor->runPending();
    EXPECT_EQ(second->starts, 0);
    EXPECT_EQ(third->starts, 1);
    EXPECT_FALSE(coordinator.hasQueuedJob());
    third->finish(30);
    executor->runPending();
    // A job overtaken by a newer one gets no answer at all, not even a stopped one.
    EXPECT_TRUE(a.empty());
    EXPECT_TRUE(b.empty());
    EXPECT_EQ(c, std::vector<std::int64_t>{30});
    EXPECT_EQ(coordinator.currentScanner(), nullptr);
}

TEST_F(ScanCoordinatorTest, CancellingAWaitingJobAnswersItAtOnceAndStartsNothingLater) {
    ScanCoordinator coordinator;
    auto first = std::make_shared<FakeScanner>();
    auto second = std::make_shared<FakeScanner>();
    std::vector<std::int64_t> a, b;
    coordinator.submit(first, recorder(a));
    coordinator.submit(second, recorder(b));
    coordinator.cancel();
    // The waiting job has no scan that could end later, so its stopped answer comes within the
    // cancel call, before any pending work runs.
    EXPECT_EQ(b, std::vector<std::int64_t>{-1});
    EXPECT_EQ(coordinator.currentScanner(), nullptr);
    EXPECT_FALSE(coordinator.hasQueuedJob());
    first->finish(10);
    executor->runPending();
    EXPECT_TRUE(a.empty());
    EXPECT_EQ(second->starts, 0);
    // The end of the first scan must not answer the cancelled job a second time.
    EXPECT_EQ(b.size(), 1u);
}

TEST_F(ScanCoordinatorTest, CancellingALoneScanDeliversItsOwnOutcomeWhenItEnds) {
    ScanCoordinator coordinator;
    auto scanner = std::make_shared<FakeScanner>();
    std::vector<std::int64_t> a;
    coordinator.submit(scanner, recorder(a));
    coordinator.cancel();
    EXPECT_EQ(scanner->cancels, 1);
    EXPECT_TRUE(a.empty());
    // Unlike a waiting job, a running one stays current after a cancel and is answered when its
    // scanner really ends. The fake reports completion, so the answer is 5 and not -1.
    EXPECT_EQ(coordinator.currentScanner(), scanner);
    scanner->finish(5);
    executor->runPending();
    EXPECT_EQ(a, std::vector<std::int64_t>{5});
}

TEST_F(ScanCoordinatorTest, AfterCancelAllANewJobWaitsForTheOldScanWhoseOutcomeIsDropped) {
    ScanCoordinator coordinator;
    auto old = std::make_shared<FakeScanner>();
    auto next = std::make_shared<FakeScanner>();
    std::vector<std::int64_t> a, b;
    coordinator.submit(old, recorder(a));
    coordinator.cancelAll();
    EXPECT_EQ(old->cancels, 1);
    EXPECT_EQ(coordinator.currentScanner(), nullptr);
    // The submission made it 1 and cancelAll raised it to 2.
    EXPECT_EQ(coordinator.generation(), 2);
    coordinator.submit(next, recorder(b));
    // Nobody is waiting for the old scan's outcome any more, yet it is still running, so the new
    // job has to queue behind it.
    EXPECT_EQ(next->starts, 0);
    EXPECT_TRUE(coordinator.hasQueuedJob());
    old->finish(1);
    executor->runPending();
    EXPECT_TRUE(a.empty());
    EXPECT_EQ(next->starts, 1);
    next->finish(2);
    executor->runPending();
    EXPECT_EQ(b, std::vector<std::int64_t>{2});
}

TEST_F(ScanCoordinatorTest, IdleAndOrphanedStatesIgnoreCancelButCancelAllStillCounts) {
    ScanCoordinator coordinator;
    coordinator.cancel();
    coordinator.cancelAll();
    // On an idle coordinator cancel leaves the generation alone, while cancelAll raises it from 0
    // to 1.
    EXPECT_EQ(coordinator.generation(), 1);
    auto scanner = std::make_shared<FakeScanner>();
    std::vector<std::int64_t> a;
    coordinator.submit(scanner, recorder(a));
    coordinator.cancelAll();
    coordinator.cancel();
    // The second cancel finds no current job and doesn't reach the orphaned scanner again.
    EXPECT_EQ(scanner->cancels, 1);
    scanner->finish(1);
    executor->runPending();
    EXPECT_TRUE(a.empty());
}

TEST_F(ScanCoordinatorTest, ACompletionAfterTheCoordinatorIsGoneDoesNothing) {
    auto scanner = std::make_shared<FakeScanner>();
    std::vector<std::int64_t> a;
    {
        // The inner block destroys the coordinator while the scan is running; the test's own
        // pointer keeps the scanner alive.
        ScanCoordinator coordinator;
        coordinator.submit(scanner, recorder(a));
    }
    scanner->finish(1);
    // The completion still posts its hop to the main thread. That one task runs, finds the
    // coordinator gone and delivers nothing.
    EXPECT_EQ(executor->runPending(), 1u);
    EXPECT_TRUE(a.empty());
}

TEST_F(ScanCoordinatorTest, ARealScanIsDeliveredOnTheMainThread) {
    testing::TemporaryTree root;
    root.makeFile("f", 10);
    ScanCoordinator coordinator;
    std::optional<ScanOutcome> delivered;
    auto scanner = coordinator.scan(FileURL::directory(root.path()), [&](ScanOutcome outcome) {
        EXPECT_TRUE(mainExecutor().isMainThread());
        delivered = std::move(outcome);
    });
    EXPECT_EQ(coordinator.currentScanner(), scanner);
    EXPECT_EQ(scanner->workers(), ScanWorkers::adaptive());
    EXPECT_FALSE(scanner->makesPreviews());
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    // A real scan ends at its own pace, and its delivery runs only when this loop empties the
    // executor. The deadline keeps a scan that never ends from hanging the test.
    while (!delivered && std::chrono::steady_clock::now() < deadline) {
        executor->runPending();
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    // Ends the test before the empty optional would be read below.
    ASSERT_TRUE(delivered);
    EXPECT_TRUE(delivered->isCompleted());
    EXPECT_EQ(delivered->itemCount, 1);
    EXPECT_TRUE(delivered->content);
}

}  // namespace
}  // namespace sablemere
