#include "SablemereCore/Scan/FileScanner.hpp"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <fcntl.h>
#include <pthread.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/time.h>
#include <optional>
#include <system_error>
#include <unistd.h>
#include <unordered_map>
#include <unordered_set>

#include "SablemereCore/Maps/ContentClassifier.hpp"
#include "SablemereCore/Maps/ContentColumns.hpp"
#include "SablemereCore/Maps/ContentMap.hpp"
#include "SablemereCore/Platform/Clock.hpp"
#include "SablemereCore/Platform/DirectoryLister.hpp"
#include "SablemereCore/Platform/FileDescriptor.hpp"
#include "SablemereCore/Platform/Logger.hpp"
#include "SablemereCore/Platform/MainExecutor.hpp"
#include "SablemereCore/Platform/RealPath.hpp"
#include "SablemereCore/Platform/Text.hpp"
#include "SablemereCore/Platform/VolumeStatistics.hpp"
#include "SablemereCore/Scan/DirectoryListing.hpp"
#include "SablemereCore/Scan/DirectoryQueue.hpp"
#include "SablemereCore/Scan/HomeFolders.hpp"
#include "SablemereCore/Scan/ListingQueue.hpp"
#include "SablemereCore/Scan/PreviewTracker.hpp"
#include "SablemereCore/Scan/RunningScans.hpp"
#include "SablemereCore/Scan/ScanIssue.hpp"
#include "SablemereCore/Scan/ScanTree.hpp"
#include "SablemereCore/Scan/ScopeResolver.hpp"
#include "SablemereCore/Scan/TreeBuilder.hpp"
#include "SablemereCore/Scan/WorkerTuner.hpp"

