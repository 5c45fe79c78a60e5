#include "Ferrowind/Platform/StallLog.hpp"

#include <cerrno>
#include <charconv>
#include <cstdlib>
#include <cstring>
#include <iostream>

#include <fcntl.h>
#include <unistd.h>

namespace ferrowind {

namespace {

/// The tick: short enough that a gap shows within a few milliseconds of its length, long enough that the
/// ticks themselves cost nothing worth measuring.
constexpr std::chrono::milliseconds tickInterval{2};

}  // namespace

std::unique_ptr<StallLog> StallLog::fromEnvironment() {
    const char* path = std::getenv(variable);
    if (path == nullptr || *path == '\0') return nullptr;
    sablemere::FileDescriptor file(::open(path, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600));
    if (!file.valid()) {
        std::cerr << "ferrowind: no stall log at " << path << ": " << std::strerror(errno) << "\n";
        return nullptr;
    }
    return std::make_unique<StallLog>(std::move(file), reported);
}

StallLog::StallLog(sablemere::FileDescriptor file, std::chrono::milliseconds reportedGap)
    : file_(std::move(file)), reported_(reportedGap), last_(std::chrono::steady_clock::now()) {
    timer_.setTimerType(Qt::PreciseTimer);
    timer_.setInterval(tickInterval);
    QObject::connect(&timer_, &QTimer::timeout, this, [this] { tick(); });
    timer_.start();
}

void StallLog::tick() {
    const auto now = std::chrono::steady_clock::now();
    const auto gap = now - std::exchange(last_, now);
    if (gap <= reported_) return;
    const double milliseconds = std::chrono::duration<double, std::milli>(gap).count();
    const double began = std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch() - gap).count();
    // Written without the locale: the script that reads the file wants a decimal point.
    char line[64];
    char* end = std::to_chars(line, line + 40, began, std::chars_format::fixed, 3).ptr;
    *end++ = ' ';
    end = std::to_chars(end, line + 62, milliseconds, std::chars_format::fixed, 1).ptr;
    *end++ = '\n';
    // One write a line on a descriptor opened for appending: lines never interleave, and a failed write only
    // loses that line.
    if (::write(file_.get(), line, static_cast<std::size_t>(end - line)) < 0) return;
}

}  // namespace ferrowind
