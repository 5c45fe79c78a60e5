#include "Ferrowind/Platform/StallLog.hpp"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <iostream>

#include <QMetaEnum>

#include <fcntl.h>
#include <unistd.h>

namespace ferrowind {

namespace {

/// The tick: short enough that a gap shows within a few milliseconds of its length, long enough that the
/// ticks themselves cost nothing worth measuring.
constexpr std::chrono::milliseconds tickInterval{2};

/// "<unix seconds when it began> <milliseconds>", without the locale: the script that reads the file wants a
/// decimal point.
char* writeTimes(char* line, char* end, std::chrono::steady_clock::duration took) {
    const double milliseconds = std::chrono::duration<double, std::milli>(took).count();
    const double began = std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch() - took).count();
    char* at = std::to_chars(line, end, began, std::chars_format::fixed, 3).ptr;
    if (at < end) *at++ = ' ';
    return std::to_chars(at, end, milliseconds, std::chars_format::fixed, 1).ptr;
}

}  // namespace

std::chrono::nanoseconds StallLog::threadTime() {
    timespec time{};
    ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &time);
    return std::chrono::seconds(time.tv_sec) + std::chrono::nanoseconds(time.tv_nsec);
}

std::unique_ptr<StallLog> StallLog::fromEnvironment() {
    const char* path = std::getenv(variable);
    if (path == nullptr || *path == '\0') return nullptr;
    sablemere::FileDescriptor file(::open(path, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600));
    if (!file.valid()) {
        std::cerr << "ferrowind: no stall log at " << path << ": " << std::strerror(errno) << "\n";
        return nullptr;
    }
    auto log = std::make_unique<StallLog>(std::move(file), reported, reportedEvent);
    log->sample(sampledAfter, sampledEvery);
    return log;
}

StallLog::StallLog(sablemere::FileDescriptor file, std::chrono::milliseconds reportedGap,
                   std::chrono::milliseconds reportedEventDelivery)
    : file_(std::move(file)),
      reported_(reportedGap),
      reportedEvent_(reportedEventDelivery),
      last_(std::chrono::steady_clock::now()),
      lastRan_(threadTime()) {
    timer_.setTimerType(Qt::PreciseTimer);
    timer_.setInterval(tickInterval);
    QObject::connect(&timer_, &QTimer::timeout, this, [this] { tick(); });
    timer_.start();
}

StallLog::~StallLog() = default;

void StallLog::sample(std::chrono::milliseconds after, std::chrono::milliseconds every) {
    sampler_ = std::make_unique<StackSampler>(file_.get(), after, every);
}

void StallLog::tick() {
    const auto now = std::chrono::steady_clock::now();
    if (sampler_) sampler_->beat();
    const auto ranUntilNow = threadTime();
    const auto ran = ranUntilNow - std::exchange(lastRan_, ranUntilNow);
    const auto gap = now - std::exchange(last_, now);
    if (gap <= reported_) return;
    char line[128];
    char* end = writeTimes(line, line + 62, gap);
    *end++ = '\n';
    // How much of the gap the thread ran: the rest it waited, for a lock, another thread or a processor.
    end = std::copy(line, end - 1, end);
    const char ranText[] = " ran ";
    end = std::copy(ranText, ranText + 5, end);
    end = std::to_chars(end, line + 126, std::chrono::duration<double, std::milli>(ran).count(),
                        std::chars_format::fixed, 1).ptr;
    *end++ = '\n';
    // One write a line on a descriptor opened for appending: lines never interleave, and a failed write only
    // loses that line.
    if (::write(file_.get(), line, static_cast<std::size_t>(end - line)) < 0) return;
}

void StallLog::eventBegins(const QObject* receiver, const QEvent* event) {
    // Deliveries nested deeper than the record are counted, not timed.
    if (depth_ < deepest)
        deliveries_[static_cast<std::size_t>(depth_)] = {std::chrono::steady_clock::now(),
                                                         receiver->metaObject()->className(), event->type()};
    ++depth_;
}

void StallLog::eventEnds() {
    if (depth_ == 0) return;
    --depth_;
    if (depth_ >= deepest) return;
    const Delivery& delivery = deliveries_[static_cast<std::size_t>(depth_)];
    const auto took = std::chrono::steady_clock::now() - delivery.began;
    if (took < reportedEvent_) return;
    // The receiver may be gone (an event that deletes it): only what was read before the delivery is used.
    static const QMetaEnum types = QMetaEnum::fromType<QEvent::Type>();
    char line[256];
    char* const last = line + sizeof line - 1;
    char* end = writeTimes(line, last, took);
    const auto append = [&end, last](const char* text) {
        for (; *text != '\0' && end < last; ++text) *end++ = *text;
    };
    append(" event ");
    end = std::to_chars(end, last, depth_).ptr;
    append(" ");
    if (const char* type = types.valueToKey(delivery.type)) {
        append(type);
    } else {
        end = std::to_chars(end, last, static_cast<int>(delivery.type)).ptr;
    }
    append(" ");
    append(delivery.receiverClass);
    *end++ = '\n';
    if (::write(file_.get(), line, static_cast<std::size_t>(end - line)) < 0) return;
}

}  // namespace ferrowind
