/*
 * Checks that a pass hands out numbered tasks or slices of a range to its threads and returns only
 * when they are done. The tests record what each call received in atomics or under a mutex, then
 * read the records right after the run. They also cover a throwing task, reuse of one pass for
 * several runs, and the choice of a thread count from a number of rows.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <mutex>
#include <stdexcept>
#include <utility>
#include <vector>

#include "SablemereCore/Scan/ParallelPass.hpp"

using namespace sablemere;

TEST(ParallelPass, RunsEveryTaskOnceRunAfterRun) {
    // Zero threads is raised to one. The counts cover no work, fewer tasks than threads and far
    // more tasks than threads.
    for (const int threads : {0, 1, 2, 5}) {
        ParallelPass pass(threads);
        EXPECT_EQ(pass.threads(), std::max(threads, 1));
        for (const std::size_t count : {std::size_t{0}, std::size_t{1}, std::size_t{3}, std::size_t{200}}) {
            std::vector<std::atomic<int>> runs(count);
            // The callback refers to counters that live for one round only, so the run must not
            // return while a task is still going.
            pass.run(count, [&](std::size_t task) { runs[task].fetch_add(1); });
            for (std::size_t task = 0; task < count; ++task) {
                EXPECT_EQ(runs[task].load(), 1)
                    << "threads " << threads << ", task " << task << " of " << count;
            }
        }
    }
}

TEST(ParallelPass, SlicesCoverTheRangeOnceAndHoldTheMinimum) {
    ParallelPass pass(3);
    struct Case {
        std::size_t count;
        std::size_t minimum;
    };
    for (const auto [count, minimum] :
         {Case{0, 1}, Case{1, 1}, Case{10, 100}, Case{1000, 1}, Case{1000, 64}, Case{100003, 16384}}) {
        std::mutex mutex;
        std::vector<std::pair<std::size_t, std::size_t>> slices;
        pass.runSlices(count, minimum, [&](std::size_t begin, std::size_t end) {
            std::lock_guard lock(mutex);
            slices.emplace_back(begin, end);
        });
        // Slices may be reported in any order; sorting by their beginning lets the loop check them
        // for gaps and overlaps.
        std::sort(slices.begin(), slices.end());
        std::size_t next = 0;
        for (std::size_t k = 0; k < slices.size(); ++k) {
            const auto [begin, end] = slices[k];
            EXPECT_EQ(begin, next) << count;
            EXPECT_LT(begin, end) << count;
            // Only the last slice may be shorter than the minimum, as when 10 items are asked for
            // in slices of at least 100.
            if (k + 1 < slices.size()) {
                EXPECT_GE(end - begin, minimum) << count;
            }
            next = end;
        }
        // An empty range passes with no slices at all, as the position then stays at 0.
        EXPECT_EQ(next, count);
    }
}

TEST(ParallelPass, AFailureIsThrownOnceEveryTaskHasEndedAndThePassGoesOn) {
    for (const int threads : {1, 4}) {
        ParallelPass pass(threads);
        std::atomic<int> running{0};
        std::atomic<int> ended{0};
        const auto failing = [&](std::size_t task) {
            running.fetch_add(1);
            // The failing task leaves the running count before it throws, so a count above zero
            // afterwards means that the run returned while another task was still at work.
            if (task == 7) {
                running.fetch_sub(1);
                throw std::runtime_error("task 7");
            }
            ended.fetch_add(1);
            running.fetch_sub(1);
        };
        try {
            pass.run(64, failing);
            ADD_FAILURE() << "the failure of task 7 was not thrown";
        } catch (const std::runtime_error& error) {
            EXPECT_STREQ(error.what(), "task 7");
        }
        EXPECT_EQ(running.load(), 0) << threads;
        // Tasks are taken in order: those before the failing one have all run; on one thread, none after it.
        if (threads == 1) {
            // Tasks 0 to 6 have ended, which makes seven; task 7 throws before it is counted.
            EXPECT_EQ(ended.load(), 7);
        } else {
            EXPECT_GE(ended.load(), 7);
        }

        std::atomic<int> later{0};
        pass.run(10, [&](std::size_t) { later.fetch_add(1); });
        EXPECT_EQ(later.load(), 10) << threads;
    }
}

TEST(ParallelPass, ThreadsByRows) {
    EXPECT_EQ(ParallelPass::threadsFor(0), 1);
    // One row below the threshold still runs on a single thread; the threshold itself already gets
    // the default number.
    EXPECT_EQ(ParallelPass::threadsFor(ParallelPass::smallestParallelRows - 1), 1);
    EXPECT_EQ(ParallelPass::threadsFor(ParallelPass::smallestParallelRows), ParallelPass::defaultThreads());
    EXPECT_GE(ParallelPass::defaultThreads(), 1);
    EXPECT_LE(ParallelPass::defaultThreads(), 8);
}
