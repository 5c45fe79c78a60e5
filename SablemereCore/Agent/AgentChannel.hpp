#pragma once
#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <sys/socket.h>
#include <sys/un.h>

#include "SablemereCore/Platform/Expected.hpp"

namespace sablemere {

/// Where the command line and the application meet: the first candidate folder that is a private folder of
/// this user and gives a path of at most 103 bytes, with "Ferrowind.sock" inside. Never a shared temporary
/// folder. The folder is created (mode 0700) when missing.
Expected<std::filesystem::path, std::string> agentSocketPath();

namespace AgentChannel {

inline constexpr std::string_view socketFileName = "Ferrowind.sock";
/// One byte of the 104 that a socket path may take stays for the terminating zero.
inline constexpr std::size_t maximumPathBytes = 103;

struct SocketAddress {
    sockaddr_un address{};
    socklen_t length = 0;
};

/// None for an empty path, a path holding a zero byte, or one longer than 103 bytes.
std::optional<SocketAddress> socketAddress(const std::filesystem::path& path);

/// A folder that may hold the socket. `parent` must already be a folder of this user that nobody else may
/// write into; `createParent` allows making it (and its missing parents) first.
struct FolderCandidate {
    std::filesystem::path folder;
    bool createParent = false;
};

/// $XDG_RUNTIME_DIR/Ferrowind, /run/user/<uid>/Ferrowind, then the cache folder.
std::vector<FolderCandidate> defaultFolderCandidates();

/// The socket path in the first candidate that passes; the errors of every candidate when none does.
Expected<std::filesystem::path, std::string> socketPath(const std::vector<FolderCandidate>& candidates);

/// Makes sure `folder` is a real folder (not a link) owned by this user with mode 0700 inside a parent of
/// this user that others cannot write into; creates it when missing and tightens its mode when looser.
Expected<void, std::string> preparePrivateFolder(const FolderCandidate& candidate);

}  // namespace AgentChannel

}  // namespace sablemere
