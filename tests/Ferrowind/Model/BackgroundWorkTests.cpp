#include "Ferrowind/Model/BackgroundWork.hpp"

#include <condition_variable>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include <QCoreApplication>
#include <QObject>
#include <gtest/gtest.h>

#include "tests/Ferrowind/Model/ModelTestSupport.hpp"
#include "SablemereCore/History/SnapshotReadingBudget.hpp"
#include "SablemereCore/Platform/WorkStop.hpp"

namespace ferrowind {
namespace {

/// Holds a worker until the test lets it go.
class Gate {
public:
    void open() {
        {
            const std::lock_guard lock(mutex_);
            open_ = true;
        }
        opened_.notify_all();
    }
    void pass() {
        std::unique_lock lock(mutex_);
        opened_.wait(lock, [this] { return open_; });
    }

private:
    std::mutex mutex_;
    std::condition_variable opened_;
    bool open_ = false;
};

/// Work that reports once `gate` is open, to a receiver of its own.
WorkHandle heldWork(const std::shared_ptr<Gate>& gate, QObject* receiver, bool& delivered) {
    return BackgroundWork::run<int>(
        WorkPriority::utility, receiver, std::function<int()>([gate] {
            gate->pass();
            return 1;
        }),
        [&delivered](int) { delivered = true; });
}

/// The command line's life, in a process of its own: an application object made and ended around the answer,
/// the receivers gone with it while their work still runs, the pools waited for at the exit. Then a second
/// application object, whose work must come back as before. The exit status says what went wrong.
int outliveTheApplication() {
    static int argc = 1;
    static char name[] = "tests_App";
    static char* argv[] = {name, nullptr};
    bool deliveredLate = false;
    const auto gate = std::make_shared<Gate>();
    {
        auto application = std::make_unique<QCoreApplication>(argc, argv);
        auto receiver = std::make_unique<QObject>();
        heldWork(gate, receiver.get(), deliveredLate);
        receiver.reset();
        application.reset();
    }
    gate->open();
    BackgroundWork::waitForAll();
    if (deliveredLate) return 2;

    bool delivered = false;
    auto application = std::make_unique<QCoreApplication>(argc, argv);
    QObject receiver;
    const auto open = std::make_shared<Gate>();
    open->open();
    const auto work = heldWork(open, &receiver, delivered);
    if (!testing::processEventsUntil([&] { return delivered; })) return 3;
    return work.isDelivered() ? 0 : 4;
}

TEST(BackgroundWorkDeathTest, WorkThatOutlivesTheApplicationObjectReportsToNothing) {
    // Its own process, started afresh: this one keeps its application object for the whole run.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(std::exit(outliveTheApplication()), ::testing::ExitedWithCode(0), "");
}

/// A holder that notes the thread it was let go of on.
std::shared_ptr<int> notingHolder(const std::shared_ptr<std::optional<std::thread::id>>& releasedOn) {
    return std::shared_ptr<int>(new int(1), [releasedOn](int* held) {
        *releasedOn = std::this_thread::get_id();
        delete held;
    });
}

/// Past the last wait of the process, in a process of its own: a holder handed over is let go of at once on the
/// calling thread, never kept for ever.
int releaseAfterTheLastWait() {
    static int argc = 1;
    static char name[] = "tests_App";
    static char* argv[] = {name, nullptr};
    QCoreApplication application(argc, argv);
    BackgroundWork::closeAndWait();
    const auto releasedOn = std::make_shared<std::optional<std::thread::id>>();
    BackgroundWork::release(notingHolder(releasedOn));
    if (!releasedOn->has_value()) return 2;
    return **releasedOn == std::this_thread::get_id() ? 0 : 3;
}

TEST(BackgroundWorkDeathTest, AHolderHandedOverAfterTheLastWaitGoesAtOnce) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(std::exit(releaseAfterTheLastWait()), ::testing::ExitedWithCode(0), "");
}

/// Once the quit closes the reading budget, in a process of its own: work whose long steps look then ends there and
/// delivers nothing, work that runs whole in a scope of its own and work that never looks are delivered, and the
/// pool goes on serving.
int stepsAfterTheClose() {
    static int argc = 1;
    static char name[] = "tests_App";
    static char* argv[] = {name, nullptr};
    QCoreApplication application(argc, argv);
    QObject receiver;
    const auto gate = std::make_shared<Gate>();
    const auto looking = [gate](bool runsWhole) {
        return std::function<int()>([gate, runsWhole] {
            gate->pass();
            std::optional<sablemere::WorkStop::Scope> whole;
            if (runsWhole) whole.emplace(std::function<bool()>());
            sablemere::WorkStop::checkpoint();
            return 1;
        });
    };
    // Before the close the same work is delivered.
    bool earlierDelivered = false;
    const auto open = std::make_shared<Gate>();
    open->open();
    BackgroundWork::run<int>(WorkPriority::userInitiated, &receiver, std::function<int()>([open] {
                                 open->pass();
                                 sablemere::WorkStop::checkpoint();
                                 return 1;
                             }),
                             [&](int) { earlierDelivered = true; });
    if (!testing::processEventsUntil([&] { return earlierDelivered; })) return 5;
    bool stoppedDelivered = false;
    bool wholeDelivered = false;
    const auto stopped = BackgroundWork::run<int>(WorkPriority::userInitiated, &receiver, looking(false),
                                                  [&](int) { stoppedDelivered = true; });
    const auto whole = BackgroundWork::run<int>(WorkPriority::utility, &receiver, looking(true),
                                                [&](int) { wholeDelivered = true; });
    sablemere::SnapshotReadingBudget::process().close();
    gate->open();
    stopped.waitUntilFinished();
    if (!testing::processEventsUntil([&] { return wholeDelivered; })) return 2;
    testing::settleBackgroundWork();
    if (stoppedDelivered || stopped.isDelivered()) return 3;
    bool laterDelivered = false;
    BackgroundWork::run<int>(WorkPriority::userInitiated, &receiver, std::function<int()>([] { return 1; }),
                             [&](int) { laterDelivered = true; });
    if (!testing::processEventsUntil([&] { return laterDelivered; })) return 4;
    return 0;
}

TEST(BackgroundWorkDeathTest, WorkThatLooksOnceTheQuitHasBegunEndsWithoutDelivering) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(std::exit(stepsAfterTheClose()), ::testing::ExitedWithCode(0), "");
}

