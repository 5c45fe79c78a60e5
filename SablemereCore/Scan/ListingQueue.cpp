#include "SablemereCore/Scan/ListingQueue.hpp"

#include <iterator>

namespace sablemere {

void ListingQueue::push(DirectoryListing listing) {
    {
        std::lock_guard lock(mutex_);
        listings_.push_back(std::move(listing));
    }
    condition_.notify_one();
}

void ListingQueue::takeAll(std::vector<DirectoryListing>& into, std::chrono::steady_clock::time_point deadline) {
    std::unique_lock lock(mutex_);
    if (listings_.empty()) condition_.wait_until(lock, deadline);
    if (listings_.empty()) return;
    if (into.empty()) {
        into.swap(listings_);
    } else {
        into.insert(into.end(), std::make_move_iterator(listings_.begin()), std::make_move_iterator(listings_.end()));
        listings_.clear();
    }
}

}  // namespace sablemere
