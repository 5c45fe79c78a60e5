#pragma once
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <optional>

namespace sablemere {

/// The memory that snapshot readings may take at once, shared by every reading of the process: a reading
/// reserves its counted cost (`SnapshotReadingCost`) before it allocates, and gives it back when it ends.
/// Readings that do not fit beside the others wait for them; one whose cost alone exceeds the whole budget
/// is refused. Without it, each reading would keep to its own budget while several at once, each a file
/// the program reads for another answer, take the machine's memory between them.
///
/// A reading learns its cost in stages (the payload's size, then the header, then the records). It grows
/// its reservation without waiting; when that fails it gives back everything it holds and waits for its
/// cost as now known before it starts again, so that no reading ever waits while it holds a part of the
/// budget another one waits for.
///
/// Thread-safe.
class SnapshotReadingBudget {
public:
    /// Part of the budget, held until destroyed.
    class Reservation {
    public:
        Reservation() = default;
        Reservation(Reservation&& other) noexcept;
        Reservation& operator=(Reservation&& other) noexcept;
        Reservation(const Reservation&) = delete;
        Reservation& operator=(const Reservation&) = delete;
        ~Reservation() { release(); }

        std::uint64_t bytes() const { return bytes_; }
        /// Grows to `bytes` when that fits now; never waits.
        bool tryGrowTo(std::uint64_t bytes);
        void release();

    private:
        friend class SnapshotReadingBudget;
        Reservation(SnapshotReadingBudget* budget, std::uint64_t bytes) : budget_(budget), bytes_(bytes) {}

        SnapshotReadingBudget* budget_ = nullptr;
        std::uint64_t bytes_ = 0;
    };

    explicit SnapshotReadingBudget(std::uint64_t total) : total_(total) {}
    SnapshotReadingBudget(const SnapshotReadingBudget&) = delete;
    SnapshotReadingBudget& operator=(const SnapshotReadingBudget&) = delete;

    /// The process's budget: what one reading may cost (`SnapshotReadingCost::budget`), for all at once.
    static SnapshotReadingBudget& process();

    std::uint64_t total() const;
    /// A smaller budget for a test, or the machine's again. Waiting readings look at it afresh.
    void setTotal(std::uint64_t total);
    /// Waits until `bytes` fit beside what the other readings hold. None, at once, when they exceed the
    /// whole budget.
    std::optional<Reservation> reserve(std::uint64_t bytes);

    std::uint64_t reserved() const;
    /// The most reserved at once since the last `resetPeak`.
    std::uint64_t peakReserved() const;
    void resetPeak();

private:
    bool tryGrow(std::uint64_t from, std::uint64_t to);
    void give(std::uint64_t bytes);

    mutable std::mutex mutex_;
    std::condition_variable freed_;
    std::uint64_t total_;
    std::uint64_t reserved_ = 0;
    std::uint64_t peak_ = 0;
};

}  // namespace sablemere
