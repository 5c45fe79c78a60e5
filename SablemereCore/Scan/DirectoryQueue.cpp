#include "SablemereCore/Scan/DirectoryQueue.hpp"

#include <algorithm>

namespace sablemere {

std::optional<DirectoryTask> DirectoryQueue::take() {
    std::unique_lock lock(mutex_);
    for (;;) {
        // Surplus first, and again after every wake-up, so a lowered target takes effect at once.
        if (workerTarget_ < workerCount_) {
            --workerCount_;
            mirrorCounts();
            return std::nullopt;
        }
        if (!tasks_.empty()) {
            std::optional<DirectoryTask> task(std::move(tasks_.back()));
            tasks_.pop_back();
            mirrorCounts();
            return task;
        }
        if (isClosed_) {
            --workerCount_;
            mirrorCounts();
            return std::nullopt;
        }
        condition_.wait(lock);
    }
}

void DirectoryQueue::push(std::vector<DirectoryTask>& tasks) {
    if (tasks.empty()) return;
    const std::size_t count = tasks.size();
    {
        std::lock_guard lock(mutex_);
        for (auto& task : tasks) tasks_.push_back(std::move(task));
        mirrorCounts();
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

int DirectoryQueue::setWorkerTarget(int target) {
    bool shrinks = false;
    int added = 0;
    {
        std::lock_guard lock(mutex_);
        workerTarget_ = target;
        if (target > workerCount_) {
            added = target - workerCount_;
            workerCount_ += added;
            mirrorCounts();
        }
        shrinks = target < workerCount_;
    }
    if (shrinks) condition_.notify_all();
    return added;
}

void DirectoryQueue::abandonWorkers(int count) {
    std::lock_guard lock(mutex_);
    workerCount_ -= count;
    mirrorCounts();
}

std::size_t DirectoryQueue::queuedCount() const {
    std::lock_guard lock(mutex_);
    return tasks_.size();
}

int DirectoryQueue::workerTarget() const {
    std::lock_guard lock(mutex_);
    return workerTarget_;
}

void DirectoryQueue::mirrorCounts() {
    queued_.store(tasks_.size(), std::memory_order_relaxed);
    workers_.store(static_cast<std::size_t>(std::max(workerCount_, 0)), std::memory_order_relaxed);
}

int DirectoryQueue::workerCount() const {
    std::lock_guard lock(mutex_);
    return workerCount_;
}

}  // namespace sablemere
