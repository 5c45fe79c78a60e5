#pragma once
// Processes that write one file at the same time, as command lines and the application do: each runs a piece
// of a test in a forked child, all started before any is waited for.
// Free of GoogleTest: the caller says what a failed child means.

#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>
#include <vector>

namespace sablemere::testing {

/// Runs `piece(p)` for every p below `count`, each in a child of its own, and answers how many children did
/// not end with the piece's true (a false answer, a fork that failed, a child that crashed).
inline int failedSideBySide(int count, const std::function<bool(int)>& piece) {
    std::vector<pid_t> children;
    int failed = 0;
    for (int p = 0; p < count; ++p) {
        const pid_t child = ::fork();
        if (child < 0) {
            ++failed;
        } else if (child == 0) {
            ::_exit(piece(p) ? 0 : 1);
        } else {
            children.push_back(child);
        }
    }
    for (const pid_t child : children) {
        int status = 0;
        if (::waitpid(child, &status, 0) != child || !WIFEXITED(status) || WEXITSTATUS(status) != 0) ++failed;
    }
    return failed;
}

}  // namespace sablemere::testing
