#pragma once
#include <ctime>

namespace sablemere::bench {

/// The processor time of this thread, in milliseconds. On a busy machine a step's wall time is mostly the
/// time other processes held the processor: its own processor time tells what the step costs.
inline double threadMilliseconds() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) * 1e3 + static_cast<double>(now.tv_nsec) / 1e6;
}

}  // namespace sablemere::bench
