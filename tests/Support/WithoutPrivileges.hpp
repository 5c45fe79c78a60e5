#pragma once
// A piece of a test that needs file permissions to bind as they bind an ordinary user. Root's rights pass
// every permission, and CI runs as root: there the piece runs on the calling thread with that thread's
// credentials given up for its length. Free of GoogleTest: the caller says what the piece's text, or a refusal,
// means.
#include <grp.h>
#include <sys/syscall.h>
#include <sys/types.h>
#include <unistd.h>
#include <cerrno>
#include <cstring>
#include <exception>
#include <functional>
#include <string>
#include <vector>

namespace sablemere::testing {

/// The user and group "nobody", which owns nothing a test makes.
inline constexpr uid_t unprivilegedUser = 65534;
inline constexpr gid_t unprivilegedGroup = 65534;

struct UnprivilegedRun {
    enum class Outcome {
        ran,         // `text` is what the piece gave back
        impossible,  // root here may not give up its rights; `text` says why
        failed,      // the piece threw; `text` says how
    };
    Outcome outcome;
    std::string text;
};

/// Runs `piece` where permissions bind: at once for an ordinary user; for root, on the calling thread become
/// nobody (no supplementary groups) for the piece's length, and root again after. The kernel keeps credentials
/// per thread and the raw calls change only the calling thread's (the C library's change every thread's):
/// other threads stay as they are, so the piece's checks must be its own thread's. A forked child would keep
/// them apart, but a fork while another thread holds a lock of the allocator (the sanitiser's takes none around
/// a fork) leaves the child waiting on it for ever.
inline UnprivilegedRun withoutPrivileges(const std::function<std::string()>& piece) {
    if (::geteuid() != 0) return {UnprivilegedRun::Outcome::ran, piece()};
    const int groupCount = ::getgroups(0, nullptr);
    std::vector<gid_t> groups(static_cast<std::size_t>(groupCount > 0 ? groupCount : 0));
    if (groupCount > 0 && ::getgroups(groupCount, groups.data()) != groupCount) {
        return {UnprivilegedRun::Outcome::failed, std::string("getgroups: ") + std::strerror(errno)};
    }
    // The saved ids stay root's, which lets the thread become root again; the effective ones decide access.
    struct Restore {
        const std::vector<gid_t>& groups;
        ~Restore() {
            ::syscall(SYS_setresuid, 0, 0, 0);
            ::syscall(SYS_setresgid, 0, 0, 0);
            ::syscall(SYS_setgroups, groups.size(), groups.data());
        }
    } restore{groups};
    if (::syscall(SYS_setgroups, 0, nullptr) != 0 ||
        ::syscall(SYS_setresgid, unprivilegedGroup, unprivilegedGroup, 0) != 0 ||
        ::syscall(SYS_setresuid, unprivilegedUser, unprivilegedUser, 0) != 0) {
        return {UnprivilegedRun::Outcome::impossible,
                std::string("root here may not become another user: ") + std::strerror(errno)};
    }
    try {
        return {UnprivilegedRun::Outcome::ran, piece()};
    } catch (const std::exception& error) {
        return {UnprivilegedRun::Outcome::failed, std::string("the piece threw: ") + error.what()};
    } catch (...) {
        return {UnprivilegedRun::Outcome::failed, "the piece threw"};
    }
}

}  // namespace sablemere::testing