namespace sablemere {
namespace {

using SteadyClock = std::chrono::steady_clock;
using namespace std::chrono_literals;

constexpr rlim_t openFileTarget = 10240;
// Descriptors a scan may hold at once without the table growing during the scan.
constexpr rlim_t descriptorReserve = 4096;
constexpr auto listingWait = 500ms;
constexpr auto firstPreviewDelay = 500ms;
constexpr auto tuningInterval = 1s;
constexpr std::string_view activityReason = "Scanning disk usage";
constexpr int backgroundNice = 10;
// A scan the user asked for still yields the processor to the GUI thread (nice 0), and to the threads that the
// GUI thread's painting waits for: on a machine with fewer processors than scan threads, equal weights kept
// the window waiting its turn behind every worker for a tenth of a second and more while the result was shown.
constexpr int userInitiatedNice = 4;
// The kernel's I/O priority values, spelled out here: newer <linux/ioprio.h> headers (Debian 12's
// 6.1.194 among them) define an inline function with a parameter named `class`, which no C++ compiler
// accepts.
constexpr int ioPriorityWhoProcess = 1;
constexpr int ioPriorityClassShift = 13;
constexpr int ioPriorityClassIdle = 3;
// Linux keeps 15 bytes of a thread name.
constexpr const char* scanThreadName = "Ferrowind scan";
constexpr const char* workerThreadName = "FW scan worker";
// A ".hidden" file longer than this is read only this far.
constexpr std::size_t hiddenFileLimit = 1 << 20;
constexpr std::string_view unreadableEntryName = "(unreadable entry)";
// Room reserved ahead for a volume's items is address space only until written, but a volume of a
// hundred million items should not take gigabytes of it for a scan of one folder.
constexpr std::int64_t expectedRowsLimit = std::int64_t{8} << 20;
// Room for the names of the expected rows: more than most names take.
constexpr std::size_t expectedNameBytes = 24;

FileScanner::Services withDefaults(FileScanner::Services services) {
    if (!services.lister) services.lister = systemDirectoryLister();
    if (!services.mountLookup) {
        services.mountLookup = [](const std::string& path) { return MountInfo::of(path); };
    }
    if (!services.isHomeFolder) {
        services.isHomeFolder = [](std::string_view path, std::optional<std::string_view> volumeRoot) {
            return HomeFolders::isHomeFolder(path, volumeRoot);
        };
    }
    return services;
}

Date now() { return SystemClock().now(); }

std::optional<Date> dateFromUnix(std::optional<std::int64_t> seconds) {
    if (!seconds) return std::nullopt;
    return Date::fromUnixSeconds(static_cast<double>(*seconds));
}

// Whole seconds since 1970 as the tree's date column holds them; a date beyond its range is no date.
std::int32_t referenceSecondsOf(std::optional<std::int64_t> unixSeconds) {
    if (!unixSeconds) return ListedEntry::noDate;
    const std::int64_t seconds = *unixSeconds - static_cast<std::int64_t>(referenceDateUnixSeconds);
    if (seconds <= INT32_MIN || seconds > INT32_MAX) return ListedEntry::noDate;
    return static_cast<std::int32_t>(seconds);
}

void nameThisThread(const char* name) { pthread_setname_np(pthread_self(), name); }

// Every scan's threads stay out of the way of the window; a background scan's of the user's work too: lower CPU
// priority and the idle I/O class, both per thread on Linux.
void lowerThisThreadsPriority(ScanPriority priority) {
    const auto tid = static_cast<id_t>(::gettid());
    const int nice = priority == ScanPriority::background ? backgroundNice : userInitiatedNice;
    // Only ever lower it: a process that already runs nicer stays as it is.
    errno = 0;
    const int current = ::getpriority(PRIO_PROCESS, tid);
    if (errno == 0 && current < nice) ::setpriority(PRIO_PROCESS, tid, nice);
    if (priority != ScanPriority::background) return;
    ::syscall(SYS_ioprio_set, ioPriorityWhoProcess, static_cast<int>(tid), ioPriorityClassIdle << ioPriorityClassShift);
}

// Every queued task keeps its parent folder open, so a wide scan needs more descriptors than the usual
// default of 1024.
void raiseOpenFileLimit() {
    struct rlimit limit;
    if (::getrlimit(RLIMIT_NOFILE, &limit) != 0) return;
    const rlim_t wanted = std::min(limit.rlim_max, openFileTarget);
    if (limit.rlim_cur >= wanted) return;
    limit.rlim_cur = wanted;
    ::setrlimit(RLIMIT_NOFILE, &limit);
}

// The kernel grows a process's descriptor table as descriptors are opened, and each growth waits for an
// RCU grace period while every other thread's open waits too: a scan whose workers open thousands of
// folders ran into that several times. Growing it once, early, costs one wait. Only an open that needs a
// larger table than the one in place waits for a growth, so this runs beside the scan's start, whose
// first few dozen descriptors fit the table a process starts with: the wait, often tens of milliseconds,
// no longer delays the scan. The table never shrinks, so later scans find it large enough.
void reserveDescriptorTable() {
    struct rlimit limit;
    if (::getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur < 2) return;
    const int highest = static_cast<int>(std::min<rlim_t>(limit.rlim_cur - 1, descriptorReserve - 1));
    const FileDescriptor probe(::open("/", O_PATH | O_CLOEXEC));
    if (!probe.valid()) return;
    // F_DUPFD takes the lowest free descriptor at or above `highest`: it never replaces one in use.
    const FileDescriptor high(::fcntl(probe.get(), F_DUPFD_CLOEXEC, highest));
}

double processorSeconds() {
    struct rusage usage;
    if (::getrusage(RUSAGE_SELF, &usage) != 0) return 0;
    auto seconds = [](const timeval& t) { return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) / 1e6; };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

std::string errorMessage(int errorNumber) { return std::system_category().message(errorNumber); }

std::string_view lastComponent(std::string_view path) {
    const auto slash = path.rfind('/');
    return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

// The folder that holds `path`; "/" for a top-level item, "" when the path has no slash.
std::string_view parentPath(std::string_view path) {
    const auto slash = path.rfind('/');
    if (slash == std::string_view::npos) return {};
    if (slash == 0) return "/";
    return path.substr(0, slash);
}

bool isPackageName(std::string_view name) { return hasPackageExtension(decodeUTF8(name)); }

// The names in a ".hidden" file: one per line, as the file managers write them.
std::unordered_set<std::string_view> hiddenNames(std::string_view contents) {
    std::unordered_set<std::string_view> names;
    while (!contents.empty()) {
        const auto end = contents.find('\n');
        std::string_view line = contents.substr(0, end);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        if (!line.empty()) names.insert(line);
        if (end == std::string_view::npos) break;
        contents.remove_prefix(end + 1);
    }
    return names;
}

// Whether `name` is listed in the ".hidden" file of the folder `folderPath`.
// The folder's path and the name are in the stored form; the ".hidden" file holds the names' bytes.
bool isNamedInHiddenFile(const DirectoryLister& lister, std::string_view folderPath, std::string_view name) {
    if (folderPath.empty()) return false;
    const int fd = lister.openDirectory(DirectoryLister::noParent, diskBytes(folderPath).c_str());
    if (fd < 0) return false;
    std::string contents;
    const int error = lister.readSmallFile(fd, ".hidden", hiddenFileLimit, contents);
    lister.closeDirectory(fd);
    return error == 0 && hiddenNames(contents).contains(diskBytes(name));
}

// The part of a worker's reading of one folder that outlives a batch: what decides entry kinds and
// hidden bits.
struct FolderContext {
    const DirectoryLister& lister;
    const FileScanner::Services& services;
    const DirectoryTask& task;
    int descriptor;
    std::uint64_t mountID = 0;
    bool hiddenLoaded = false;
    // Whether an entry read so far is a folder that will be opened relative to this one.
    bool holdsSubfolders = false;
    std::string hiddenContents;
    std::unordered_set<std::string_view> hidden;
    std::optional<std::string> pathText;
    // Each entry's status, written over by the lister for the next: clearing a fresh one per entry costs
    // more than the fields the scan reads from it.
    EntryStatus status;

    FolderContext(const DirectoryLister& lister, const FileScanner::Services& services, const DirectoryTask& task,
                  int descriptor)
        : lister(lister), services(services), task(task), descriptor(descriptor) {}

    void loadHiddenFile() {
        hiddenLoaded = true;
        if (lister.readSmallFile(descriptor, ".hidden", hiddenFileLimit, hiddenContents) == 0) {
            hidden = hiddenNames(hiddenContents);
        }
    }

    bool isHomeFolder() {
        if (!pathText) pathText = task.path->string();
        return services.isHomeFolder(*pathText, std::nullopt);
    }

    bool isHidden(std::string_view rawName, std::string_view name) {
        if (!hidden.empty() && hidden.contains(rawName)) return true;
        return name == "Library" && isHomeFolder();
    }
};

// Appends the entry's raw name and, when its stored form differs, that form too; answers the stored form. The listing's storage comes back from the scan thread, whose cache may still hold its lines:
// reading what was just written there waits until those lines are this thread's, so the entry's fields
// are written once each and the name is answered where it was read from whenever it can be.
std::string_view appendName(DirectoryListing& batch, ListedEntry& entry, std::string_view raw) {
    const auto rawOffset = static_cast<std::uint32_t>(batch.names.size());
    const auto rawLength = static_cast<std::uint32_t>(raw.size());
    entry.rawNameOffset = rawOffset;
    entry.rawNameLength = rawLength;
    batch.names.append(raw);
    // Nearly every name is its own stored form; only one that holds a code point of plane 16 (each begins
    // with these two bytes) may hold one the form reserves, so no other valid name is copied.
    if (isASCII(raw) || (raw.find("\xF4\x8F") == std::string_view::npos && isValidUTF8(raw))) [[likely]] {
        entry.nameOffset = rawOffset;
        entry.nameLength = rawLength;
        return raw;
    }
    const std::string stored = storedForm(raw);
    entry.nameOffset = static_cast<std::uint32_t>(batch.names.size());
    entry.nameLength = static_cast<std::uint32_t>(stored.size());
    batch.names.append(stored);
    return batch.name(entry);
}

// Turns one record into an entry of the batch; an entry that vanished since the folder was read is left out.
void parseEntry(const DirentRecord& record, FolderContext& folder, DirectoryListing& batch) {
    EntryStatus& status = folder.status;
    // The record's name is followed by its zero in the buffer, so it can go to the system as it is.
    const int error = folder.lister.statEntry(folder.descriptor, record.name.data(), status);
    if (error == ENOENT) return;
    ListedEntry& entry = batch.entries.emplace_back();
    const std::string_view name = appendName(batch, entry, record.name);
    if (error != 0) {
        entry.kind = NodeKind::other;
        entry.errorNumber = error;
        return;
    }
    entry.fileIdentifier = status.fileID.value_or(0);
    entry.modifiedSeconds = referenceSecondsOf(status.modifiedUnixSeconds);
    // A lister may hand on a birth time of 0 that stands for none; the tree's columns are filled from here
    // without the builder's check.
    if (const std::int32_t created = referenceSecondsOf(status.createdUnixSeconds); isKnownBirth(created)) {
        entry.createdSeconds = created;
    } else {
        entry.createdSeconds = ListedEntry::noDate;
    }
    entry.mountID = status.mountID;
    entry.hidden = folder.isHidden(record.name, name);
    switch (status.type) {
    case EntryType::directory: {
        // Another mount below the root is never read: bind mounts share the device, so the mount id and
        // the mount-root attribute decide, not the device number.
        const bool otherMount = status.isMountRoot || status.isAutomountTrigger ||
                                (folder.mountID != 0 && status.mountID != 0 && status.mountID != folder.mountID);
        if (otherMount) {
            // What lies past it, its own root folder included, belongs to another file system.
            entry.kind = NodeKind::mountPoint;
        } else {
            entry.kind = hasPackageExtension(name) ? NodeKind::package : NodeKind::directory;
            folder.holdsSubfolders = true;
            // A folder takes blocks of its own for its entries, which du and every file manager count.
            entry.hasAllocatedSize = status.allocatedBytes.has_value();
            entry.allocatedBytes = status.allocatedBytes.value_or(0);
        }
        return;
    }
    case EntryType::regular: entry.kind = NodeKind::file; break;
    case EntryType::symlink: entry.kind = NodeKind::symlink; break;
    case EntryType::other: entry.kind = NodeKind::other; break;
    }
    entry.hasAllocatedSize = status.allocatedBytes.has_value();
    entry.allocatedBytes = status.allocatedBytes.value_or(0);
    entry.hasLogicalSize = status.logicalBytes.has_value();
    entry.logicalBytes = status.logicalBytes.value_or(0);
}

void appendUnreadableEntry(DirectoryListing& batch) {
    ListedEntry& entry = batch.entries.emplace_back();
    appendName(batch, entry, unreadableEntryName);
    entry.kind = NodeKind::other;
    entry.errorNumber = EBADMSG;
}

bool isDotOrDotDot(std::string_view name) { return name == "." || name == ".."; }

// Marks the entries of a batch that the folder's ".hidden" file names.
void markHidden(const FolderContext& folder, DirectoryListing& batch) {
    if (folder.hidden.empty()) return;
    for (ListedEntry& entry : batch.entries) {
        if (entry.errorNumber == 0 && folder.hidden.contains(batch.rawName(entry))) entry.hidden = true;
    }
}

// Parses the records of one read into `batch`; answers whether any record was an entry.
bool parseRecords(const char* buffer, std::size_t length, FolderContext& folder, DirectoryListing& batch) {
    // The storage goes back and forth between workers and the scan thread: growing it to a few sizes
    // rather than to each folder's lets most batches fit the storage they get.
    constexpr std::size_t leastEntries = 64;
    const std::size_t entries = std::max(length / 32, leastEntries);
    if (batch.entries.capacity() < entries) batch.entries.reserve(std::max(entries, 2 * batch.entries.capacity()));
    const std::size_t nameBytes = std::max(length / 2, leastEntries * 32);
    if (batch.names.capacity() < nameBytes) batch.names.reserve(std::max(nameBytes, 2 * batch.names.capacity()));
    bool any = false;
    bool holdsHiddenFile = false;
    DirentCursor cursor(buffer, length);
    DirentRecord record;
    for (auto step = cursor.next(record); step != DirentCursor::Step::end; step = cursor.next(record)) {
        if (step == DirentCursor::Step::damaged) {
            appendUnreadableEntry(batch);
            any = true;
            continue;
        }
        if (isDotOrDotDot(record.name)) continue;
        any = true;
        if (record.name == ".hidden") holdsHiddenFile = true;
        parseEntry(record, folder, batch);
    }
    // The names in ".hidden" are known only once it has been seen: mark the batch it came in afterwards.
    if (holdsHiddenFile && !folder.hiddenLoaded) {
        folder.loadHiddenFile();
        markHidden(folder, batch);
    }
    return any;
}

}  // namespace

// ---------------------------------------------------------------------------------------------------------
// The scanner

std::shared_ptr<FileScanner> FileScanner::make(FileURL root, ScanCoverage coverage, ScanWorkers workers,
                                               bool makesPreviews, ScanPriority priority, Services services) {
    return std::shared_ptr<FileScanner>(
        new FileScanner(std::move(root), std::move(coverage), workers, makesPreviews, priority, std::move(services)));
}

FileScanner::FileScanner(FileURL root, ScanCoverage coverage, ScanWorkers workers, bool makesPreviews,
                         ScanPriority priority, Services services)
    : root_(std::move(root)), coverage_(std::move(coverage)), progress_(std::make_shared<ScanProgress>()),
      workers_(workers), makesPreviews_(makesPreviews), priority_(priority), services_(withDefaults(std::move(services))) {}

FileScanner::~FileScanner() {
    std::lock_guard lock(threadMutex_);
    if (!thread_.joinable()) return;
    // The scan thread holds the scanner until its completion has run; when it lets go last, the scanner
    // dies on that thread, which is just ending and cannot join itself.
    if (thread_.get_id() == std::this_thread::get_id()) {
        thread_.detach();
    } else {
        thread_.join();
    }
}

void FileScanner::start(std::function<void(ScanOutcome)> completion) {
    std::unique_lock lock(threadMutex_);
    if (thread_.joinable()) {
        log(LogCategory::scan, LogLevel::fault, "A scanner was started twice; the second start is ignored");
        return;
    }
    auto body = [self = shared_from_this(), completion]() mutable {
        nameThisThread(scanThreadName);
        lowerThisThreadsPriority(self->priority_);
        ScanOutcome outcome;
        std::optional<RunningScans::Entry> running(std::in_place, *self);
        {
            std::shared_ptr<void> activity;
            if (self->services_.beginActivity) activity = self->services_.beginActivity(self->priority_, activityReason);
            outcome = self->runScan(true);
        }
        completion(std::move(outcome));
        completion = nullptr;
        running.reset();
        self.reset();
    };
    try {
        thread_ = std::thread(std::move(body));
    } catch (const std::system_error& error) {
        // No thread to scan on: the caller still gets its one outcome, here and now.
        lock.unlock();
        log(LogCategory::scan, LogLevel::error, "A scan thread could not be started: " + error.code().message());
        const Date time = now();
        completion(ScanOutcome(ScanOutcome::RootUnreadable{IssueKind::other, error.code().message()}, nullptr, time,
                               time, 0));
    }
}

void FileScanner::cancel() {
    cancelled_.store(true, std::memory_order_release);
    std::lock_guard lock(runningMutex_);
    if (runningListings_) runningListings_->wake();
}

FileScanner::StopState FileScanner::stopState() const {
    return StopState{cancelled_.load(std::memory_order_acquire), sourceLost_.load(std::memory_order_acquire)};
}

bool FileScanner::isCancelled() const { return cancelled_.load(std::memory_order_acquire); }

bool FileScanner::hasLostSource() const { return sourceLost_.load(std::memory_order_acquire); }

bool FileScanner::isStoppedOrLost() const { return isCancelled() || hasLostSource(); }

void FileScanner::markSourceLost() { sourceLost_.store(true, std::memory_order_release); }

// ---------------------------------------------------------------------------------------------------------
// Workers

void FileScanner::workerLoop(DirectoryQueue& queue, ListingQueue& listings) {
    nameThisThread(workerThreadName);
    lowerThisThreadsPriority(priority_);
    const auto buffer = std::make_unique_for_overwrite<char[]>(listingBufferSize);
    ListingStorage spare;
    while (auto task = queue.take()) {
        const NodeID node = task->node;
        const std::shared_ptr<const FolderPath> path = task->path;
        DirectoryListing final;
        try {
            final = listDirectory(std::move(*task), buffer.get(), listings, spare);
        } catch (const std::bad_alloc&) {
            // The scan thread waits for a final listing of every folder it queued: a worker must deliver
            // one even when it cannot finish the folder.
            final = DirectoryListing{};
            final.task.node = node;
            final.task.path = path;
            final.isFinal = true;
            final.error = ENOMEM;
        }
        // The scan thread turns this listing's subfolders into tasks: when few are left for the workers,
        // it should do so now rather than with the next batch.
        listings.push(std::move(final), spare, ListingQueue::Wake::whenFoldersRunShort);
    }
}

DirectoryListing FileScanner::listDirectory(DirectoryTask task, char* buffer, ListingQueue& listings,
                                            ListingStorage& spare) {
    const DirectoryLister& lister = *services_.lister;
    DirectoryListing current;
    current.isFinal = true;

    if (isStoppedOrLost()) {
        current.task = std::move(task);
        current.wasStopped = true;
        return current;
    }
    progress_->setCurrentPath(task.path);

    const int fd = task.parent ? lister.openDirectory(task.parent->descriptor(), task.name.c_str())
                               : lister.openDirectory(DirectoryLister::noParent, task.name.c_str());
    if (fd < 0) {
        current.task = std::move(task);
        current.error = -fd;
        return current;
    }
    auto handle = std::make_shared<const DirectoryHandle>(lister, fd);
    if (isCancelled()) {
        current.task = std::move(task);
        current.handle = std::move(handle);
        current.wasStopped = true;
        return current;
    }

    FolderContext folder(lister, services_, task, fd);
    folder.mountID = task.mountID;
    if (folder.mountID == 0) {
        EntryStatus own;
        if (lister.statDescriptor(fd, own) == 0) folder.mountID = own.mountID;
    }

    bool hadEntries = false;
    bool pushedBatch = false;
    std::optional<DirectoryListing> held;
    // A batch gets the task and the handle only when it leaves: most folders come in one batch, the final
    // one, which takes them over rather than copying strings and counted pointers shared with the scan thread.
    auto makeListing = [&]() {
        DirectoryListing listing;
        listing.entries = std::move(spare.entries);
        listing.names = std::move(spare.names);
        spare = ListingStorage{};
        return listing;
    };
    auto ending = [&](std::optional<std::int32_t> error, bool stopped) {
        DirectoryListing listing = held ? std::move(*held) : makeListing();
        listing.isFinal = true;
        listing.hadEntries = hadEntries;
        listing.error = error;
        listing.wasStopped = stopped;
        // The final listing carries the task itself (the others hold copies).
        listing.task = std::move(task);
        // A folder that came in this one batch and has no subfolder to open is closed here, by the worker,
        // rather than by the scan thread that every folder passes through.
        if (pushedBatch || folder.holdsSubfolders) listing.handle = std::move(handle);
        return listing;
    };

    for (;;) {
        if (hasLostSource()) return ending(std::nullopt, true);
        const long n = lister.readEntries(fd, buffer, listingBufferSize);
        if (n == 0) return ending(std::nullopt, false);
        if (n < 0) return ending(static_cast<std::int32_t>(-n), false);
        if (held) {
            // A folder of several batches may name its hidden entries in a ".hidden" file that comes in a
            // later batch: look for it once, before the first batch leaves.
            if (!folder.hiddenLoaded) {
                folder.loadHiddenFile();
                markHidden(folder, *held);
            }
            held->isFinal = false;
            held->hadEntries = true;
            held->task = task;
            held->handle = handle;
            listings.push(std::move(*held), spare);
            pushedBatch = true;
            held.reset();
            if (isStoppedOrLost()) return ending(std::nullopt, true);
        }
        DirectoryListing batch = makeListing();
        if (parseRecords(buffer, static_cast<std::size_t>(n), folder, batch)) hadEntries = true;
        held = std::move(batch);
        if (isCancelled()) return ending(std::nullopt, true);
    }
}

// ---------------------------------------------------------------------------------------------------------
// The scan thread

namespace {

// Closes the queues and joins every worker on whatever path the scan leaves by.
class WorkerThreads {
public:
    WorkerThreads(DirectoryQueue& queue, ListingQueue& listings) : queue_(queue), listings_(listings) {}
    ~WorkerThreads() { closeAndJoin(); }
    WorkerThreads(const WorkerThreads&) = delete;
    WorkerThreads& operator=(const WorkerThreads&) = delete;

