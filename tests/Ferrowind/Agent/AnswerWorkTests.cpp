#include "Ferrowind/Agent/AnswerWork.hpp"

#include <atomic>
#include <cstddef>
#include <functional>
#include <stop_token>

#include <QObject>
#include <gtest/gtest.h>

#include "SablemereCore/History/SnapshotReadingBudget.hpp"
#include "SablemereCore/History/SnapshotReadingCost.hpp"
#include "SablemereCore/Platform/WorkStop.hpp"
#include "tests/Ferrowind/Model/ModelTestSupport.hpp"

namespace ferrowind {
namespace {

// Work done for an asker who has gone ends at its next step, wherever it is: work within its turn stops at
// its next look and gives its turn and what it holds back, work waiting in line does nothing more, and
// neither delivers. The work in line behind them is then served: had the first run on, it would never come,
// since that work ends only when told to. Only a watchdog bounds the wait.
TEST(AnswerWork, WorkWhoseAskerHasGoneStopsAtItsNextStepAndGivesItsTurnBack) {
    testing::application();
    sablemere::SnapshotReadingBudget& budget = sablemere::SnapshotReadingBudget::process();
    ASSERT_TRUE(testing::processEventsUntil([&] { return budget.reserved() == 0; }));
    QObject receiver;
    std::atomic<bool> holding{false}, queuedWorked{false};
    bool delivered[3] = {false, false, false};
    const auto deliver = [&delivered](int k) { delivered[k] = true; };
    std::stop_source running, queued;
    AnswerWork::run<int>(
        running.get_token(), &receiver,
        std::function<int(std::stop_token)>([&budget, &holding](std::stop_token stop) {
            const sablemere::SnapshotReadingBudget::Turn turn(sablemere::SnapshotReadingCost::Use::compare,
                                                              stop);
            auto reading = budget.reserve(1'000'000);
            if (reading) {
                sablemere::SnapshotReadingBudget::Turn::current(budget)->hold(std::move(*reading));
            }
            holding = true;
            for (std::size_t row = 0;; ++row) {
                sablemere::WorkStop::checkpointAt(row);
            }
            return 0;
        }),
        std::function<void(int)>(deliver));
    ASSERT_TRUE(testing::processEventsUntil([&] { return holding.load(); }));
    EXPECT_GE(budget.reserved(), 1'000'000u);
    AnswerWork::run<int>(queued.get_token(), &receiver,
                         std::function<int(std::stop_token)>([&queuedWorked](std::stop_token stop) {
                             const sablemere::SnapshotReadingBudget::Turn turn(
                                 sablemere::SnapshotReadingCost::Use::compare, stop);
                             sablemere::WorkStop::checkpoint();
                             queuedWorked = true;
                             return 1;
                         }),
                         std::function<void(int)>(deliver));
    AnswerWork::run<int>(std::stop_token(), &receiver,
                         std::function<int(std::stop_token)>([](std::stop_token stop) {
                             const sablemere::SnapshotReadingBudget::Turn turn(
                                 sablemere::SnapshotReadingCost::Use::compare, stop);
                             return 2;
                         }),
                         std::function<void(int)>(deliver));
    queued.request_stop();
    running.request_stop();
    EXPECT_TRUE(testing::processEventsUntil([&] { return delivered[2]; }))
        << "the work in line was never served";
    testing::settleBackgroundWork();
    EXPECT_FALSE(delivered[0]);
    EXPECT_FALSE(delivered[1]);
    EXPECT_FALSE(queuedWorked.load());
    EXPECT_EQ(budget.reserved(), 0u);
}

}  // namespace
}  // namespace ferrowind
