#include "SablemereCore/Agent/LineConnection.hpp"

#include <cerrno>

#include <sys/socket.h>
#include <unistd.h>

#include "SablemereCore/Agent/AgentChannel.hpp"
#include "SablemereCore/Platform/Text.hpp"

namespace sablemere {

namespace {
constexpr std::size_t readChunk = 65536;
}

LineConnection::LineConnection(int descriptor) : descriptor_(descriptor) {}

LineConnection::~LineConnection() {
    if (descriptor_ >= 0) ::close(descriptor_);
}

std::unique_ptr<LineConnection> LineConnection::connect(const std::filesystem::path& path) {
    const auto address = AgentChannel::socketAddress(path);
    if (!address) return nullptr;
    const int descriptor = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (descriptor < 0) return nullptr;
    auto connection = std::make_unique<LineConnection>(descriptor);
    if (::connect(descriptor, reinterpret_cast<const sockaddr*>(&address->address), address->length) != 0) {
        return nullptr;
    }
    return connection;
}

std::optional<std::string> LineConnection::readLine() {
    const std::lock_guard guard(readLock_);
    while (true) {
        const auto end = pending_.find('\n', searched_);
        if (end != std::string::npos) {
            std::string line = decodeUTF8(std::string_view(pending_).substr(0, end));
            pending_.erase(0, end + 1);
            searched_ = 0;
            return line;
        }
        searched_ = pending_.size();
        const auto before = pending_.size();
        pending_.resize(before + readChunk);
        ssize_t count = 0;
        do {
            count = ::read(descriptor_, pending_.data() + before, readChunk);
        } while (count < 0 && errno == EINTR);
        pending_.resize(before + static_cast<std::size_t>(count > 0 ? count : 0));
        if (count <= 0) return std::nullopt;
    }
}

bool LineConnection::writeLine(std::string_view text) {
    std::string bytes;
    bytes.reserve(text.size() + 1);
    bytes.append(text).push_back('\n');
    std::size_t written = 0;
    while (written < bytes.size()) {
        // MSG_NOSIGNAL: a peer that hung up must end this write, not the process.
        const ssize_t count =
            ::send(descriptor_, bytes.data() + written, bytes.size() - written, MSG_NOSIGNAL);
        if (count < 0 && errno == EINTR) continue;
        if (count <= 0) return false;
        written += static_cast<std::size_t>(count);
    }
    return true;
}

void LineConnection::shutdown() { ::shutdown(descriptor_, SHUT_RDWR); }

std::optional<PeerCredentials> LineConnection::peerCredentials() const {
    ucred credentials{};
    socklen_t length = sizeof credentials;
    if (::getsockopt(descriptor_, SOL_SOCKET, SO_PEERCRED, &credentials, &length) != 0 ||
        length != sizeof credentials) {
        return std::nullopt;
    }
    return PeerCredentials{credentials.pid, credentials.uid, credentials.gid};
}

}  // namespace sablemere
