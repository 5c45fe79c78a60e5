#pragma once
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "SablemereCore/Scan/DirectoryTask.hpp"
#include "SablemereCore/Scan/FileURL.hpp"
#include "SablemereCore/Scan/MountInfo.hpp"
#include "SablemereCore/Scan/ScanCoverage.hpp"
#include "SablemereCore/Scan/ScanOutcome.hpp"
#include "SablemereCore/Scan/ScanProgress.hpp"

namespace sablemere {

class DirectoryLister;
class DirectoryQueue;
class ListingQueue;
struct DirectoryListing;
struct ListingStorage;
struct PreviewTracker;
struct TreeBuilder;

/// How many worker threads read folders.
struct ScanWorkers {
    enum class Mode : std::uint8_t { fixed, adaptive };
    Mode mode = Mode::adaptive;
    /// For `fixed`: the number of workers (at least 1 runs).
    int count = 0;

    static ScanWorkers fixed(int count) { return ScanWorkers{Mode::fixed, count}; }
    /// 4 at first, tuned between 4 and 16 while the scan runs.
    static ScanWorkers adaptive() { return ScanWorkers{Mode::adaptive, 0}; }

    friend bool operator==(const ScanWorkers&, const ScanWorkers&) = default;
};

/// Every scan runs its threads below the GUI thread's priority; `background` scans at a higher nice value still,
/// and in the idle I/O class.
enum class ScanPriority : std::uint8_t { userInitiated, background };

/// Reads one folder or volume into a `ScanTree`. One scan thread owns the tree builder and decides
/// everything; worker threads only read folders. Workers take folders from a last-in-first-out queue and
/// hand back listings through a second queue; the scan thread adds the entries to the tree, queues the
/// subfolders, records unreadable items, publishes progress and previews, and tunes the workers.
///
/// A scanner is made, started (or run) once, and ends with one outcome. It is shared: the scan thread
/// started by `start` keeps it alive until the completion has run.
class FileScanner : public std::enable_shared_from_this<FileScanner> {
public:
    struct StopState {
        bool cancelled = false;
        bool sourceLost = false;

        friend bool operator==(const StopState&, const StopState&) = default;
    };

    /// The system services a scan uses, replaceable so that tests can inject failures.
    struct Services {
        /// Empty: the real calls.
        std::shared_ptr<const DirectoryLister> lister;
        /// Empty: the mount table.
        std::function<std::optional<MountInfo>(const std::string& path)> mountLookup;
        /// Empty: the user database's home folders. Arguments: a folder's path and, when known, the
        /// mount point of its volume.
        std::function<bool(std::string_view path, std::optional<std::string_view> volumeRoot)> isHomeFolder;
        /// Called on the scan thread of `start` for the length of the scan with the reason "Scanning
        /// disk usage"; what it answers is released when the scan ends (the application can hold an
        /// idle-sleep inhibitor there). Empty: nothing.
        std::function<std::shared_ptr<void>(ScanPriority priority, std::string_view reason)> beginActivity;
    };

    static std::shared_ptr<FileScanner> make(FileURL root, ScanCoverage coverage, ScanWorkers workers,
                                             bool makesPreviews, ScanPriority priority, Services services = {});
    virtual ~FileScanner();
    FileScanner(const FileScanner&) = delete;
    FileScanner& operator=(const FileScanner&) = delete;

    /// Runs the scan on a new thread named "Ferrowind scan" and calls `completion` there with the outcome,
    /// which then carries the content map of a completed scan. Returns at once. Only the first call starts.
    virtual void start(std::function<void(ScanOutcome)> completion);

    /// The scan itself, synchronously. Refused on the main thread: it answers at once with `rootUnreadable`.
    ScanOutcome run();

    /// Asks the scan to stop; any thread, any time. It then ends soon with `stopped`.
    virtual void cancel();

    const FileURL& root() const { return root_; }
    const ScanCoverage& coverage() const { return coverage_; }
    ScanProgress& progress() const { return *progress_; }
    const std::shared_ptr<ScanProgress>& sharedProgress() const { return progress_; }
    ScanWorkers workers() const { return workers_; }
    bool makesPreviews() const { return makesPreviews_; }
    ScanPriority priority() const { return priority_; }
    StopState stopState() const;

    /// Whether the root counts as hidden: it, or a folder between it and its volume's mount point, begins
    /// with ".", is a "Library" folder in a home folder, or is named in its parent's ".hidden" file.
    /// The mount point itself and "/" never count.
    static bool isRootHidden(std::string_view rootPath, const MountInfo& mount, const Services& services = {});

    /// For a partial scan: marks the root unread, makes the rows that lead to each covered root (once for
    /// roots that share them) and answers a start task for every covered root that exists.
    static std::vector<DirectoryTask> seedCoverage(std::string_view rootPath, TreeBuilder& builder,
                                                   PreviewTracker* tracker, const ScanCoverage& coverage,
                                                   const Services& services = {});

    /// Whether the source taken at the start is still there: the same file system at the same mount
    /// point, and the root still present.
    static bool sourceIsPresent(const std::string& rootPath, const MountInfo& mount, const Services& services = {});

    /// The size of each worker's listing buffer.
    static constexpr std::size_t listingBufferSize = 262144;

protected:
    FileScanner(FileURL root, ScanCoverage coverage, ScanWorkers workers, bool makesPreviews, ScanPriority priority,
                Services services);

private:
    struct Run;
    friend struct Run;

    /// `run`; with `makesContent`, the content of the rows is classified while the workers read, and the
    /// outcome of a completed scan carries the content map.
    ScanOutcome runScan(bool makesContent);

    bool isCancelled() const;
    bool isStoppedOrLost() const;
    bool hasLostSource() const;
    void markSourceLost();

    void workerLoop(DirectoryQueue& queue, ListingQueue& listings);
    DirectoryListing listDirectory(DirectoryTask task, char* buffer, ListingQueue& listings, ListingStorage& spare);

    FileURL root_;
    ScanCoverage coverage_;
    std::shared_ptr<ScanProgress> progress_;
    ScanWorkers workers_;
    bool makesPreviews_;
    ScanPriority priority_;
    Services services_;

    // Read by every worker at each step of a folder: flags rather than a lock that they would queue on.
    std::atomic<bool> cancelled_{false};
    std::atomic<bool> sourceLost_{false};

    // The listings of the scan running now, so that a cancel wakes its thread rather than waiting for the
    // thread's next look at the clock.
    std::mutex runningMutex_;
    ListingQueue* runningListings_ = nullptr;

    std::mutex threadMutex_;
    std::thread thread_;
};

}  // namespace sablemere
