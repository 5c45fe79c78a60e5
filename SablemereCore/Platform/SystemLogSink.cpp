#include "SablemereCore/Platform/SystemLogSink.hpp"

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <string>

#include <sys/stat.h>
#include <syslog.h>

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

}  // namespace

bool writesDebugLines() { return debugLines().load(std::memory_order_relaxed); }

void setWritesDebugLines(bool writes) { debugLines().store(writes, std::memory_order_relaxed); }

SystemLogSink::SystemLogSink(std::filesystem::path socket, int fallback) : socket_(std::move(socket)), fallback_(fallback) {
    openlog("ferrowind", LOG_PID, LOG_USER);
}

bool SystemLogSink::systemLogListens() const {
    struct stat info{};
    return ::stat(socket_.c_str(), &info) == 0 && S_ISSOCK(info.st_mode);
}

void SystemLogSink::write(LogCategory category, LogLevel level, std::string_view message) {
    // Debug lines come at every step (each navigation measures itself): a user who started the program
    // from a terminal would see them scroll by unasked.
    if (level == LogLevel::debug && !writesDebugLines()) return;
    std::string line;
    line.reserve(message.size() + 40);
    if (systemLogListens()) {
        line.append(logCategoryName(category)).append(": ").append(message);
        // The message goes in as an argument, never as the format: a "%n" in a file name must stay text.
        syslog(priority(level), "%s", line.c_str());
        return;
    }
    // What the journal would show, in one write so that lines of several threads do not interleave.
    line.append("ferrowind[").append(std::to_string(::getpid())).append("]: ");
    line.append(levelName(level)).append(": ");
    line.append(logCategoryName(category)).append(": ").append(message);
    line.push_back('\n');
    std::string_view rest = line;
    while (!rest.empty()) {
        const ssize_t written = ::write(fallback_, rest.data(), rest.size());
        if (written < 0 && errno == EINTR) continue;
        if (written <= 0) return;  // nowhere left to tell
        rest.remove_prefix(static_cast<std::size_t>(written));
    }
}

}  // namespace sablemere
