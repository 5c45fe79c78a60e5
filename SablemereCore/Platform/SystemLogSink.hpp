#pragma once
#include <filesystem>
#include <mutex>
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
/// socket, a socket file that nothing listens on any more, a journal too busy to take the line at once), where
/// syslog() would drop the line without a word. Decided line by line, so a journal that starts late, restarts
/// or goes is followed. Debug lines only while `writesDebugLines()`. Any thread.
class SystemLogSink final : public LogSink {
public:
    static constexpr const char* systemLogSocket = "/dev/log";

    /// `socket` is where the system log listens; `fallback` the descriptor written when it does not.
    explicit SystemLogSink(std::filesystem::path socket = systemLogSocket, int fallback = STDERR_FILENO);

    void write(LogCategory category, LogLevel level, std::string_view message) override;

private:
    /// Hands one line to the system log; false when it did not take it.
    bool sendToSystemLog(const std::string& datagram);
    bool connectToSystemLog();

    std::filesystem::path socket_;
    int fallback_;
    std::mutex mutex_;
    FileDescriptor connection_;
    bool isStream_ = false;
};

}  // namespace sablemere
