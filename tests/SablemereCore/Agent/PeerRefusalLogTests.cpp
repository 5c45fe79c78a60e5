#include "SablemereCore/Agent/PeerRefusalLog.hpp"

#include <gtest/gtest.h>

using namespace sablemere;

namespace {

using Clock = PeerRefusalLog::Clock;
using std::chrono::seconds;

CodeIdentity::Signer program(std::string executable, std::string user = "1000") {
    return CodeIdentity::Signer{std::move(user), std::move(executable)};
}

}  // namespace

TEST(PeerRefusalLog, EachProgramIsLoggedOnceAMinute) {
    PeerRefusalLog log;
    const Clock::time_point start{};
    const auto curl = program("/usr/bin/curl");
    const auto socat = program("/usr/bin/socat");
    EXPECT_TRUE(log.admits(curl, start));
    for (int i = 0; i < 1000; ++i) EXPECT_FALSE(log.admits(curl, start + seconds(i % 60)));
    // Another program, the same program of another user, and a peer whose identity is unknown are each
    // told about on their own.
    EXPECT_TRUE(log.admits(socat, start + seconds(1)));
    EXPECT_TRUE(log.admits(program("/usr/bin/curl", "1001"), start + seconds(1)));
    EXPECT_TRUE(log.admits(std::nullopt, start + seconds(2)));
    EXPECT_FALSE(log.admits(std::nullopt, start + seconds(3)));
    // The minute is over: a line again, then quiet for another minute from that line.
    EXPECT_FALSE(log.admits(curl, start + seconds(59)));
    EXPECT_TRUE(log.admits(curl, start + seconds(60)));
    EXPECT_FALSE(log.admits(curl, start + seconds(119)));
    EXPECT_TRUE(log.admits(curl, start + seconds(120)));
    EXPECT_FALSE(log.admits(socat, start + seconds(60)));
    EXPECT_TRUE(log.admits(socat, start + seconds(61)));
}

TEST(PeerRefusalLog, ManyProgramsWithinAMinuteShareALineOnceTheMemoryIsFull) {
    PeerRefusalLog log;
    const Clock::time_point start{};
    for (std::size_t i = 0; i < PeerRefusalLog::rememberedPrograms; ++i) {
        ASSERT_TRUE(log.admits(program("/tmp/p" + std::to_string(i)), start));
    }
    EXPECT_TRUE(log.admits(program("/tmp/one-more"), start + seconds(1)));
    EXPECT_FALSE(log.admits(program("/tmp/and-another"), start + seconds(2)));
    EXPECT_FALSE(log.admits(program("/tmp/p0"), start + seconds(2)));
    // Once the minute of the remembered ones is over they make room again.
    EXPECT_TRUE(log.admits(program("/tmp/and-another"), start + seconds(60)));
    EXPECT_FALSE(log.admits(program("/tmp/and-another"), start + seconds(61)));
}
