#include "SablemereCore/Agent/LineListener.hpp"

#include <cerrno>
#include <chrono>
#include <cstring>

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include "SablemereCore/Agent/AgentChannel.hpp"
#include "SablemereCore/Agent/LineConnection.hpp"
#include "SablemereCore/Platform/Logger.hpp"

namespace sablemere {

namespace {

constexpr int backlog = 8;
// Long enough not to spin while descriptors or memory are short, short enough that a client waiting in the
// backlog is served soon after they come back.
constexpr auto shortagePause = std::chrono::milliseconds(50);

FileDescriptor openReserve() { return FileDescriptor(::open("/dev/null", O_RDONLY | O_CLOEXEC)); }

bool isShortage(int error) { return error == EMFILE || error == ENFILE || error == ENOBUFS || error == ENOMEM; }

std::string failure(const std::filesystem::path& path, const char* step, int error) {
    return "cannot listen at " + path.string() + ": " + step + ": " + std::strerror(error);
}

}  // namespace

LineListener::LineListener(Key, int descriptor, FileDescriptor reserve, std::filesystem::path path, dev_t device,
                           ino_t inode)
    : descriptor_(descriptor), reserve_(std::move(reserve)), path_(std::move(path)), device_(device), inode_(inode) {}

LineListener::~LineListener() {
    close();
    ::close(descriptor_);
}

Expected<std::unique_ptr<LineListener>, std::string> LineListener::listen(const std::filesystem::path& path) {
    const auto address = AgentChannel::socketAddress(path);
    if (!address)
        return Unexpected{"cannot listen at " + path.string() + ": the path is longer than 103 bytes"};

    struct stat existing {};
    if (::lstat(path.c_str(), &existing) == 0) {
        if (S_ISSOCK(existing.st_mode) && LineConnection::connect(path)) {
            return Unexpected{"cannot listen at " + path.string() + ": another Ferrowind is listening there"};
        }
        // A socket nobody answers on was left by a process that ended without closing it.
        if (::unlink(path.c_str()) != 0 && errno != ENOENT) return Unexpected{failure(path, "remove", errno)};
    }

    const int descriptor = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (descriptor < 0) return Unexpected{failure(path, "socket", errno)};
    const auto fail = [&](const char* step) {
        const int error = errno;
        ::close(descriptor);
        return Unexpected{failure(path, step, error)};
    };
    if (::bind(descriptor, reinterpret_cast<const sockaddr*>(&address->address), address->length) != 0) {
        return fail("bind");
    }
    struct stat bound {};
    if (::lstat(path.c_str(), &bound) != 0) return fail("stat");
    // fchmod on a socket descriptor leaves the file alone; the private folder covers the moment in between.
    if (::chmod(path.c_str(), 0600) != 0) return fail("chmod");
    if (::listen(descriptor, backlog) != 0) return fail("listen");
    FileDescriptor reserve = openReserve();
    if (!reserve.valid()) return fail("open /dev/null");
    return std::make_unique<LineListener>(Key(), descriptor, std::move(reserve), path, bound.st_dev, bound.st_ino);
}

std::unique_ptr<LineConnection> LineListener::accept() {
    while (!closed_.load()) {
        const int connection = ::accept4(descriptor_, nullptr, nullptr, SOCK_CLOEXEC);
        if (connection >= 0) {
            if (closed_.load()) {
                ::close(connection);
                return nullptr;
            }
            if (shortage_ != 0) {
                shortage_ = 0;
                log(LogCategory::agents, LogLevel::notice, "accepting connections again");
            }
            return std::make_unique<LineConnection>(connection);
        }
        const int error = errno;
        if (closed_.load()) return nullptr;
        // A client that gave up before being accepted must not end the listening.
        if (error == EINTR || error == ECONNABORTED) continue;
        if (!isShortage(error)) {
            log(LogCategory::agents, LogLevel::error,
                std::string("stopped accepting connections: ") + std::strerror(error));
            return nullptr;
        }
        if (shortage_ != error) {
            shortage_ = error;
            log(LogCategory::agents, LogLevel::error,
                std::string("cannot accept a connection, waiting: ") + std::strerror(error));
        }
        if ((error == EMFILE || error == ENFILE) && dropWaitingClient()) continue;
        pause();
    }
    return nullptr;
}

bool LineListener::dropWaitingClient() {
    // Only with a client in the backlog: the accept below must not block while the reserve is given up.
    pollfd waiting{descriptor_, POLLIN, 0};
    if (::poll(&waiting, 1, 0) != 1 || (waiting.revents & POLLIN) == 0 || !reserve_.valid()) return false;
    reserve_.reset();
    const int connection = ::accept4(descriptor_, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
    if (connection >= 0) {
        if (!turnAwayLine_.empty()) {
            // Non-blocking, and a fresh connection's buffer is empty: the line goes out whole or not at all.
            const std::string line = turnAwayLine_ + "\n";
            (void)::send(connection, line.data(), line.size(), MSG_NOSIGNAL);
        }
        ::close(connection);
    }
    // Another thread may take the free slot first; then the next shortage waits instead.
    reserve_ = openReserve();
    return connection >= 0;
}

void LineListener::pause() {
    std::unique_lock lock(pauseLock_);
    pauseEnded_.wait_for(lock, shortagePause, [this] { return closed_.load(); });
}

void LineListener::close() {
    std::call_once(closing_, [this] {
        {
            const std::lock_guard lock(pauseLock_);
            closed_.store(true);
        }
        pauseEnded_.notify_all();
        ::shutdown(descriptor_, SHUT_RDWR);
        // Only our own file: another instance may have bound a new socket at the same path meanwhile.
        struct stat current {};
        if (::lstat(path_.c_str(), &current) == 0 && current.st_dev == device_ && current.st_ino == inode_) {
            ::unlink(path_.c_str());
        }
    });
}

}  // namespace sablemere
