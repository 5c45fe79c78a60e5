/*
 * Hands folders to workers from a mutex-guarded stack and keeps the worker counts beside it. New
 * workers are counted before their threads exist, and leave the count inside take when it answers
 * none, or through abandonWorkers if they never started. A worker must therefore not call take
 * again after that answer.
 */
#include "SablemereCore/Scan/DirectoryQueue.hpp"

namespace sablemere {

std::optional<DirectoryTask> DirectoryQueue::take() {
    std::unique_lock lock(mutex_);
    for (;;) {
        // Surplus first, and again after every wake-up, so a lowered target takes effect at once.
        if (workerTarget_ < workerCount_) {
            --workerCount_;
            return std::nullopt;
        }
        if (!tasks_.empty()) {
            std::optional<DirectoryTask> task(std::move(tasks_.back()));
            tasks_.pop_back();
            return task;
        }
        if (isClosed_) {
            --workerCount_;
            return std::nullopt;
        }
        // The wait has no predicate: a wake-up may be spurious or its task already taken, so the
        // loop checks everything again.
        ++idle_;
        condition_.wait(lock);
        --idle_;
    }
}

void DirectoryQueue::push(std::vector<DirectoryTask>& tasks) {
    if (tasks.empty()) return;
    const std::size_t count = tasks.size();
    {
        std::lock_guard lock(mutex_);
        for (auto& task : tasks) tasks_.push_back(std::move(task));
    }
    tasks.clear();
    if (count == 1) {
        condition_.notify_one();
    } else {
        condition_.notify_all();
    }
}

void DirectoryQueue::close() {
    {
        std::lock_guard lock(mutex_);
        isClosed_ = true;
    }
    condition_.notify_all();
}

bool DirectoryQueue::wakeIdleWorkersIfWorkWaits() {
    {
        std::lock_guard lock(mutex_);
        // A worker that was notified but has not got the lock back still counts as idle.
        if (tasks_.empty() || idle_ == 0) return false;
    }
    condition_.notify_all();
    return true;
}

int DirectoryQueue::setWorkerTarget(int target) {
    bool shrinks = false;
    int added = 0;
    {
        std::lock_guard lock(mutex_);
        workerTarget_ = target;
        if (target > workerCount_) {
            added = target - workerCount_;
            // With 5 workers counted, a target of 8 answers 3 and counts them now, so a repeated
            // call does not ask for them twice.
            workerCount_ += added;
        }
        shrinks = target < workerCount_;
    }
    if (shrinks) condition_.notify_all();
    return added;
}

void DirectoryQueue::abandonWorkers(int count) {
    std::lock_guard lock(mutex_);
    workerCount_ -= count;
}

std::size_t DirectoryQueue::queuedCount() const {
    std::lock_guard lock(mutex_);
    return tasks_.size();
}

bool DirectoryQueue::isRunningShort() const {
    std::lock_guard lock(mutex_);
    // Strictly fewer: 3 folders for 4 workers run short, 4 do not.
    return static_cast<long>(tasks_.size()) < workerCount_;
}

int DirectoryQueue::workerTarget() const {
    std::lock_guard lock(mutex_);
    return workerTarget_;
}

int DirectoryQueue::workerCount() const {
    std::lock_guard lock(mutex_);
    return workerCount_;
}

}  // namespace sablemere
