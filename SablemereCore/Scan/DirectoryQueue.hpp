#pragma once
#include <condition_variable>
#include <cstddef>
#include <mutex>
#include <optional>
#include <vector>

#include "SablemereCore/Scan/DirectoryTask.hpp"

namespace sablemere {

/// The folders waiting for a worker, handed out last-in-first-out so that a scan goes depth first and
/// few parent folders stay open. It also knows how many workers there should be and how many there are,
/// so that surplus workers retire when the target drops.
class DirectoryQueue {
public:
    /// The next task for a worker; none when the worker should end (it is surplus, or the queue is closed
    /// and empty). A closed queue still hands out the tasks it holds.
    std::optional<DirectoryTask> take();

    /// Appends the tasks in their order and wakes one waiter for a single task or all for several.
    /// The list is emptied.
    void push(std::vector<DirectoryTask>& tasks);

    /// No more tasks will come: wakes every waiter.
    void close();

    /// Wakes every waiting worker when folders wait while workers sleep, which no push leaves behind; for
    /// the scan thread when a round brought nothing, so that a wake-up lost below this queue costs a round
    /// rather than the scan. Answers whether it found them so.
    bool wakeIdleWorkersIfWorkWaits();

    /// Takes back workers that `setWorkerTarget` counted but that could not be started.
    void abandonWorkers(int count);

    /// Sets the worker target and answers how many workers the caller must start now (counted already).
    /// Lowering it wakes the waiting workers so that the surplus retires.
    int setWorkerTarget(int target);

    std::size_t queuedCount() const;
    /// Whether fewer folders wait than there are workers, so that some may soon wait for work: then the
    /// listings that bring new folders should reach the scan thread at once. Read under the queue's lock, so
    /// exact at the moment of the call: a decision taken under another lock held around this call cannot rest
    /// on a count that other workers changed meanwhile.
    bool isRunningShort() const;
    int workerTarget() const;
    int workerCount() const;

private:
    mutable std::mutex mutex_;
    std::condition_variable condition_;
    std::vector<DirectoryTask> tasks_;
    bool isClosed_ = false;
    int workerTarget_ = 0;
    int workerCount_ = 0;
    // Workers asleep in `take`.
    int idle_ = 0;
};

}  // namespace sablemere
