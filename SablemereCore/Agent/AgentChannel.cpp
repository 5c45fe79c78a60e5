/*
 * Finds a folder private to the current user for a Unix domain socket, and packs a socket path
 * into the address structure that the socket calls take. The default candidates go to socketPath,
 * which tries them in order and stops at the first that preparePrivateFolder accepts. That step
 * creates the folder or tightens its mode, so merely asking for the path can change the disk. A
 * candidate that fails adds its error text to the final message and the search moves on.
 */
#include "SablemereCore/Agent/AgentChannel.hpp"

#include <cerrno>
#include <cstddef>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "SablemereCore/Platform/FileDescriptor.hpp"
#include "SablemereCore/Platform/XdgPaths.hpp"

namespace sablemere {

namespace AgentChannel {

namespace {

std::string errnoText(int error) { return std::strerror(error); }

}  // namespace

std::optional<SocketAddress> socketAddress(const std::filesystem::path& path) {
    const std::string& bytes = path.native();
    // The length test also keeps the copy below inside sun_path.
    if (bytes.empty() || bytes.size() > maximumPathBytes || bytes.find('\0') != std::string::npos) {
        return std::nullopt;
    }
    SocketAddress result;
    result.address.sun_family = AF_UNIX;
    std::memcpy(result.address.sun_path, bytes.data(), bytes.size());
    // The 1 counts the terminating zero, which memcpy does not copy: it is there because the
    // address starts out zeroed. A 20-byte path gives the offset of sun_path plus 21.
    result.length = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + bytes.size() + 1);
    return result;
}

std::vector<FolderCandidate> defaultFolderCandidates() {
    std::vector<FolderCandidate> candidates;
    if (auto runtime = runtimeDirectory()) candidates.push_back({*runtime, false});
    candidates.push_back(
        {std::filesystem::path("/run/user") / std::to_string(::geteuid()) / "Ferrowind", false});
    // The one candidate whose parent may be created, so it can still succeed where no runtime
    // folder exists.
    candidates.push_back({cacheDirectory(), true});
    return candidates;
}

Expected<void, std::string> preparePrivateFolder(const FolderCandidate& candidate) {
    const auto& folder = candidate.folder;
    if (!folder.is_absolute() || !folder.has_parent_path()) {
        return Unexpected{folder.string() + ": not an absolute path"};
    }
    const auto parent = folder.parent_path();
    if (candidate.createParent) {
        if (auto made = createDirectories(parent, 0700); !made) return Unexpected{made.error().message};
    }
    // The parent may be a link (a cache folder moved to another disk), but it must be this user's and closed
    // to others, or someone else could swap our folder for theirs.
    struct stat parentInfo {};
    if (::stat(parent.c_str(), &parentInfo) != 0)
        return Unexpected{parent.string() + ": " + errnoText(errno)};
    if (!S_ISDIR(parentInfo.st_mode)) return Unexpected{parent.string() + ": not a folder"};
    if (parentInfo.st_uid != ::geteuid()) return Unexpected{parent.string() + ": owned by another user"};
    // Write permission on the parent is enough to rename or replace entries in it. Mode 0755
    // passes, 0775 does not.
    if ((parentInfo.st_mode & (S_IWGRP | S_IWOTH)) != 0) {
        return Unexpected{parent.string() + ": others may write into it"};
    }

    // An existing entry is no failure here, since an earlier call may have made the folder. It may
    // also be a file or a link, which the open below turns away.
    if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) {
        return Unexpected{folder.string() + ": " + errnoText(errno)};
    }
    // Opened without following a link, so the checks below concern the folder itself.
    const FileDescriptor descriptor(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (descriptor.get() < 0) {
        // Kept at once, because building the message may change errno.
        const int error = errno;
        if (error == ELOOP || error == ENOTDIR) return Unexpected{folder.string() + ": not a real folder"};
        return Unexpected{folder.string() + ": " + errnoText(error)};
    }
    struct stat info {};
    if (::fstat(descriptor.get(), &info) != 0) return Unexpected{folder.string() + ": " + errnoText(errno)};
    if (info.st_uid != ::geteuid()) return Unexpected{folder.string() + ": owned by another user"};
    // The mask takes in the setuid, setgid and sticky bits, so 02700 is reset as well as 0755.
    // Working on the descriptor changes the very folder that was checked, even if its name has
    // since been given to another.
    if ((info.st_mode & 07777) != 0700 && ::fchmod(descriptor.get(), 0700) != 0) {
        return Unexpected{folder.string() + ": " + errnoText(errno)};
    }
    return {};
}

Expected<std::filesystem::path, std::string> socketPath(const std::vector<FolderCandidate>& candidates) {
    std::string problems;
    for (const auto& candidate : candidates) {
        const auto path = candidate.folder / socketFileName;
        std::string problem;
        // Tested before the folder is prepared, so that no folder is made for a path that
        // socketAddress would refuse.
        if (path.native().size() > maximumPathBytes) {
            problem = path.string() + ": longer than 103 bytes";
        } else if (auto prepared = preparePrivateFolder(candidate); !prepared) {
            problem = prepared.error();
        } else {
            return path;
        }
        if (!problems.empty()) problems += "; ";
        problems += problem;
    }
    return Unexpected{"no private folder for the agent socket: " +
                      (problems.empty() ? "no candidates" : problems)};
}

}  // namespace AgentChannel

Expected<std::filesystem::path, std::string> agentSocketPath() {
    return AgentChannel::socketPath(AgentChannel::defaultFolderCandidates());
}

}  // namespace sablemere
