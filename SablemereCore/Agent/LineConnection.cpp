/*
 * Carries lines of text over a Unix stream socket whose descriptor the object owns and closes.
 * readLine() gathers bytes in pending_, hands out one line and keeps what follows it for the next
 * call; waitReadable() bounds the wait before a read when a time limit applies. writeLine() keeps
 * sending until the line is out, while offerLine() makes one attempt that does not block.
 */
#include "SablemereCore/Agent/LineConnection.hpp"

#include <algorithm>
#include <cerrno>

#include <poll.h>
#include <sys/ioctl.h>

#include <sys/socket.h>
#include <sys/time.h>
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
    // The object takes the descriptor before the connect, so the early return on failure closes it
    // too.
    auto connection = std::make_unique<LineConnection>(descriptor);
    if (::connect(descriptor, reinterpret_cast<const sockaddr*>(&address->address), address->length) != 0) {
        return nullptr;
    }
    return connection;
}

std::optional<std::string> LineConnection::readLine() { return readLine(LineWait{}); }

std::optional<std::string> LineConnection::readLine(const LineWait& wait) {
    using Clock = std::chrono::steady_clock;
    // Held through the waits as well, so that two readers cannot interleave their changes to
    // pending_ and searched_.
    const std::lock_guard guard(readLock_);
    // Bytes left over from the last read belong to a line that has begun now.
    std::optional<Clock::time_point> lineBegan;
    if (!pending_.empty()) lineBegan = Clock::now();
    while (true) {
        // searched_ counts the bytes already known to hold no line feed, so a long line arriving
        // in pieces is not scanned again from its start.
        const auto end = pending_.find('\n', searched_);
        if (end != std::string::npos) {
            std::string line = decodeUTF8(std::string_view(pending_).substr(0, end));
            pending_.erase(0, end + 1);
            searched_ = 0;
            return line;
        }
        searched_ = pending_.size();
        std::optional<Clock::time_point> deadline = wait.deadline;
        // The rest limit runs from the moment the line began, and the earlier limit wins: with 10
        // s left to the deadline and a rest of 2 s, a line that has just begun gets 2 s. Before
        // the first byte, only the deadline counts.
        if (lineBegan && wait.rest) {
            const auto restEnds = *lineBegan + *wait.rest;
            deadline = deadline ? std::min(*deadline, restEnds) : restEnds;
        }
        // A timeout leaves the partial line in pending_ and ended_ untouched, so a later call can
        // continue the same line.
        if (deadline && !waitReadable(*deadline)) return std::nullopt;
        const auto before = pending_.size();
        pending_.resize(before + readChunk);
        ssize_t count = 0;
        do {
            count = ::read(descriptor_, pending_.data() + before, readChunk);
        } while (count < 0 && errno == EINTR);
        pending_.resize(before + static_cast<std::size_t>(count > 0 ? count : 0));
        if (count <= 0) {
            // Reached at the end of the stream and on a read error; bytes without a closing line
            // feed are not returned as a line.
            ended_ = true;
            return std::nullopt;
        }
        if (!lineBegan) lineBegan = Clock::now();
    }
}

bool LineConnection::waitReadable(std::chrono::steady_clock::time_point deadline) const {
    while (true) {
        // Rounding up keeps a remainder of 0.3 ms as a 1 ms wait instead of taking it as expired.
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) return false;
        pollfd readable{descriptor_, POLLIN, 0};
        // The cap of one minute keeps the count within an int. A longer wait, or one cut short by
        // a signal, goes round the loop with the time left computed afresh.
        const int ready = ::poll(&readable, 1, static_cast<int>(std::min<std::int64_t>(left.count(), 60'000)));
        // The end of the stream and errors are readable too: the read that follows reports them.
        if (ready > 0) return true;
        if (ready < 0 && errno != EINTR) return true;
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
        // The socket may take only part of the bytes, so the next round sends from where this one
        // stopped.
        written += static_cast<std::size_t>(count);
    }
    return true;
}

bool LineConnection::offerLine(std::string_view text) {
    std::string bytes;
    bytes.reserve(text.size() + 1);
    bytes.append(text).push_back('\n');
    ssize_t count = 0;
    do {
        count = ::send(descriptor_, bytes.data(), bytes.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
    } while (count < 0 && errno == EINTR);
    // A partial send is false as well, so after a failure the stream may stand in the middle of a
    // line.
    return count == static_cast<ssize_t>(bytes.size());
}

bool LineConnection::hasUnreadInput() const {
    int count = 0;
    // Counts what waits in the kernel, not the bytes already moved to pending_.
    return ::ioctl(descriptor_, FIONREAD, &count) == 0 && count > 0;
}

void LineConnection::limitWrites(std::chrono::milliseconds limit) {
    timeval value{};
    value.tv_sec = static_cast<time_t>(limit.count() / 1000);
    // A limit of 1500 ms becomes 1 s and 500000 µs; zero in both fields means no time limit to the
    // kernel.
    value.tv_usec = static_cast<suseconds_t>((limit.count() % 1000) * 1000);
    ::setsockopt(descriptor_, SOL_SOCKET, SO_SNDTIMEO, &value, sizeof value);
}

// Wakes a thread blocked in a read here, while the descriptor number stays taken until the
// destructor, so it cannot be reused under that thread.
void LineConnection::shutdown() { ::shutdown(descriptor_, SHUT_RDWR); }

void LineConnection::shutdownReading() { ::shutdown(descriptor_, SHUT_RD); }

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