    void add(std::thread thread) { threads_.push_back(std::move(thread)); }

    void closeAndJoin() {
        queue_.close();
        // A worker waiting for room to hand in a listing would otherwise wait for good.
        listings_.close();
        for (auto& thread : threads_) {
            if (thread.joinable()) thread.join();
        }
        threads_.clear();
    }

private:
    DirectoryQueue& queue_;
    ListingQueue& listings_;
    std::vector<std::thread> threads_;
};

}  // namespace

namespace {

// The builder's `append` for the first `count` entries of a listing, column by column and without turning
// the worker's ready-made values back into optionals and dates: this runs for every entry of the scan on
// the one thread that every entry passes through. The caller has checked that the rows fit.
void appendEntries(TreeBuilder& tree, NodeID parent, const DirectoryListing& listing, std::size_t count) {
    const ListedEntry* entries = listing.entries.data();
    // The worker made the names valid UTF-8.
    for (std::size_t i = 0; i < count; ++i) tree.names.appendValid(listing.name(entries[i]));

    const std::size_t first = tree.parents.size();
    const std::size_t rows = first + count;
    tree.parents.resize(rows, parent.rawValue);
    tree.kinds.resize(rows);
    tree.nodeFlags.resize(rows);
    tree.allocated.resize(rows);
    tree.logical.resize(rows);
    tree.fileIDs.resize(rows);
    tree.modified.resize(rows);
    tree.created.resize(rows);
    tree.hidden.resize(rows);
    NodeKind* kinds = tree.kinds.data() + first;
    NodeFlags* flags = tree.nodeFlags.data() + first;
    std::int64_t* allocated = tree.allocated.data() + first;
    std::int64_t* logical = tree.logical.data() + first;
    std::uint64_t* fileIDs = tree.fileIDs.data() + first;
    std::int32_t* modified = tree.modified.data() + first;
    std::int32_t* created = tree.created.data() + first;
    std::uint8_t* hidden = tree.hidden.data() + first;
    for (std::size_t i = 0; i < count; ++i) {
        const ListedEntry& entry = entries[i];
        NodeFlags own;
        if (isFolderLike(entry.kind)) {
            // A folder's own blocks, when its file system reports them; none reported counts as none, unflagged,
            // as folders were counted before their blocks were.
            if (entry.hasAllocatedSize) allocated[i] = std::max<std::int64_t>(entry.allocatedBytes, 0);
        } else if (isLeafKind(entry.kind)) {
            if (entry.hasAllocatedSize) {
                allocated[i] = std::max<std::int64_t>(entry.allocatedBytes, 0);
            } else {
                own.insert(NodeFlags::allocatedUnknown);
            }
            if (entry.hasLogicalSize) {
                logical[i] = std::max<std::int64_t>(entry.logicalBytes, 0);
            } else {
                own.insert(NodeFlags::logicalUnknown);
            }
        }
        kinds[i] = entry.kind;
        flags[i] = own;
        fileIDs[i] = entry.fileIdentifier;
        modified[i] = entry.modifiedSeconds;
        created[i] = entry.createdSeconds;
        hidden[i] = entry.hidden ? 1 : 0;
    }
}

}  // namespace

struct FileScanner::Run {
    FileScanner& scanner;
    const Services& services;
    // The root as the system takes it, and in the stored form that the tree and the mount table use.
    std::string rootPath;
    std::string rootText;
    Date startedAt;

