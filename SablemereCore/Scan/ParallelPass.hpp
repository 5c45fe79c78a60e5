#pragma once
#include <condition_variable>
#include <cstddef>
#include <exception>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace sablemere {

/// A few threads for the work after a scan that splits into independent pieces (per-folder sorting,
/// passes over slices of the columns, the content classification). The calling thread works too, so a
/// pass of one thread runs everything in place. The threads start once and serve every `run` until the
/// pass ends.
class ParallelPass {
public:
    /// Trees below this many rows are finished on one thread: starting threads would cost more.
    static constexpr std::size_t smallestParallelRows = 65536;

    /// `threads` counts the calling thread; less than 2 starts none. A thread the system refuses leaves
    /// its share to the others.
    explicit ParallelPass(int threads);
    ~ParallelPass();
    ParallelPass(const ParallelPass&) = delete;
    ParallelPass& operator=(const ParallelPass&) = delete;

    /// The threads working in each `run`, the calling one included.
    int threads() const { return static_cast<int>(helpers_.size()) + 1; }

    /// Runs `task(0)` to `task(count - 1)`, each once, on whichever thread is free, lower indices first,
    /// and returns when all have ended. The first exception a task throws is thrown here afterwards; the
    /// tasks not yet begun by then are skipped.
    void run(std::size_t count, const std::function<void(std::size_t)>& task);

    /// `run` over [0, count) cut into about four slices per thread (at least `minimumSlice` each):
    /// `slice(begin, end)`.
    void runSlices(std::size_t count, std::size_t minimumSlice,
                   const std::function<void(std::size_t begin, std::size_t end)>& slice);

    /// The machine's cores, at most 8: the passes are bound by memory well before that.
    static int defaultThreads();
    /// `defaultThreads()` for `rows` of at least `smallestParallelRows`, otherwise 1.
    static int threadsFor(std::size_t rows);

private:
    void helperLoop(std::stop_token stop);
    void work();

    std::mutex mutex_;
    std::condition_variable_any wake_;
    std::condition_variable done_;
    // The current run: its tasks, the next index to hand out, and the helpers still inside it.
    const std::function<void(std::size_t)>* task_ = nullptr;
    std::size_t count_ = 0;
    std::size_t next_ = 0;
    std::size_t generation_ = 0;
    int busyHelpers_ = 0;
    std::exception_ptr failure_;
    // Declared last: they stop and join before the state they use goes away.
    std::vector<std::jthread> helpers_;
};

} // namespace sablemere
