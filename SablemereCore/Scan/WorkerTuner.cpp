#include "SablemereCore/Scan/WorkerTuner.hpp"

#include <algorithm>

namespace sablemere {

int WorkerTuner::next(long pending, double throughput, double load) {
    if (!settled_) {
        // A trial lasts exactly one interval: keep the doubling only when it paid off, and never try again
        // after one that did not.
        settled_ = true;
        if (!(throughput >= 1.15 * baseline_)) {
            current_ = previous_;
            frozen_ = true;
        }
        previous_ = 0;
        baseline_ = 0;
        return current_;
    }
    if (load > 0.9 && current_ >= 5) {
        current_ = std::max(current_, 8) / 2;
        frozen_ = true;
        return current_;
    }
    if (frozen_ || load >= 0.5 || pending < current_ || current_ >= maximum_) return current_;
    previous_ = current_;
    baseline_ = throughput;
    settled_ = false;
    current_ = std::min(2 * current_, maximum_);
    return current_;
}

}  // namespace sablemere
