#include "SablemereCore/Scan/ListingQueue.hpp"

#include <iterator>

namespace sablemere {

void ListingQueue::push(DirectoryListing listing, ListingStorage& spare) {
    const bool wantsSpare = spare.entries.capacity() == 0;
    {
        std::unique_lock lock(mutex_);
        room_.wait(lock, [&] { return isClosed_ || listings_.empty() || waitingEntries_ < waitingEntriesLimit; });
        waitingEntries_ += listing.entries.size();
        listings_.push_back(std::move(listing));
        if (wantsSpare && !spares_.empty()) {
            spareBytes_ -= bytesOf(spares_.back());
            spare = std::move(spares_.back());
            spares_.pop_back();
        }
    }
    condition_.notify_one();
}

void ListingQueue::takeAll(std::vector<DirectoryListing>& into, std::chrono::steady_clock::time_point deadline) {
    {
        std::unique_lock lock(mutex_);
        if (listings_.empty()) condition_.wait_until(lock, deadline);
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
