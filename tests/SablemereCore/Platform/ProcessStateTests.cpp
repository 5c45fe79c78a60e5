/*
 * Checks the process state twice: first parsed from sample stat lines, then read for a real child
 * that is forked, stopped, continued, killed and reaped. Each signal is followed by a wait for its
 * effect, since the state may change only some time after kill returns.
 */
#include "SablemereCore/Platform/ProcessState.hpp"

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

namespace sablemere {
namespace {

TEST(ProcessState, ReadsTheStateLetterAfterTheLastParenthesis) {
    struct Case {
        const char* line;
        ProcessState state;
    };
    for (const auto& [line, state] : {
             Case{"12 (ferrowind) S 1 12 12 0", ProcessState::running},
             Case{"12 (ferrowind) R 1 12 12 0", ProcessState::running},
             Case{"12 (ferrowind) D 1 12 12 0", ProcessState::running},
             Case{"12 (ferrowind) T 1 12 12 0", ProcessState::stopped},
             Case{"12 (ferrowind) t 1 12 12 0", ProcessState::stopped},
             Case{"12 (ferrowind) Z 1 12 12 0", ProcessState::gone},
             // A name may hold ") T (" itself: only the last ")" ends it.
             Case{"12 (a) T (b) S 1 12 12 0", ProcessState::running},
             Case{"12 (a) S (b) T 1 12 12 0", ProcessState::stopped},
             Case{"", ProcessState::gone},
             Case{"12 (cut", ProcessState::gone},
         }) {
        // Ending the name at the first parenthesis would read T from "12 (a) T (b) S" and report a
        // running process as stopped.
        EXPECT_EQ(processStateOfStatLine(line), state) << line;
    }
}

TEST(ProcessState, FollowsAProcessThroughStopContinueAndEnd) {
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        while (true) ::pause();
    }
    // The new child may be about to run or already asleep in pause; R and S both count as running.
    EXPECT_EQ(processState(child), ProcessState::running);
    ASSERT_EQ(::kill(child, SIGSTOP), 0);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, WUNTRACED), child);
    EXPECT_EQ(processState(child), ProcessState::stopped);
    ASSERT_EQ(::kill(child, SIGCONT), 0);
    ASSERT_EQ(::waitpid(child, &status, WCONTINUED), child);
    EXPECT_EQ(processState(child), ProcessState::running);
    ASSERT_EQ(::kill(child, SIGKILL), 0);
    // Ended but not reaped, then reaped: neither moves again.
    siginfo_t info{};
    // WNOWAIT leaves the ended child unreaped, so the next check meets a zombie; the waitpid after
    // it reaps the child.
    ASSERT_EQ(::waitid(P_PID, static_cast<id_t>(child), &info, WEXITED | WNOWAIT), 0);
    EXPECT_EQ(processState(child), ProcessState::gone);
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_EQ(processState(child), ProcessState::gone);
    EXPECT_EQ(processState(0), ProcessState::gone);
}

}  // namespace
}  // namespace sablemere
