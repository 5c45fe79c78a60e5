#pragma once
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "SablemereCore/Scan/DirectoryListing.hpp"
#include "SablemereCore/Scan/DirectoryQueue.hpp"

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
///
/// Waking the scan thread for every listing cost each push a system call and a switch of threads, tens of
/// thousands per large scan, on the processors the workers read on. Listings therefore wake it in batches
/// (by count, entries or age). The last listings of a scan must not wait for a batch that no push completes:
/// a folder's final listing asks for `Wake::whenFoldersRunShort`, which wakes the scan thread when fewer
/// folders wait in the `DirectoryQueue` than there are workers, counted under both queues' locks as the
/// listing goes in. Counted before, by the worker, the count could be stale by then: the other workers could
/// have taken the last folders and handed in their listings meanwhile, and this one, the last, would have
/// waited for the scan thread's deadline, or for good on a clock that does not move as it should.
class ListingQueue {
public:
    enum class Wake : std::uint8_t { inBatch, now, whenFoldersRunShort };

    /// `folders`: the queue whose folders' listings come here, for `Wake::whenFoldersRunShort`; it must
    /// outlive this queue. Without it that wake is `inBatch`.
    explicit ListingQueue(const DirectoryQueue* folders = nullptr) : folders_(folders) {}

    /// Keeps at most this many bytes of storage for the workers.
    static constexpr std::size_t spareBytesLimit = std::size_t{16} << 20;
    /// A worker waits to push while this many entries wait for the scan thread (one listing always goes).
    static constexpr std::size_t waitingEntriesLimit = 32768;
    /// A waiting scan thread is woken once this many listings, or entries, wait, or the oldest waiting
    /// listing has waited this long, whichever comes first (or at once for `Wake::now`).
    static constexpr std::size_t wakeListings = 64;
    static constexpr std::size_t wakeEntries = 2048;
    static constexpr std::chrono::steady_clock::duration wakeDelay = std::chrono::milliseconds(1);

    /// Appends the listing, once the waiting entries are below the limit, and wakes the scan thread when
    /// `wake` or the batch asks for it. When `spare` holds no entry storage and some is kept, it takes one
    /// kept storage.
    void push(DirectoryListing listing, ListingStorage& spare, Wake wake = Wake::inBatch);

    /// When nothing is waiting, waits until a push wakes it, at most until `deadline`; then moves every
    /// waiting listing, in the order pushed, to the end of `into`.
    void takeAll(std::vector<DirectoryListing>& into, std::chrono::steady_clock::time_point deadline);

    /// Lets a waiting `takeAll` return now, with whatever is there: the scan thread has something to look at
    /// (a cancel) that no listing brings.
    void wake();

    /// Whether `takeAll` is waiting for a wake-up now.
    bool isTakerWaiting() const;

    /// Pushes no longer wait for room: the scan thread is done taking (it joins the workers next).
    void close();

    /// Keeps the storage of the handled listings for the workers (as far as the limit allows), then
    /// empties `handled`.
    void recycle(std::vector<DirectoryListing>& handled);

private:
    static std::size_t bytesOf(const ListingStorage& storage) {
        return storage.entries.capacity() * sizeof(ListedEntry) + storage.names.capacity();
    }

    const DirectoryQueue* folders_;
    mutable std::mutex mutex_;
    std::condition_variable condition_;
    std::condition_variable room_;
    std::vector<DirectoryListing> listings_;
    std::size_t waitingEntries_ = 0;
    std::chrono::steady_clock::time_point firstWaiting_;
    bool takerWaits_ = false;
    bool wakeAsked_ = false;
    bool isClosed_ = false;
    std::vector<ListingStorage> spares_;
    std::size_t spareBytes_ = 0;
};

}  // namespace sablemere
