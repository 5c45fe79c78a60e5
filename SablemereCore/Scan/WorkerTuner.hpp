#pragma once

namespace sablemere {

/// Decides how many workers a scan with an adaptive worker count uses: it tries doubling while the
/// processor is lightly loaded and folders are waiting, keeps a doubling only when it pays off, and
/// halves when the processor is saturated. A pure decision; the scan thread measures and applies it.
class WorkerTuner {
public:
    static constexpr int initialWorkers = 4;
    static constexpr int maximumWorkers = 16;

    /// The new worker target after one tuning interval. `pending`: folders waiting in the queue;
    /// `throughput`: entries added per second in the interval; `load`: processor seconds per second and
    /// per worker in the interval.
    int next(long pending, double throughput, double load);

    int current() const { return current_; }
    bool isFrozen() const { return frozen_; }
    bool isJudgingTrial() const { return !settled_; }

private:
    int maximum_ = maximumWorkers;
    int current_ = initialWorkers;
    int previous_ = 0;
    double baseline_ = 0;
    bool settled_ = true;
    bool frozen_ = false;
};

}  // namespace sablemere
