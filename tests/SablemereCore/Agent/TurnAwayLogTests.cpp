#include "SablemereCore/Agent/TurnAwayLog.hpp"

#include <gtest/gtest.h>

using namespace sablemere;

namespace {
using Clock = TurnAwayLog::Clock;
using std::chrono::milliseconds;
using std::chrono::seconds;
}  // namespace

TEST(TurnAwayLog, AFloodGivesALineAMinuteThatCountsEveryTurnAway) {
    TurnAwayLog log;
    const Clock::time_point start{};
    // Three and a half minutes of a turn-away every millisecond.
    constexpr int floodMilliseconds = 210'000;
    std::vector<TurnAwayLog::Line> lines;
    for (int at = 0; at < floodMilliseconds; ++at) {
        if (auto line = log.turnedAway(start + milliseconds(at))) lines.push_back(*line);
    }
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_EQ(lines[0].count, 1u);
    EXPECT_FALSE(lines[0].since.has_value()) << "the first line reports the first turn-away alone";
    std::size_t reported = 0;
    for (std::size_t i = 1; i < lines.size(); ++i) {
        EXPECT_EQ(lines[i].count, 60'000u) << i;
        EXPECT_EQ(lines[i].since, std::optional<Clock::duration>(seconds(60))) << i;
    }
    for (const auto& line : lines) reported += line.count;
    // What came after the last line is told at the end, and only once.
    const auto rest = log.rest(start + milliseconds(floodMilliseconds));
    ASSERT_TRUE(rest);
    EXPECT_EQ(reported + rest->count, static_cast<std::size_t>(floodMilliseconds));
    EXPECT_FALSE(log.rest(start + milliseconds(floodMilliseconds)));
}

TEST(TurnAwayLog, ARareTurnAwayIsToldAtOnce) {
    TurnAwayLog log;
    const Clock::time_point start{};
    EXPECT_TRUE(log.turnedAway(start));
    EXPECT_FALSE(log.turnedAway(start + seconds(10)));
    // The next one after the minute reports the one held back with it.
    const auto later = log.turnedAway(start + seconds(3600));
    ASSERT_TRUE(later);
    EXPECT_EQ(later->count, 2u);
    EXPECT_EQ(later->since, std::optional<Clock::duration>(seconds(3600)));
    EXPECT_FALSE(log.rest(start + seconds(3601))) << "nothing is left to tell";
}
