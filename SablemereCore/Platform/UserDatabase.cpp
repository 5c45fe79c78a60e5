/*
 * Reads home directories from the system's user database, by one lookup into a local buffer that
 * grows on demand and by one locked walk over the accounts. Both pass over a null or empty
 * directory and return copies of the strings.
 */
#include "SablemereCore/Platform/UserDatabase.hpp"

#include <pwd.h>
#include <unistd.h>

#include <cerrno>
#include <mutex>

namespace sablemere {

std::optional<std::string> SystemUserDatabase::currentUserHome() const {
    std::vector<char> buffer(16384);
    struct passwd entry{};
    struct passwd* found = nullptr;
    for (;;) {
        const int error = ::getpwuid_r(::getuid(), &entry, buffer.data(), buffer.size(), &found);
        // The buffer doubles from 16384 bytes up to 1048576, six doublings; ERANGE at that size
        // gives no result.
        if (error == ERANGE && buffer.size() < (1u << 20)) {
            buffer.resize(buffer.size() * 2);
            continue;
        }
        if (error != 0 || found == nullptr) return std::nullopt;
        break;
    }
    if (found->pw_dir == nullptr || found->pw_dir[0] == '\0') return std::nullopt;
    // `pw_dir` points into `buffer`, so it must be copied before returning.
    return std::string(found->pw_dir);
}

std::vector<std::string> SystemUserDatabase::allHomeDirectories() const {
    // getpwent walks one process-wide cursor; two walks at once would skip each other's entries.
    static std::mutex walking;
    const std::lock_guard lock(walking);
    std::vector<std::string> homes;
    ::setpwent();
    while (const struct passwd* entry = ::getpwent()) {
        if (entry->pw_dir != nullptr && entry->pw_dir[0] != '\0') homes.emplace_back(entry->pw_dir);
    }
    ::endpwent();
    return homes;
}

}  // namespace sablemere
