#pragma once
// What the timed benchmark programs share: wall time of a call in milliseconds and the median of runs.

#include <algorithm>
#include <chrono>
#include <vector>

namespace sablemere::bench {

using Clock = std::chrono::steady_clock;

inline double ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

inline double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

template <class F>
double timed(F&& f) {
    const auto start = Clock::now();
    f();
    return ms(Clock::now() - start);
}

}  // namespace sablemere::bench
