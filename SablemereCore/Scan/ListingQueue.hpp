#pragma once
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <mutex>
#include <string>
#include <vector>

#include "SablemereCore/Scan/DirectoryListing.hpp"

namespace sablemere {

/// The storage of one listing's entries and names, emptied, for a worker's next batch.
struct ListingStorage {
    std::vector<ListedEntry> entries;
    std::string names;
};

/// The listings that workers hand back to the scan thread, and the storage of handled listings that goes
/// back to the workers. A worker that filled fresh storage for every batch faulted in new memory for each
/// of them: a scan of a million entries spent more time there than in reading. When the scan thread falls
/// behind (other work on the machine takes its processor), the workers wait rather than pile up listings
/// in fresh memory.
class ListingQueue {
public:
    /// Keeps at most this many bytes of storage for the workers.
    static constexpr std::size_t spareBytesLimit = std::size_t{16} << 20;
    /// A worker waits to push while this many entries wait for the scan thread (one listing always goes).
    static constexpr std::size_t waitingEntriesLimit = 32768;

    /// Appends the listing, once the waiting entries are below the limit, and wakes the scan thread. When
    /// `spare` holds no entry storage and some is kept, it takes one kept storage.
    void push(DirectoryListing listing, ListingStorage& spare);

    /// When nothing is waiting, waits once, at most until `deadline`; then moves every waiting listing,
    /// in the order pushed, to the end of `into`.
    void takeAll(std::vector<DirectoryListing>& into, std::chrono::steady_clock::time_point deadline);

    /// Pushes no longer wait for room: the scan thread is done taking (it joins the workers next).
    void close();

    /// Keeps the storage of the handled listings for the workers (as far as the limit allows), then
    /// empties `handled`.
    void recycle(std::vector<DirectoryListing>& handled);

private:
    static std::size_t bytesOf(const ListingStorage& storage) {
        return storage.entries.capacity() * sizeof(ListedEntry) + storage.names.capacity();
    }

    std::mutex mutex_;
    std::condition_variable condition_;
    std::condition_variable room_;
    std::vector<DirectoryListing> listings_;
    std::size_t waitingEntries_ = 0;
    bool isClosed_ = false;
    std::vector<ListingStorage> spares_;
    std::size_t spareBytes_ = 0;
};

}  // namespace sablemere
