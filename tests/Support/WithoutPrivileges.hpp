#pragma once
// A piece of a test that needs file permissions to bind as they bind an ordinary user. Root's rights pass
// every permission, and CI runs as root: there the piece runs in a forked child that gives them up first.
// Free of GoogleTest: the caller says what the piece's text, or a refusal, means.

#include <fcntl.h>
#include <grp.h>
#include <sched.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <exception>
#include <functional>
#include <string>

namespace sablemere::testing {

/// The user and group "nobody", which owns nothing a test makes.
inline constexpr uid_t unprivilegedUser = 65534;
inline constexpr gid_t unprivilegedGroup = 65534;

struct UnprivilegedRun {
    enum class Outcome {
        ran,         // `text` is what the piece gave back
        impossible,  // root here may not give up its rights; `text` says why
        failed,      // the child died or the piece threw; `text` says how
    };
    Outcome outcome;
    std::string text;
};

/// Runs `piece` where permissions bind: at once for an ordinary user; for root, in a forked child that
/// becomes nobody (no supplementary groups), or, where root may not change user, enters a user namespace
/// of its own, in which root's rights reach no file of the machine. The child runs only the piece on this
/// thread and ends with _exit, so nothing of the parent's state or exit handlers runs twice.
inline UnprivilegedRun withoutPrivileges(const std::function<std::string()>& piece) {
    if (::geteuid() != 0) return {UnprivilegedRun::Outcome::ran, piece()};
    int ends[2];
    if (::pipe2(ends, O_CLOEXEC) != 0) return {UnprivilegedRun::Outcome::failed, std::string("pipe: ") + std::strerror(errno)};
    const pid_t child = ::fork();
    if (child < 0) {
        const int error = errno;
        ::close(ends[0]);
        ::close(ends[1]);
        return {UnprivilegedRun::Outcome::failed, std::string("fork: ") + std::strerror(error)};
    }
    if (child == 0) {
        ::close(ends[0]);
        const auto finish = [&](const std::string& text, int status) {
            for (std::size_t done = 0; done < text.size();) {
                const ssize_t wrote = ::write(ends[1], text.data() + done, text.size() - done);
                if (wrote <= 0 && errno != EINTR) break;
                if (wrote > 0) done += static_cast<std::size_t>(wrote);
            }
            ::_exit(status);
        };
        if (::setgroups(0, nullptr) != 0 || ::setresgid(unprivilegedGroup, unprivilegedGroup, unprivilegedGroup) != 0 ||
            ::setresuid(unprivilegedUser, unprivilegedUser, unprivilegedUser) != 0) {
            const std::string refused = std::strerror(errno);
            if (::unshare(CLONE_NEWUSER) != 0) {
                finish("root here may neither become another user (" + refused + ") nor make a user namespace (" +
                           std::strerror(errno) + ")",
                       77);
            }
        }
        try {
            finish(piece(), 0);
        } catch (const std::exception& error) {
            finish(std::string("the piece threw: ") + error.what(), 1);
        } catch (...) {
            finish("the piece threw", 1);
        }
        ::_exit(1);
    }
    ::close(ends[1]);
    std::string text;
    char buffer[4096];
    for (;;) {
        const ssize_t got = ::read(ends[0], buffer, sizeof buffer);
        if (got > 0) text.append(buffer, static_cast<std::size_t>(got));
        else if (got == 0 || errno != EINTR) break;
    }
    ::close(ends[0]);
    int status = 0;
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    if (WIFEXITED(status) && WEXITSTATUS(status) == 0) return {UnprivilegedRun::Outcome::ran, text};
    if (WIFEXITED(status) && WEXITSTATUS(status) == 77) return {UnprivilegedRun::Outcome::impossible, text};
    const std::string ended = WIFEXITED(status) ? "status " + std::to_string(WEXITSTATUS(status))
                                                : "signal " + std::to_string(WTERMSIG(status));
    return {UnprivilegedRun::Outcome::failed, "the child ended with " + ended + (text.empty() ? "" : ": " + text)};
}

}  // namespace sablemere::testing
