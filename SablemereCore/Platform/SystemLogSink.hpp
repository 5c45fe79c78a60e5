#pragma once
#include <chrono>
#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include <unistd.h>

#include "SablemereCore/Platform/FileDescriptor.hpp"
#include "SablemereCore/Platform/Logger.hpp"

namespace sablemere {

/// Whether the default sink writes lines of the debug level: only when asked, by the environment variable
/// FERROWIND_DEBUG set to "1" or by `setWritesDebugLines` (the application's --verbose). A sink a test
/// installs gets every line regardless. Any thread.
bool writesDebugLines();
void setWritesDebugLines(bool writes);

/// The log's default sink: the system log, or standard error for every line the system log does not take (no
/// socket, a socket file that nothing listens on any more, a journal too busy to take the line at once, a
/// daemon that does not accept the connection), where syslog() would drop the line without a word or wait for
/// the daemon. Nothing here waits: the socket is connected and written without blocking, and a standard error
/// that cannot take a line at once loses it. After a line went to standard error the socket is tried again
/// only once `retryInterval` has passed, so a stuck daemon costs one attempt a second, and a journal that starts
/// late, restarts or goes is still followed. Control characters in a message are escaped, so that a name in it
/// cannot make a line of its own. Debug lines only while `writesDebugLines()`. Any thread.
class SystemLogSink final : public LogSink {
public:
    using Clock = std::chrono::steady_clock;
    static constexpr const char* systemLogSocket = "/dev/log";
    static constexpr std::chrono::milliseconds retryInterval{1000};
    /// How long a connection that the daemon has not taken at once may take to complete.
    static constexpr std::chrono::milliseconds connectPatience{5};

    /// `socket` is where the system log listens; `fallback` the descriptor written when it does not; `now`
    /// the clock that spaces the attempts.
    explicit SystemLogSink(std::filesystem::path socket = systemLogSocket, int fallback = STDERR_FILENO,
                           std::function<Clock::time_point()> now = Clock::now);

    void write(LogCategory category, LogLevel level, std::string_view message) override;

private:
    /// Hands one line to the system log; false when it did not take it.
    bool sendToSystemLog(const std::string& datagram);
    bool connectToSystemLog();
    /// Writes the line to the fallback as far as it takes it without waiting.
    void writeFallback(std::string_view line);

    std::filesystem::path socket_;
    int fallback_;
    bool fallbackIsSocket_ = false;
    std::function<Clock::time_point()> now_;
    std::mutex mutex_;
    FileDescriptor connection_;
    bool isStream_ = false;
    /// Until when lines go straight to the fallback; none while the system log takes them.
    std::optional<Clock::time_point> retryAt_;
};

}  // namespace sablemere