TEST(BackgroundWork, AHolderHandedOverIsLetGoOfOnAWorkerThread) {
    testing::application();
    const auto releasedOn = std::make_shared<std::optional<std::thread::id>>();
    BackgroundWork::release(std::make_tuple(notingHolder(releasedOn), std::string("kept beside it")));
    BackgroundWork::waitForAll();
    ASSERT_TRUE(releasedOn->has_value());
    EXPECT_NE(**releasedOn, std::this_thread::get_id());
    testing::settleBackgroundWork();
}

// A new result starts readings on every thread of the first pool; the old result it replaced must not wait
// for them to end before its memory goes back.
TEST(BackgroundWork, AHolderHandedOverIsLetGoOfWhileEveryPoolThreadIsBusy) {
    testing::application();
    const auto gate = std::make_shared<Gate>();
    std::vector<WorkHandle> busy;
    for (int i = 0; i < BackgroundWork::pool(WorkPriority::userInitiated).maxThreadCount(); ++i) {
        busy.push_back(BackgroundWork::run<int>(
            WorkPriority::userInitiated, nullptr, std::function<int()>([gate] {
                gate->pass();
                return 1;
            }),
            [](int) {}));
    }
    auto released = std::make_shared<Gate>();
    auto holder = std::shared_ptr<int>(new int(1), [released](int* held) {
        delete held;
        released->open();
    });
    BackgroundWork::release(std::move(holder));
    released->pass();  // before the gate opens: the busy threads cannot have let go of it
    gate->open();
    for (const auto& work : busy) work.waitUntilFinished();
    testing::settleBackgroundWork();
}

TEST(BackgroundWork, AReceiverGoneBeforeTheReportGetsNothing) {
    testing::application();
    const auto gate = std::make_shared<Gate>();
    bool delivered = false;
    auto receiver = std::make_unique<QObject>();
    const auto work = heldWork(gate, receiver.get(), delivered);
    receiver.reset();
    gate->open();
    work.waitUntilFinished();
    testing::settleBackgroundWork();
    EXPECT_FALSE(delivered);
    EXPECT_FALSE(work.isDelivered());
}

}  // namespace
}  // namespace ferrowind
