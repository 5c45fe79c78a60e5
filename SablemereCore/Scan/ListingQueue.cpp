#include "SablemereCore/Scan/ListingQueue.hpp"

#include <iterator>
#include <utility>

namespace sablemere {

void ListingQueue::push(DirectoryListing listing, ListingStorage& spare, Wake wake) {
    const bool wantsSpare = spare.entries.capacity() == 0;
    const auto time = std::chrono::steady_clock::now();
    bool wakes = false;
    {
        std::unique_lock lock(mutex_);
        room_.wait(lock, [&] { return isClosed_ || listings_.empty() || waitingEntries_ < waitingEntriesLimit; });
        if (listings_.empty()) firstWaiting_ = time;
        waitingEntries_ += listing.entries.size();
        listings_.push_back(std::move(listing));
        if (wantsSpare && !spares_.empty()) {
            spareBytes_ -= bytesOf(spares_.back());
            spare = std::move(spares_.back());
            spares_.pop_back();
        }
        // The folders' count is read last, under their queue's lock inside this one (never the other way
        // round), and only while the scan thread sleeps on a batch that is not complete.
        wakes = takerWaits_ && (wake == Wake::now || listings_.size() >= wakeListings ||
                                waitingEntries_ >= wakeEntries || time - firstWaiting_ >= wakeDelay ||
                                (wake == Wake::whenFoldersRunShort && folders_ && folders_->isRunningShort()));
        // One wake-up per wait: the pushes until the scan thread runs again need not call the system.
        if (wakes) takerWaits_ = false;
    }
    if (wakes) condition_.notify_one();
}

void ListingQueue::takeAll(std::vector<DirectoryListing>& into, std::chrono::steady_clock::time_point deadline) {
    {
        std::unique_lock lock(mutex_);
        if (listings_.empty() && !wakeAsked_) {
            takerWaits_ = true;
            condition_.wait_until(lock, deadline, [&] { return !takerWaits_; });
            takerWaits_ = false;
        }
        wakeAsked_ = false;
        if (listings_.empty()) return;
        if (into.empty()) {
            into.swap(listings_);
        } else {
            into.insert(into.end(), std::make_move_iterator(listings_.begin()),
                        std::make_move_iterator(listings_.end()));
            listings_.clear();
        }
        waitingEntries_ = 0;
    }
    room_.notify_all();
}

void ListingQueue::wake() {
    bool waits = false;
    {
        std::lock_guard lock(mutex_);
        // Kept for a taker that is on its way to waiting: it must not wait past this call.
        wakeAsked_ = true;
        waits = std::exchange(takerWaits_, false);
    }
    if (waits) condition_.notify_one();
}

bool ListingQueue::isTakerWaiting() const {
    std::lock_guard lock(mutex_);
    return takerWaits_;
}

void ListingQueue::close() {
    {
        std::lock_guard lock(mutex_);
        isClosed_ = true;
    }
    room_.notify_all();
}

void ListingQueue::recycle(std::vector<DirectoryListing>& handled) {
    {
        std::lock_guard lock(mutex_);
        for (DirectoryListing& listing : handled) {
            const std::size_t bytes = listing.entries.capacity() * sizeof(ListedEntry) + listing.names.capacity();
            // What is not kept is freed below, outside the lock.
            if (bytes == 0 || spareBytes_ + bytes > spareBytesLimit) continue;
            ListingStorage storage{std::move(listing.entries), std::move(listing.names)};
            storage.entries.clear();
            storage.names.clear();
            spareBytes_ += bytes;
            spares_.push_back(std::move(storage));
        }
    }
    // Outside the lock: the last listing of a folder closes its descriptor.
    handled.clear();
}

}  // namespace sablemere
