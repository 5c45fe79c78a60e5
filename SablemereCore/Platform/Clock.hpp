#pragma once
#include <atomic>

#include "SablemereCore/Platform/Date.hpp"

namespace sablemere {

/// The source of "now", injected so tests can fix time.
class Clock {
public:
    virtual ~Clock() = default;
    virtual Date now() const = 0;
};

class SystemClock final : public Clock {
public:
    Date now() const override;
};

/// A clock that stands still until moved. Safe to read from any thread.
class FixedClock final : public Clock {
public:
    explicit FixedClock(Date start = Date{}) : now_(start.secondsSinceReferenceDate) {}
    Date now() const override { return Date{now_.load()}; }
    void set(Date date) { now_.store(date.secondsSinceReferenceDate); }
    void advance(double seconds);

private:
    std::atomic<double> now_;
};

/// Seconds on a clock that never jumps (for durations, not dates).
double monotonicSeconds();

}  // namespace sablemere
