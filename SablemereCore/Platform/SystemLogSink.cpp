#include "SablemereCore/Platform/SystemLogSink.hpp"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>

#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <syslog.h>

#include "SablemereCore/Platform/Text.hpp"

namespace sablemere {
namespace {

int priority(LogLevel level) {
    switch (level) {
    case LogLevel::debug: return LOG_DEBUG;
    case LogLevel::info: return LOG_INFO;
    case LogLevel::notice: return LOG_NOTICE;
    case LogLevel::error: return LOG_ERR;
    case LogLevel::fault: return LOG_CRIT;
    }
    return LOG_NOTICE;
}

std::string_view levelName(LogLevel level) {
    switch (level) {
    case LogLevel::debug: return "debug";
    case LogLevel::info: return "info";
    case LogLevel::notice: return "notice";
    case LogLevel::error: return "error";
    case LogLevel::fault: return "fault";
    }
    return "notice";
}

std::atomic<bool>& debugLines() {
    static std::atomic<bool> writes = [] {
        const char* asked = std::getenv("FERROWIND_DEBUG");
        return asked != nullptr && std::string_view(asked) == "1";
    }();
    return writes;
}

void appendTwoDigits(std::string& text, int value, char padding) {
    text.push_back(value < 10 ? padding : static_cast<char>('0' + value / 10));
    text.push_back(static_cast<char>('0' + value % 10));
}

/// "Dec  5 09:04:01", the local time as syslog() writes it, in English whatever the locale says.
std::string syslogTimestamp() {
    static constexpr std::string_view months[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                                  "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    if (::localtime_r(&now, &local) == nullptr) return "Jan  1 00:00:00";
    std::string text(months[static_cast<std::size_t>(local.tm_mon) % 12]);
    text.push_back(' ');
    appendTwoDigits(text, local.tm_mday, ' ');
    text.push_back(' ');
    appendTwoDigits(text, local.tm_hour, '0');
    text.push_back(':');
    appendTwoDigits(text, local.tm_min, '0');
    text.push_back(':');
    appendTwoDigits(text, local.tm_sec, '0');
    return text;
}

}  // namespace

bool writesDebugLines() { return debugLines().load(std::memory_order_relaxed); }

void setWritesDebugLines(bool writes) { debugLines().store(writes, std::memory_order_relaxed); }

SystemLogSink::SystemLogSink(std::filesystem::path socket, int fallback, std::function<Clock::time_point()> now)
    : socket_(std::move(socket)), fallback_(fallback), now_(std::move(now)) {
    struct stat status {};
    fallbackIsSocket_ = ::fstat(fallback_, &status) == 0 && S_ISSOCK(status.st_mode);
}

bool SystemLogSink::connectToSystemLog() {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    if (socket_.native().size() >= sizeof address.sun_path) return false;
    std::memcpy(address.sun_path, socket_.c_str(), socket_.native().size() + 1);
    // The journal takes datagrams; a daemon that listens on a stream socket refuses them as the wrong type.
    for (const int type : {SOCK_DGRAM, SOCK_STREAM}) {
        // Without blocking: a daemon whose queue of connections is full, because it accepts none, would
        // otherwise hold the thread that logs (the GUI thread among them) until it does.
        FileDescriptor made(::socket(AF_UNIX, type | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
        if (!made.valid()) return false;
        int connected;
        do {
            connected = ::connect(made.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address);
        } while (connected != 0 && errno == EINTR);
        if (connected != 0 && errno == EINPROGRESS) {
            pollfd waiting{made.get(), POLLOUT, 0};
            int error = ETIMEDOUT;
            socklen_t length = sizeof error;
            if (::poll(&waiting, 1, static_cast<int>(connectPatience.count())) == 1 &&
                ::getsockopt(made.get(), SOL_SOCKET, SO_ERROR, &error, &length) == 0 && error == 0) {
                connected = 0;
            }
            errno = error;
        }
        if (connected == 0) {
            connection_ = std::move(made);
            isStream_ = type == SOCK_STREAM;
            return true;
        }
        // A socket file that outlived its journal refuses here: the stale file alone is no listener. A
        // listener that takes no more connections says so (EAGAIN) at once.
        if (errno != EPROTOTYPE) return false;
    }
    return false;
}

bool SystemLogSink::sendToSystemLog(const std::string& datagram) {
    // Twice at most: a journal that restarted leaves the old connection refusing, and a new one reaches it.
    for (int attempt = 0; attempt < 2; ++attempt) {
        if (!connection_.valid() && !connectToSystemLog()) return false;
        // On a stream the line ends with its terminating zero, which tells where the next begins.
        const std::size_t length = datagram.size() + (isStream_ ? 1 : 0);
        ssize_t sent;
        do {
            // Never waits for a journal that is behind: the line goes to standard error instead.
            sent = ::send(connection_.get(), datagram.data(), length, MSG_NOSIGNAL | MSG_DONTWAIT);
        } while (sent < 0 && errno == EINTR);
        if (sent == static_cast<ssize_t>(length)) return true;
        const bool busy = sent < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == ENOBUFS);
        // A line cut short on a stream leaves it mid-record: a new connection starts clean.
        connection_.reset();
        if (busy || sent >= 0) return false;
    }
    return false;
}

void SystemLogSink::writeFallback(std::string_view rest) {
    while (!rest.empty()) {
        // At most what a pipe takes whole once it reports room, so that a write it allowed never waits.
        const std::size_t piece = std::min<std::size_t>(rest.size(), PIPE_BUF);
        ssize_t written;
        if (fallbackIsSocket_) {
            // A service's standard error is often the journal's own stream socket.
            written = ::send(fallback_, rest.data(), piece, MSG_NOSIGNAL | MSG_DONTWAIT);
        } else {
            pollfd room{fallback_, POLLOUT, 0};
            const int ready = ::poll(&room, 1, 0);
            if (ready < 0 && errno == EINTR) continue;
            // A terminal that is stopped, or a pipe nobody reads: the rest of the line is lost, not waited for.
            if (ready != 1 || (room.revents & POLLOUT) == 0) return;
            written = ::write(fallback_, rest.data(), piece);
        }
        if (written < 0 && errno == EINTR) continue;
        if (written <= 0) return;  // nowhere left to tell
        rest.remove_prefix(static_cast<std::size_t>(written));
    }
}

void SystemLogSink::write(LogCategory category, LogLevel level, std::string_view message) {
    // Debug lines come at every step (each navigation measures itself): a user who started the program
    // from a terminal would see them scroll by unasked.
    if (level == LogLevel::debug && !writesDebugLines()) return;
    const std::string pid = std::to_string(::getpid());
    // Messages name folders and desktop entries: a line break in a name must not start a record of its own.
    const std::string text = singleLineText(message);
    std::string line;
    line.reserve(text.size() + 64);
    // What syslog(3) would send: the facility and level, the time, the tag and the process, then the text.
    line.push_back('<');
    line.append(std::to_string(LOG_USER | priority(level)));
    line.push_back('>');
    line.append(syslogTimestamp());
    line.append(" ferrowind[").append(pid).append("]: ");
    line.append(logCategoryName(category)).append(": ").append(text);

    std::lock_guard guard(mutex_);
    if (!retryAt_ || now_() >= *retryAt_) {
        if (sendToSystemLog(line)) {
            retryAt_.reset();
            return;
        }
        retryAt_ = now_() + retryInterval;
    }

    // What the journal would show, in one write so that lines of several threads do not interleave.
    line.assign("ferrowind[").append(pid).append("]: ");
    line.append(levelName(level)).append(": ");
    line.append(logCategoryName(category)).append(": ").append(text);
    line.push_back('\n');
    writeFallback(line);
}

}  // namespace sablemere
