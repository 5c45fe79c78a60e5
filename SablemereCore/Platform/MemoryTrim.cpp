#include "SablemereCore/Platform/MemoryTrim.hpp"

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include <malloc.h>
#include <pthread.h>

namespace sablemere::MemoryTrim {

namespace {

std::atomic<bool> enabled{true};
std::atomic<std::size_t> trims{0};

/// The thread that releases and trims, started on the first release. It is never stopped: a tree may be
/// released while the process exits, after any object that could own the thread is gone, and a waiting
/// thread costs nothing. What is still waiting to be released when the process ends is left to the system.
class Trimmer {
public:
    Trimmer() : thread_([this] { loop(); }) { thread_.detach(); }

    void release(std::shared_ptr<const void> owner) {
        {
            const std::lock_guard guard(lock_);
            releasing_.push_back(std::move(owner));
        }
        wake_.notify_one();
    }

private:
    void loop() {
        pthread_setname_np(pthread_self(), "FW memory trim");
        std::unique_lock guard(lock_);
        while (true) {
            wake_.wait(guard, [this] { return !releasing_.empty() || due_.has_value(); });
            if (!releasing_.empty()) {
                std::vector<std::shared_ptr<const void>> batch;
                batch.swap(releasing_);
                guard.unlock();
                batch.clear();
                guard.lock();
                // The trim follows the last release.
                if (enabled.load()) due_ = std::chrono::steady_clock::now() + settleTime;
                continue;
            }
            // A release that comes while waiting moves the trim further out, after it.
            const auto ready = [this] { return !releasing_.empty() || std::chrono::steady_clock::now() >= *due_; };
            while (!wake_.wait_until(guard, *due_, ready)) {
            }
            if (!releasing_.empty()) continue;
            due_.reset();
            guard.unlock();
            now();
            trims.fetch_add(1);
            guard.lock();
        }
    }

    std::mutex lock_;
    std::condition_variable wake_;
    std::optional<std::chrono::steady_clock::time_point> due_;
    std::vector<std::shared_ptr<const void>> releasing_;
    std::thread thread_;
};

/// Never destroyed, for the reason above.
Trimmer& trimmer() {
    static auto* made = new Trimmer();
    return *made;
}

}  // namespace

void release(std::shared_ptr<const void> owner) {
    if (owner) trimmer().release(std::move(owner));
}

void now() { ::malloc_trim(0); }

void setUpAllocator() {
    ::mallopt(M_MMAP_THRESHOLD, static_cast<int>(mappedFrom));
    ::mallopt(M_ARENA_MAX, arenaCount);
}

void setEnabled(bool value) { enabled.store(value); }

std::size_t trimCount() { return trims.load(); }

}  // namespace sablemere::MemoryTrim
