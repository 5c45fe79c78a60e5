/*
 * Spreads numbered tasks over helper threads and the calling thread, which all draw the next index
 * from one counter under a mutex. A run publishes its task, raises the generation, wakes the
 * helpers, works along with them and then waits until each helper has reported back. The fields
 * hold one run at a time, so with helpers present runs must not overlap or nest.
 */
#include "SablemereCore/Scan/ParallelPass.hpp"

#include <algorithm>
#include <system_error>
#include <utility>

namespace sablemere {

ParallelPass::ParallelPass(int threads) {
    if (threads < 2) return;
    try {
        helpers_.reserve(static_cast<std::size_t>(threads - 1));
        for (int i = 1; i < threads; ++i) {
            helpers_.emplace_back([this](std::stop_token stop) { helperLoop(stop); });
        }
    } catch (const std::system_error&) {
        // Fewer threads only make the passes slower.
    } catch (const std::bad_alloc&) {
    }
}

ParallelPass::~ParallelPass() {
    // Ask every helper first, so that they all wind down together rather than one join at a time.
    for (auto& helper : helpers_) helper.request_stop();
    helpers_.clear();
}

void ParallelPass::run(std::size_t count, const std::function<void(std::size_t)>& task) {
    if (count == 0) return;
    if (helpers_.empty()) {
        for (std::size_t i = 0; i < count; ++i) task(i);
        return;
    }
    {
        std::lock_guard lock(mutex_);
        task_ = &task;
        count_ = count;
        next_ = 0;
        failure_ = nullptr;
        busyHelpers_ = static_cast<int>(helpers_.size());
        // A helper compares this with the last generation it saw, so it joins each run once and
        // sleeps on after a wake-up without a new run.
        ++generation_;
    }
    wake_.notify_all();
    work();
    std::exception_ptr failure;
    {
        std::unique_lock lock(mutex_);
        // Waiting for the helpers, not just for the last index, keeps `task` alive while one of
        // them may still call it.
        done_.wait(lock, [this] { return busyHelpers_ == 0; });
        task_ = nullptr;
        failure = std::exchange(failure_, nullptr);
    }
    if (failure) std::rethrow_exception(failure);
}

void ParallelPass::runSlices(std::size_t count, std::size_t minimumSlice,
                             const std::function<void(std::size_t begin, std::size_t end)>& slice) {
    if (count == 0) return;
    const std::size_t wanted = static_cast<std::size_t>(threads()) * 4;
    // With 4 threads, 16 slices are wanted: 100 items and a minimum of 1 give size 7 and 15
    // slices, the last being [98, 100).
    const std::size_t size = std::max({minimumSlice, std::size_t{1}, (count + wanted - 1) / wanted});
    const std::size_t slices = (count + size - 1) / size;
    run(slices, [&](std::size_t i) { slice(i * size, std::min(count, (i + 1) * size)); });
}

int ParallelPass::defaultThreads() {
    // This is 0 when the number of cores can't be told; the clamp makes it 1.
    const unsigned cores = std::thread::hardware_concurrency();
    return static_cast<int>(std::clamp(cores, 1u, 8u));
}

int ParallelPass::threadsFor(std::size_t rows) {
    return rows >= smallestParallelRows ? defaultThreads() : 1;
}

void ParallelPass::helperLoop(std::stop_token stop) {
    std::size_t seen = 0;
    for (;;) {
        {
            std::unique_lock lock(mutex_);
            if (!wake_.wait(lock, stop, [&] { return generation_ != seen; })) return;
            seen = generation_;
        }
        work();
        std::lock_guard lock(mutex_);
        if (--busyHelpers_ == 0) done_.notify_one();
    }
}

void ParallelPass::work() {
    for (;;) {
        std::size_t index = 0;
        const std::function<void(std::size_t)>* task = nullptr;
        {
            std::lock_guard lock(mutex_);
            if (next_ >= count_) return;
            index = next_++;
            task = task_;
        }
        try {
            (*task)(index);
        } catch (...) {
            std::lock_guard lock(mutex_);
            if (!failure_) failure_ = std::current_exception();
            // Leaves no index to hand out: each thread ends the task it holds and then stops.
            next_ = count_;
        }
    }
}

} // namespace sablemere
