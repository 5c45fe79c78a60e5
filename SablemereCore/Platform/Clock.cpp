/*
 * Reads the system clocks as fractional seconds and moves the fixed clock without locks.
 */
#include "SablemereCore/Platform/Clock.hpp"

#include <chrono>

namespace sablemere {

Date SystemClock::now() const {
    const auto sinceEpoch = std::chrono::system_clock::now().time_since_epoch();
    return Date::fromUnixSeconds(std::chrono::duration<double>(sinceEpoch).count());
}

void FixedClock::advance(double seconds) {
    double current = now_.load();
    // A failed exchange reloads `current`, so the sum is recomputed and concurrent advances all
    // count.
    while (!now_.compare_exchange_weak(current, current + seconds)) {
    }
}

double monotonicSeconds() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

}  // namespace sablemere
