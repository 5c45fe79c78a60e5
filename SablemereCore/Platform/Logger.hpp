#pragma once
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace sablemere {

enum class LogCategory { access, agents, alerts, dailyScans, performance, history, scan, owners, general };
enum class LogLevel { debug, info, notice, error, fault };

/// "access", "agents", "alerts", "daily-scans", "performance", "history", "scan", "owners", "general".
std::string_view logCategoryName(LogCategory category);

/// Writes "category: message" to the installed sink (the system log, or standard error where none listens,
/// unless a test installed another). Any thread.
void log(LogCategory category, LogLevel level, std::string_view message);

/// A value that must not reach the system log (a path, a name): "<private>", unless the environment
/// variable FERROWIND_LOG_PRIVATE is "1" while debugging.
std::string redacted(std::string_view privateValue);

class LogSink {
public:
    virtual ~LogSink() = default;
    virtual void write(LogCategory category, LogLevel level, std::string_view message) = 0;
};

/// Keeps every line, for tests. Lines read "category: message".
class CapturingLogSink final : public LogSink {
public:
    struct Entry {
        LogCategory category;
        LogLevel level;
        std::string message;
    };

    void write(LogCategory category, LogLevel level, std::string_view message) override;
    std::vector<Entry> entries() const;
    std::vector<std::string> lines() const;
    /// True when some line contains `text`.
    bool contains(std::string_view text) const;
    void clear();

private:
    mutable std::mutex mutex_;
    std::vector<Entry> entries_;
};

/// Routes the log to `sink` for its lifetime, then restores the previous sink.
class ScopedLogSink {
public:
    explicit ScopedLogSink(std::shared_ptr<LogSink> sink);
    ~ScopedLogSink();
    ScopedLogSink(const ScopedLogSink&) = delete;
    ScopedLogSink& operator=(const ScopedLogSink&) = delete;

private:
    std::shared_ptr<LogSink> previous_;
};

}  // namespace sablemere
