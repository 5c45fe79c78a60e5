/*
 * Feeds a WorkerTuner one interval at a time, as the folders waiting, a rate and the processor
 * load, and checks the worker count that comes back. The tuner carries its count, the rate to beat
 * and its trial or frozen state from call to call, so the order of the calls matters. Each test
 * therefore starts with a new tuner.
 */
#include <gtest/gtest.h>

#include "SablemereCore/Scan/WorkerTuner.hpp"

namespace sablemere {
namespace {

TEST(WorkerTuner, DoublesOnALightLoadWithEnoughQueuedFoldersAndKeepsAPayingTrial) {
    WorkerTuner tuner;
    EXPECT_EQ(tuner.next(100, 1000, 0.2), 8);
    EXPECT_TRUE(tuner.isJudgingTrial());
    // Exactly 1.15 times the baseline keeps the doubling; the judging interval changes nothing else.
    EXPECT_EQ(tuner.next(100, 1150, 0.2), 8);
    EXPECT_FALSE(tuner.isJudgingTrial());
    EXPECT_EQ(tuner.next(100, 1150, 0.2), 16);
    EXPECT_EQ(tuner.next(100, 2000, 0.2), 16);
    // 16 is the most.
    EXPECT_EQ(tuner.next(100, 2000, 0.1), 16);
}

TEST(WorkerTuner, AFailedTrialRevertsAndEndsAllGrowth) {
    WorkerTuner tuner;
    EXPECT_EQ(tuner.next(100, 1000, 0.2), 8);
    // The trial needs 1.15 times 1000, which is 1150, so 1149 misses by one and the count falls
    // from 8 back to 4.
    EXPECT_EQ(tuner.next(100, 1149, 0.2), 4);
    EXPECT_TRUE(tuner.isFrozen());
    for (int i = 0; i < 5; ++i) EXPECT_EQ(tuner.next(1000, 10, 0.01), 4);
}

TEST(WorkerTuner, NeverGrowsAtTheThresholdsOrWithFewQueuedFolders) {
    struct Case {
        long pending;
        double load;
    };
    for (const auto [pending, load] : {Case{3, 0.1}, Case{100, 0.5}, Case{100, 0.7}, Case{0, 0.0}}) {
        WorkerTuner tuner;
        EXPECT_EQ(tuner.next(pending, 1000, load), 4) << pending << " " << load;
        EXPECT_FALSE(tuner.isFrozen());
    }
    WorkerTuner tuner;
    // Four queued folders at a load just under 0.5 are enough to double.
    EXPECT_EQ(tuner.next(4, 1000, 0.49), 8);
}

TEST(WorkerTuner, HalvesUnderASaturatedProcessorDownToFour) {
    WorkerTuner tuner;
    EXPECT_EQ(tuner.next(100, 1000, 0.2), 8);
    EXPECT_EQ(tuner.next(100, 2000, 0.2), 8);
    EXPECT_EQ(tuner.next(100, 2000, 0.2), 16);
    EXPECT_EQ(tuner.next(100, 4000, 0.2), 16);
    // At exactly 0.9 nothing shrinks.
    EXPECT_EQ(tuner.next(100, 4000, 0.9), 16);
    // The step from 16 to 8 also freezes the tuner, which is why the load of 0.1 at the end brings
    // no growth.
    EXPECT_EQ(tuner.next(100, 4000, 0.95), 8);
    EXPECT_TRUE(tuner.isFrozen());
    EXPECT_EQ(tuner.next(100, 4000, 0.95), 4);
    EXPECT_EQ(tuner.next(100, 4000, 0.95), 4);
    EXPECT_EQ(tuner.next(100, 4000, 0.1), 4);
}

TEST(WorkerTuner, FourIsNeverHalved) {
    WorkerTuner tuner;
    EXPECT_EQ(tuner.next(100, 1000, 1.5), 4);
    EXPECT_FALSE(tuner.isFrozen());
}

}  // namespace
}  // namespace sablemere