    MountInfo mount;
    std::optional<TreeBuilder> builder;
    std::optional<PreviewTracker> tracker;
    DirectoryQueue queue;
    ListingQueue listings{&queue};
    WorkerThreads threads{queue, listings};
    int workerTarget = 0;

    std::int64_t pending = 0;
    std::unordered_set<std::int32_t> startRows;
    std::size_t failedStarts = 0;
    std::optional<ScanOutcome::RootUnreadable> rootFailure;
    ScanOutcome::Status finalStatus = ScanOutcome::Completed{};
    bool stopping = false;
    bool rowLimitReached = false;
    bool reportedIdleWorkers = false;
    std::int64_t entryCount = 0;
    std::unordered_map<int, std::string> messages;

    std::int64_t lastPreviewVersion = 0;
    SteadyClock::time_point nextPreview;

    WorkerTuner tuner;
    SteadyClock::time_point lastTuning;
    double lastProcessorSeconds = 0;
    std::int64_t lastTuningCount = 0;

    std::vector<DirectoryTask> newTasks;

    bool makesContent = false;
    // The content of the rows appended so far; given up (and made from the finished tree instead) when
    // memory runs out.
    std::optional<ContentColumns> content;

    Run(FileScanner& scanner, std::string rootText, Date startedAt, bool makesContent)
        : scanner(scanner), services(scanner.services_), rootPath(diskBytes(rootText)), rootText(std::move(rootText)), startedAt(startedAt),
          makesContent(makesContent) {
        std::lock_guard lock(scanner.runningMutex_);
        scanner.runningListings_ = &listings;
    }
    ~Run() {
        std::lock_guard lock(scanner.runningMutex_);
        scanner.runningListings_ = nullptr;
    }
    Run(const Run&) = delete;
    Run& operator=(const Run&) = delete;

