#include "SablemereCore/History/SnapshotReadingBudget.hpp"

#include <algorithm>
#include <utility>

#include "SablemereCore/History/SnapshotReadingCost.hpp"

namespace sablemere {

SnapshotReadingBudget::Reservation::Reservation(Reservation&& other) noexcept
    : budget_(std::exchange(other.budget_, nullptr)), bytes_(std::exchange(other.bytes_, 0)) {}

auto SnapshotReadingBudget::Reservation::operator=(Reservation&& other) noexcept -> Reservation& {
    if (this != &other) {
        release();
        budget_ = std::exchange(other.budget_, nullptr);
        bytes_ = std::exchange(other.bytes_, 0);
    }
    return *this;
}

bool SnapshotReadingBudget::Reservation::tryGrowTo(std::uint64_t bytes) {
    if (bytes <= bytes_) return true;
    if (!budget_ || !budget_->tryGrow(bytes_, bytes)) return false;
    bytes_ = bytes;
    return true;
}

void SnapshotReadingBudget::Reservation::release() {
    if (budget_ && bytes_ > 0) budget_->give(bytes_);
    bytes_ = 0;
}

SnapshotReadingBudget& SnapshotReadingBudget::process() {
    // Never destroyed: a decode on a pool thread may still hold a reservation while the exit handlers run.
    static SnapshotReadingBudget* const budget = new SnapshotReadingBudget(SnapshotReadingCost::budget());
    return *budget;
}

std::uint64_t SnapshotReadingBudget::total() const {
    const std::lock_guard lock(mutex_);
    return total_;
}

void SnapshotReadingBudget::setTotal(std::uint64_t total) {
    {
        const std::lock_guard lock(mutex_);
        total_ = total;
    }
    freed_.notify_all();
}

std::optional<SnapshotReadingBudget::Reservation> SnapshotReadingBudget::reserve(std::uint64_t bytes) {
    std::unique_lock lock(mutex_);
    while (true) {
        if (bytes > total_) return std::nullopt;
        if (bytes <= total_ - std::min(reserved_, total_)) break;
        freed_.wait(lock);
    }
    reserved_ += bytes;
    peak_ = std::max(peak_, reserved_);
    return Reservation(this, bytes);
}

bool SnapshotReadingBudget::tryGrow(std::uint64_t from, std::uint64_t to) {
    const std::lock_guard lock(mutex_);
    const std::uint64_t others = reserved_ - from;
    if (to > total_ || others > total_ - to) return false;
    reserved_ += to - from;
    peak_ = std::max(peak_, reserved_);
    return true;
}

void SnapshotReadingBudget::give(std::uint64_t bytes) {
    {
        const std::lock_guard lock(mutex_);
        reserved_ -= bytes;
    }
    freed_.notify_all();
}

std::uint64_t SnapshotReadingBudget::reserved() const {
    const std::lock_guard lock(mutex_);
    return reserved_;
}

std::uint64_t SnapshotReadingBudget::peakReserved() const {
    const std::lock_guard lock(mutex_);
    return peak_;
}

void SnapshotReadingBudget::resetPeak() {
    const std::lock_guard lock(mutex_);
    peak_ = reserved_;
}

}  // namespace sablemere
