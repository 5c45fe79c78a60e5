/*
 * Checks that closures posted to a ManualMainExecutor wait in its queue until runPending drains
 * them on the thread that calls it, and that the installed executor decides what mainExecutor and
 * assertMainThread take for the main thread.
 */
#include "SablemereCore/Platform/MainExecutor.hpp"

#include <gtest/gtest.h>

#include "SablemereCore/Platform/Logger.hpp"

using namespace sablemere;

TEST(MainExecutor, ManualExecutorRunsPostsFromAnyThreadOnItsOwnThread) {
    auto executor = std::make_shared<ManualMainExecutor>();
    std::vector<int> ran;
    std::jthread([&] {
        EXPECT_FALSE(executor->isMainThread());
        executor->post([&] {
            EXPECT_TRUE(executor->isMainThread());
            ran.push_back(1);
            executor->post([&] { ran.push_back(2); });  // queued from inside a closure: runs in the same drain
        });
    }).join();
    // The join above means post has already returned, so an empty list shows it only queued the
    // closure.
    EXPECT_TRUE(ran.empty());
    EXPECT_EQ(executor->runPending(), 2u);
    EXPECT_EQ(ran, (std::vector<int>{1, 2}));
    EXPECT_EQ(executor->runPending(), 0u);
}

TEST(MainExecutor, InstalledExecutorDecidesTheMainThread) {
    auto executor = std::make_shared<ManualMainExecutor>();
    setMainExecutor(executor);
    EXPECT_EQ(&mainExecutor(), executor.get());
    assertMainThread(__func__);  // on the main thread: nothing happens
    bool offMain = true;
    std::jthread([&] { offMain = !mainExecutor().isMainThread(); }).join();
    EXPECT_TRUE(offMain);
    // The executor is process-wide state, so it is replaced before the test ends.
    setMainExecutor(nullptr);
    EXPECT_NE(&mainExecutor(), executor.get());
}

#ifndef NDEBUG
TEST(MainExecutorDeathTest, OffTheMainThreadADebugBuildStopsNamingTheFunction) {
    // This style starts the test binary afresh for the child instead of carrying on from a bare
    // fork.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_DEATH(std::jthread([] { assertMainThread("ScanModel::start"); }).join(),
                 "ScanModel::start must run on the main thread");
}
#endif