    // Every error number is described once per scan.
    const std::string& message(int errorNumber) {
        auto it = messages.find(errorNumber);
        if (it == messages.end()) it = messages.emplace(errorNumber, errorMessage(errorNumber)).first;
        return it->second;
    }

    ScanOutcome rootUnreadable(IssueKind kind, std::string text) const {
        return ScanOutcome(ScanOutcome::RootUnreadable{kind, std::move(text)}, nullptr, startedAt, now(), 0);
    }

    void setWorkerTarget(int target) {
        workerTarget = target;
        const int added = queue.setWorkerTarget(target);
        for (int i = 0; i < added; ++i) {
            try {
                threads.add(std::thread([this] { scanner.workerLoop(queue, listings); }));
            } catch (const std::system_error& error) {
                // The system refuses more threads: the scan goes on with the workers it has.
                log(LogCategory::scan, LogLevel::error, "A scan worker could not be started: " + error.code().message());
                queue.abandonWorkers(added - i);
                break;
            }
        }
    }

    void handle(DirectoryListing& listing);
    void classifyContent();
    void addContentMap(ScanOutcome& outcome);
    void makePreviewIfDue();
    void tune();
    ScanOutcome run();
};

void FileScanner::Run::handle(DirectoryListing& listing) {
    TreeBuilder& tree = *builder;
    const NodeID folder = listing.task.node;
    if (listing.isFinal) --pending;

    // A tree holds at most INT32_MAX rows: what does not fit stays unread, and the scan winds down.
    const std::size_t room = static_cast<std::size_t>(TreeBuilder::maximumRows) - tree.parents.size();
    const std::size_t count = std::min(listing.entries.size(), room);
    tree.reserveAhead(count, listing.names.size());
    const std::int32_t firstRow = tree.count();
    appendEntries(tree, folder, listing, count);
    entryCount += static_cast<std::int64_t>(count);
    for (std::size_t i = 0; i < count; ++i) {
        const ListedEntry& entry = listing.entries[i];
        const NodeID row{firstRow + static_cast<std::int32_t>(i)};
        bool willBeListed = false;
        if (entry.errorNumber != 0) {
            const int errorNumber = entry.errorNumber;
            IssueKind kind = issueKindFromErrno(errorNumber);
            if (kind == IssueKind::other) kind = IssueKind::metadataUnavailable;
            tree.recordIssue(row, kind, errorNumber, message(errorNumber));
            if (kind == IssueKind::permissionDenied && tracker &&
                tracker->inaccessible.size() < PreviewTracker::inaccessibleLimit) {
                tracker->addInaccessible(
                    InaccessibleItem{storedForm(listing.task.path->joining(listing.rawName(entry))), errorNumber});
            }
        } else if (isFolderLike(entry.kind)) {
            if (!stopping) {
                const std::string_view rawName = listing.rawName(entry);
                newTasks.push_back(DirectoryTask{row, listing.handle, std::string(rawName),
                                                 FolderPath::child(listing.task.path, rawName), entry.mountID});
                willBeListed = true;
            } else {
                tree.markContentsUnread(row);
            }
        }
        if (tracker) {
            tracker->recordEntry(folder.rawValue, listing.name(entry), entry.kind, entry.allocatedSize(),
                                 entry.logicalSize(), entry.fileID(), willBeListed);
        }
    }
    if (count < listing.entries.size()) {
        if (!rowLimitReached) {
            log(LogCategory::scan, LogLevel::error, "The scan reached the largest tree it can hold");
            rowLimitReached = true;
        }
        tree.markContentsUnread(folder);
        if (!stopping) {
            stopping = true;
            finalStatus = ScanOutcome::Stopped{};
            scanner.cancel();
        }
    }

    if (listing.isFinal && tracker) tracker->finishFolder(folder.rawValue, !listing.error && !listing.wasStopped);
    if (listing.wasStopped) tree.markContentsUnread(folder);
    if (listing.error) {
        const int errorNumber = *listing.error;
        const IssueKind kind = issueKindFromErrno(errorNumber);
        if (startRows.contains(folder.rawValue) && !listing.hadEntries) {
            ++failedStarts;
            if (failedStarts == startRows.size()) rootFailure = ScanOutcome::RootUnreadable{kind, message(errorNumber)};
        }
        tree.markContentsUnread(folder);
        tree.recordIssue(folder, kind, errorNumber, message(errorNumber));
        if (kind == IssueKind::permissionDenied && tracker &&
            tracker->inaccessible.size() < PreviewTracker::inaccessibleLimit) {
            tracker->addInaccessible(InaccessibleItem{storedForm(listing.task.path->string()), errorNumber});
        }
        if (!stopping && !FileScanner::sourceIsPresent(rootText, mount, services)) {
            finalStatus = ScanOutcome::SourceUnavailable{message(errorNumber)};
            scanner.markSourceLost();
            stopping = true;
        }
    }
}

void FileScanner::Run::classifyContent() {
    if (!content) return;
    try {
        content->extend(builder->names, builder->parents, builder->kinds);
    } catch (const std::bad_alloc&) {
        content.reset();
    }
}

void FileScanner::Run::addContentMap(ScanOutcome& outcome) {
    try {
        ContentColumns columns = content ? std::move(*content) : ContentColumns();
        outcome.content = std::make_shared<const ContentMap>(*outcome.tree, std::move(columns),
                                                             ContentMap::kDefaultThreshold);
    } catch (const std::bad_alloc&) {
        // The scan itself stands; the content analysis can be made again later.
        log(LogCategory::scan, LogLevel::error, "The content map of a scan ran out of memory");
    }
    content.reset();
}

void FileScanner::Run::makePreviewIfDue() {
    if (!tracker || tracker->version == lastPreviewVersion) return;
    const auto begin = SteadyClock::now();
    if (begin < nextPreview) return;
    scanner.progress_->setLatestPreview(tracker->makePreview(scanner.root_, scanner.coverage_, entryCount));
    const auto end = SteadyClock::now();
    // Previews take at most about a tenth of the scan thread's time.
    nextPreview = end + std::max<SteadyClock::duration>(1s, 10 * (end - begin));
    lastPreviewVersion = tracker->version;
}

void FileScanner::Run::tune() {
    const auto time = SteadyClock::now();
    if (time - lastTuning < tuningInterval) return;
    const double seconds = std::chrono::duration<double>(time - lastTuning).count();
    const double processor = processorSeconds();
    const double throughput = static_cast<double>(entryCount - lastTuningCount) / seconds;
    const double load = (processor - lastProcessorSeconds) / (seconds * workerTarget);
    const auto queued = static_cast<long>(queue.queuedCount());
    const int answer = tuner.next(queued, throughput, load);
    if (answer != workerTarget) setWorkerTarget(answer);
    lastTuning = time;
    lastProcessorSeconds = processor;
    lastTuningCount = entryCount;
}

ScanOutcome FileScanner::Run::run() {
    const DirectoryLister& lister = *services.lister;

    EntryStatus rootStatus;
    if (const int error = lister.statEntry(DirectoryLister::noParent, rootPath.c_str(), rootStatus); error != 0) {
        const auto classified = ScanIssue::classify(error);
        return rootUnreadable(classified.kind, classified.message);
    }
    if (rootStatus.type != EntryType::directory) return rootUnreadable(IssueKind::other, message(ENOTDIR));
    auto foundMount = services.mountLookup(rootText);
    if (!foundMount) return rootUnreadable(IssueKind::volumeUnavailable, message(ENXIO));
    mount = std::move(*foundMount);
    const bool whole = scanner.coverage_.isComplete();
    if (whole) {
        const int fd = lister.openDirectory(DirectoryLister::noParent, rootPath.c_str());
        if (fd < 0) return rootUnreadable(issueKindFromErrno(-fd), message(-fd));
        lister.closeDirectory(fd);
    }

    std::string rootName = storedFormOfGiven(scanner.root_.lastPathComponent());
    if (rootName.empty()) rootName = rootText;
    const NodeKind rootKind = hasPackageExtension(rootName) ? NodeKind::package : NodeKind::directory;
    // A scan never reads past its volume, so the volume's count of items bounds its rows (hard links
    // aside): room for that many, reserved at once, spares the one thread that every entry passes through
    // the copies of columns growing by doubling. Room never written is address space only, and what the
    // rows by far did not take is given back when the tree is finished.
    const std::int64_t expectedRows = std::min(volumeItemsInUse(rootPath).value_or(0), expectedRowsLimit);
    builder.emplace(rootName, rootKind, rootStatus.fileID, expectedRows);
    builder->names.reserve(static_cast<std::size_t>(expectedRows), static_cast<std::size_t>(expectedRows) * expectedNameBytes);
    // The root's own blocks count as every folder's do.
    if (rootStatus.allocatedBytes) builder->addSizes(NodeID::root, std::max<std::int64_t>(*rootStatus.allocatedBytes, 0), 0, false);
    builder->setDetails(NodeID::root, dateFromUnix(rootStatus.modifiedUnixSeconds),
                        dateFromUnix(rootStatus.createdUnixSeconds), FileScanner::isRootHidden(rootText, mount, services));
    if (makesContent) {
        // Each name is classified as its row arrives, beside the workers, rather than all of them after the
        // scan, when nothing else is left to do.
        content.emplace();
        content->reserve(static_cast<std::size_t>(expectedRows));
    }

    const ScanWorkers workers = scanner.workers_;
    setWorkerTarget(workers.mode == ScanWorkers::Mode::fixed ? std::max(workers.count, 1) : WorkerTuner::initialWorkers);
    if (queue.workerCount() == 0) return rootUnreadable(IssueKind::other, message(EAGAIN));
    if (scanner.makesPreviews_) {
        tracker.emplace(rootName, rootKind, rootStatus.fileID);
        if (rootStatus.allocatedBytes) {
            tracker->builder.addSizes(NodeID::root, std::max<std::int64_t>(*rootStatus.allocatedBytes, 0), 0, false);
        }
        // Previews are finished while the workers read: on the scan thread alone, never on the processors
        // the workers use. Only the finished scan spreads its finishing over the machine.
        tracker->builder.finishThreads = 1;
    }

    std::vector<DirectoryTask> startTasks;
    if (whole) {
        startTasks.push_back(DirectoryTask{NodeID::root, nullptr, rootPath, FolderPath::root(rootPath), rootStatus.mountID});
    } else {
        startTasks = FileScanner::seedCoverage(rootText, *builder, tracker ? &*tracker : nullptr, scanner.coverage_, services);
        if (startTasks.empty()) {
            threads.closeAndJoin();
            return rootUnreadable(IssueKind::other, message(ENOENT));
        }
    }
    pending = static_cast<std::int64_t>(startTasks.size());
    for (const auto& task : startTasks) startRows.insert(task.node.rawValue);
    queue.push(startTasks);

    lastTuning = SteadyClock::now();
    lastProcessorSeconds = processorSeconds();
    nextPreview = lastTuning + firstPreviewDelay;

    std::vector<DirectoryListing> round;
    while (pending > 0) {
        listings.takeAll(round, SteadyClock::now() + listingWait);
        // A round that brought nothing: folders waiting while workers sleep would then be a lost wake-up of
        // the queue, and the scan would wait for good for a folder no worker reads. Waking every worker costs
        // nothing here. (Right after a cancel the workers woken by the last push may not have run yet.)
        if (round.empty() && queue.wakeIdleWorkersIfWorkWaits() && !scanner.isCancelled() && !reportedIdleWorkers) {
            log(LogCategory::scan, LogLevel::notice, "Folders waited a round while scan workers slept; woke them");
            reportedIdleWorkers = true;
        }
        if (!stopping && scanner.isCancelled()) {
            finalStatus = ScanOutcome::Stopped{};
            stopping = true;
        }
        for (auto& listing : round) handle(listing);
        // Finishing then finds its columns' memory written, a round at a time, beside the workers.
        builder->prepareFinish();
        classifyContent();
        // Folders whose last listing has been handled close here, unless a queued subfolder holds them.
        listings.recycle(round);
        pending += static_cast<std::int64_t>(newTasks.size());
        queue.push(newTasks);
        scanner.progress_->setItemCount(entryCount);
        if (!stopping) {
            makePreviewIfDue();
            if (workers.mode == ScanWorkers::Mode::adaptive) tune();
        }
    }
    threads.closeAndJoin();

    if (!rootFailure || entryCount > 0) {
        auto tree = builder->finish(scanner.root_, scanner.coverage_, true);
        ScanOutcome outcome(finalStatus, std::move(tree), startedAt, now(), entryCount);
        if (makesContent && outcome.isCompleted()) addContentMap(outcome);
        return outcome;
    }
    return rootUnreadable(rootFailure->kind, rootFailure->message);
}

ScanOutcome FileScanner::run() { return runScan(false); }

ScanOutcome FileScanner::runScan(bool makesContent) {
    const Date startedAt = now();
    if (mainExecutor().isMainThread()) {
        log(LogCategory::scan, LogLevel::fault, "FileScanner::run was called on the main thread and refused");
        return ScanOutcome(ScanOutcome::RootUnreadable{IssueKind::other, errorMessage(EDEADLK)}, nullptr, startedAt,
                           startedAt, 0);
    }
    raiseOpenFileLimit();
    std::jthread reserving;
    try {
        reserving = std::jthread(reserveDescriptorTable);
    } catch (const std::system_error&) {
        reserveDescriptorTable();
    }
    std::string rootPath = storedFormOfGiven(withoutTrailingSlashes(root_.path));
    // The workers have been joined by the time either failure arrives here; what was read cannot be
    // finished into a tree.
    try {
        Run scan(*this, std::move(rootPath), startedAt, makesContent);
        return scan.run();
    } catch (const std::bad_alloc&) {
        log(LogCategory::scan, LogLevel::error, "A scan ran out of memory");
        return ScanOutcome(ScanOutcome::RootUnreadable{IssueKind::other, errorMessage(ENOMEM)}, nullptr, startedAt,
                           now(), 0);
    } catch (const std::system_error& error) {
        log(LogCategory::scan, LogLevel::error, "A scan failed: " + error.code().message());
        return ScanOutcome(ScanOutcome::RootUnreadable{IssueKind::other, error.code().message()}, nullptr, startedAt,
                           now(), 0);
    }
}

// ---------------------------------------------------------------------------------------------------------
// The root and the covered roots

bool FileScanner::isRootHidden(std::string_view rootPath, const MountInfo& mount, const Services& given) {
    const Services services = withDefaults(given);
    const std::string resolvedRoot = FileURL::directory(std::string(rootPath)).realPath().value_or(std::string(rootPath));
    const std::string resolvedMount = FileURL::directory(mount.mountPoint).realPath().value_or(mount.mountPoint);
    const std::string canonicalMount = ScopeResolver::canonicalPath(resolvedMount);
    std::string folder = ScopeResolver::canonicalPath(resolvedRoot);
    while (!folder.empty()) {
        if (folder == resolvedMount || folder == canonicalMount || folder == "/") return false;
        const std::string_view name = lastComponent(folder);
        const std::string parent(parentPath(folder));
        if (name.starts_with('.')) return true;
        if (name == "Library" && !parent.empty() && services.isHomeFolder(parent, resolvedMount)) return true;
        if (isNamedInHiddenFile(*services.lister, parent, name)) return true;
        if (parent == folder) return false;
        folder = parent;
    }
    return false;
}

std::vector<DirectoryTask> FileScanner::seedCoverage(std::string_view rootPath, TreeBuilder& builder,
                                                     PreviewTracker* tracker, const ScanCoverage& coverage,
                                                     const Services& given) {
    const Services services = withDefaults(given);
    const DirectoryLister& lister = *services.lister;
    builder.markContentsUnread(NodeID::root);
    if (tracker) tracker->finishFolder(0, false);

    std::unordered_map<std::string, NodeID> rows{{std::string(), NodeID::root}};
    std::vector<DirectoryTask> tasks;
    for (const std::string& relative : coverage.roots) {
        const std::string fullPath = diskBytes(joinedPath(rootPath, relative));
        EntryStatus status;
        const int error = lister.statEntry(DirectoryLister::noParent, fullPath.c_str(), status);
        if (error == ENOENT) continue;
        const bool isPackage = error == 0 && status.type == EntryType::directory && isPackageName(lastComponent(fullPath));
        const std::optional<std::uint64_t> fileID = error == 0 ? status.fileID : std::nullopt;

        std::vector<std::string_view> components;
        for (std::string_view rest = relative; !rest.empty();) {
            const auto slash = rest.find('/');
            const std::string_view component = rest.substr(0, slash);
            if (!component.empty()) components.push_back(component);
            if (slash == std::string_view::npos) break;
            rest.remove_prefix(slash + 1);
        }
        NodeID current = NodeID::root;
        std::string prefix;
        for (std::size_t i = 0; i < components.size(); ++i) {
            const std::string_view component = components[i];
            if (!prefix.empty()) prefix += '/';
            prefix += component;
            if (auto found = rows.find(prefix); found != rows.end()) {
                current = found->second;
                continue;
            }
            if (builder.isFull()) return tasks;
            const bool last = i + 1 == components.size();
            const NodeKind kind = last && isPackage ? NodeKind::package : NodeKind::directory;
            const std::string prefixPath = joinedPath(rootPath, prefix);
            EntryStatus own;
            const bool statted = lister.statEntry(DirectoryLister::noParent, diskBytes(prefixPath).c_str(), own) == 0;
            const std::string_view holder = parentPath(prefixPath);
            bool hidden = statted && isNamedInHiddenFile(lister, holder, component);
            if (!hidden && component == "Library") hidden = services.isHomeFolder(holder, std::nullopt);
            const std::string name(component);
            const NodeID row = builder.append(current, name, kind, std::nullopt, std::nullopt,
                                              last ? fileID : std::nullopt,
                                              statted ? dateFromUnix(own.modifiedUnixSeconds) : std::nullopt,
                                              statted ? dateFromUnix(own.createdUnixSeconds) : std::nullopt, hidden);
            const std::optional<std::int64_t> ownBlocks = statted ? own.allocatedBytes : std::nullopt;
            if (ownBlocks) builder.addSizes(row, std::max<std::int64_t>(*ownBlocks, 0), 0, false);
            if (!last) builder.markContentsUnread(row);
            if (tracker) {
                tracker->recordEntry(current.rawValue, name, kind, ownBlocks, std::nullopt, last ? fileID : std::nullopt,
                                     last);
            }
            rows.emplace(prefix, row);
            current = row;
        }
        tasks.push_back(DirectoryTask{current, nullptr, fullPath, FolderPath::root(fullPath), 0});
    }
    return tasks;
}

bool FileScanner::sourceIsPresent(const std::string& rootPath, const MountInfo& mount, const Services& given) {
    const auto& lookup = given.mountLookup ? given.mountLookup : withDefaults({}).mountLookup;
    const auto current = lookup(rootPath);
    if (!current || current->fileSystemID != mount.fileSystemID || current->mountPoint != mount.mountPoint) return false;
    const auto lister = given.lister ? given.lister : systemDirectoryLister();
    EntryStatus status;
    return lister->statEntry(DirectoryLister::noParent, diskBytes(rootPath).c_str(), status) == 0;
}

}  // namespace sablemere
