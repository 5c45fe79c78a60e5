#pragma once
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <vector>

#include "SablemereCore/Scan/DirectoryListing.hpp"

namespace sablemere {

/// The listings that workers hand back to the scan thread.
class ListingQueue {
public:
    /// Appends the listing and wakes the scan thread.
    void push(DirectoryListing listing);

    /// When nothing is waiting, waits once, at most until `deadline`; then moves every waiting listing,
    /// in the order pushed, to the end of `into`.
    void takeAll(std::vector<DirectoryListing>& into, std::chrono::steady_clock::time_point deadline);

private:
    std::mutex mutex_;
    std::condition_variable condition_;
    std::vector<DirectoryListing> listings_;
};

}  // namespace sablemere
