/*
 * Messages go through one process-wide sink pointer, guarded by a mutex and at first a
 * `SystemLogSink`. `log` copies that pointer and writes through its copy, while `ScopedLogSink`
 * swaps another sink in and later swaps the old one back. `CapturingLogSink` guards its entries
 * with a mutex of its own.
 */
#include "SablemereCore/Platform/Logger.hpp"

#include "SablemereCore/Platform/SystemLogSink.hpp"

#include <cstdlib>
#include <string>

namespace sablemere {
namespace {

struct SinkSlot {
    std::mutex mutex;
    std::shared_ptr<LogSink> sink = std::make_shared<SystemLogSink>();
};

/// Never destroyed: a thread may still log while the exit's handlers run (a store's last word, a pool's
/// work that outlives them), and a slot destroyed under it would be freed twice.
union LastingSlot {
    SinkSlot slot;
    LastingSlot() : slot() {}
    ~LastingSlot() {}
};

SinkSlot& slot() {
    static LastingSlot instance;
    return instance.slot;
}

// The old sink travels out through the parameter, so if the caller drops the last reference, its
// destructor runs after the mutex is released.
std::shared_ptr<LogSink> exchangeSink(std::shared_ptr<LogSink> sink) {
    auto& s = slot();
    std::lock_guard lock(s.mutex);
    std::swap(s.sink, sink);
    return sink;
}

}  // namespace

std::string_view logCategoryName(LogCategory category) {
    switch (category) {
    case LogCategory::access: return "access";
    case LogCategory::agents: return "agents";
    case LogCategory::alerts: return "alerts";
    case LogCategory::dailyScans: return "daily-scans";
    case LogCategory::performance: return "performance";
    case LogCategory::history: return "history";
    case LogCategory::scan: return "scan";
    case LogCategory::owners: return "owners";
    case LogCategory::general: return "general";
    }
    return "general";
}

void log(LogCategory category, LogLevel level, std::string_view message) {
    // The lock covers only the copy of the pointer. Writing outside it lets a sink log in turn
    // without deadlock, and the copy keeps a sink alive that is swapped out mid-write.
    std::shared_ptr<LogSink> sink;
    {
        auto& s = slot();
        std::lock_guard lock(s.mutex);
        sink = s.sink;
    }
    if (!sink) return;
    try {
        sink->write(category, level, message);
    } catch (...) {
        // Logging must never take down the caller (it often runs on a worker thread).
    }
}

std::string redacted(std::string_view privateValue) {
    const char* reveal = std::getenv("FERROWIND_LOG_PRIVATE");
    if (reveal && std::string_view(reveal) == "1") return std::string(privateValue);
    return "<private>";
}

void CapturingLogSink::write(LogCategory category, LogLevel level, std::string_view message) {
    std::lock_guard lock(mutex_);
    entries_.push_back(Entry{category, level, std::string(message)});
}

std::vector<CapturingLogSink::Entry> CapturingLogSink::entries() const {
    std::lock_guard lock(mutex_);
    return entries_;
}

std::vector<std::string> CapturingLogSink::lines() const {
    std::lock_guard lock(mutex_);
    std::vector<std::string> result;
    result.reserve(entries_.size());
    for (const auto& entry : entries_) {
        result.push_back(std::string(logCategoryName(entry.category)) + ": " + entry.message);
    }
    return result;
}

bool CapturingLogSink::contains(std::string_view text) const {
    // `lines` takes `mutex_` itself and returns a copy; locking here as well would deadlock. The
    // search covers the category prefix too, so "scan" matches a "daily-scans" line.
    for (const auto& line : lines()) {
        if (line.find(text) != std::string::npos) return true;
    }
    return false;
}

void CapturingLogSink::clear() {
    std::lock_guard lock(mutex_);
    entries_.clear();
}

ScopedLogSink::ScopedLogSink(std::shared_ptr<LogSink> sink) : previous_(exchangeSink(std::move(sink))) {}

// Nested scopes must end in reverse order: if the outer ended first, the inner would later put the
// outer's sink back.
ScopedLogSink::~ScopedLogSink() { exchangeSink(std::move(previous_)); }

}  // namespace sablemere
