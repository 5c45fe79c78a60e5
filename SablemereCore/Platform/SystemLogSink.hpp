#pragma once
#include <filesystem>
#include <string_view>

#include <unistd.h>

#include "SablemereCore/Platform/Logger.hpp"

namespace sablemere {

/// Whether the default sink writes lines of the debug level: only when asked, by the environment variable
/// FERROWIND_DEBUG set to "1" or by `setWritesDebugLines` (the application's --verbose). A sink a test
/// installs gets every line regardless. Any thread.
bool writesDebugLines();
void setWritesDebugLines(bool writes);

/// The log's default sink: the system log, or standard error wherever no system log listens (a container, a
/// minimal session without a journal), where syslog() would drop every line without a word. Which of the two
/// is decided line by line, so a journal that starts late, or goes, is followed. Debug lines only while
/// `writesDebugLines()`.
class SystemLogSink final : public LogSink {
public:
    static constexpr const char* systemLogSocket = "/dev/log";

    /// `socket` is where the system log listens; `fallback` the descriptor written when it does not.
    explicit SystemLogSink(std::filesystem::path socket = systemLogSocket, int fallback = STDERR_FILENO);

    void write(LogCategory category, LogLevel level, std::string_view message) override;
    /// Whether a socket is at the system log's path.
    bool systemLogListens() const;

private:
    std::filesystem::path socket_;
    int fallback_;
};

}  // namespace sablemere
