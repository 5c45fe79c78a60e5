#pragma once
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "SablemereCore/History/HistoryEntry.hpp"
#include "SablemereCore/History/HistoryFileSystem.hpp"
#include "SablemereCore/History/HistoryPeriod.hpp"
#include "SablemereCore/History/HistorySource.hpp"
#include "SablemereCore/History/Snapshot.hpp"
#include "SablemereCore/History/VolumeMeasurement.hpp"
#include "SablemereCore/Platform/Calendar.hpp"
#include "SablemereCore/Platform/Date.hpp"
#include "SablemereCore/Platform/Expected.hpp"
#include "SablemereCore/Platform/PlatformError.hpp"

namespace sablemere {

class NotificationCenter;

/// The snapshots of every scanned place on disk: per source a current snapshot and dated ones (at most one
/// per calendar day, thinned by age), a byte limit over the whole store, and a capacity log per volume.
///
/// The folder holds "index.json", one folder per source (named by a random UUID, with "source.json",
/// "current.snap" and "<id>.snap" files) and "Volumes" with the logs. Every change locks the folder (an
/// advisory lock, so the application and the command-line client can share it), takes up what another
/// process wrote meanwhile, writes the new index and only then deletes the files it no longer names:
/// a failed step leaves both the index and the files as they were, and "index.json" never names a file
/// the store deleted. Names read from "index.json" are checked before they are used for any path.
///
/// Not thread-safe: one thread at a time (the application's main thread).
class HistoryStore {
public:
    static constexpr std::int64_t defaultSizeLimit = 200'000'000;
    static constexpr int maximumKeptPerSource = 20;
    /// Thinning keeps a snapshot a day up to this age in days, then one a week up to `weeklyAgeLimit`,
    /// then one a month.
    static constexpr int dailyAgeLimit = 34;
    static constexpr int weeklyAgeLimit = 399;
    /// Posted on the notification centre after every change, with a `HistoryStore*` (the sender) as payload.
    static constexpr std::string_view didChangeNotification = "FerrowindHistoryDidChange";

    enum class StoreError : std::uint8_t {
        /// The source keeps the largest number of dated snapshots allowed already.
        tooManyKept,
        /// No such source in the index, or no such dated entry in it.
        unknownEntry,
    };

    /// Why an operation failed: the store's own reason, the file system's error, or a snapshot that could
    /// not be decoded or encoded.
    using Error = std::variant<StoreError, PlatformError, Snapshot::DecodingError, Snapshot::EncodingError>;
    template <class T> using Result = Expected<T, Error>;
    /// One line for a log or a message: what failed, in plain words.
    static std::string describe(const Error& error);
    /// Whether the error is a reading refused for want of memory beside the snapshots held now, which says
    /// nothing of the file: it may read later.
    static bool isNoRoom(const Error& error);
    /// Whether the error is a reading given up midway because the process quits: it says nothing of the file,
    /// and the work that asked makes no answer of it.
    static bool isStopped(const Error& error);
    /// Whether the error says nothing of the file: a reading refused for want of memory or stopped by the
    /// quit. Such a file is neither damaged nor known to be good; it may read later.
    static bool saysNothingOfTheFile(const Error& error) { return isNoRoom(error) || isStopped(error); }

    /// One source in the index.
    struct SourceRecord {
        HistorySource source;
        /// The source's folder inside the store folder: an upper-case UUID text.
        std::string folder;
        /// The dated snapshots: date ascending, equal dates id ascending.
        std::vector<HistoryEntry> entries;
        /// The entry of "current.snap".
        std::optional<HistoryEntry> current;

        nlohmann::json toJSON() const;
        static std::optional<SourceRecord> fromJSON(const nlohmann::json& value, std::string* failure = nullptr);
        friend bool operator==(const SourceRecord&, const SourceRecord&) = default;
    };

    /// The content of "index.json".
    struct Index {
        /// The id of the next new entry; it only grows.
        std::int64_t nextID = 1;
        /// New sources are appended at their first save; a rebuilt index lists them by folder name.
        std::vector<SourceRecord> sources;

        nlohmann::json toJSON() const;
        /// The text of "index.json": indented by two spaces, the keys of every object sorted.
        std::string indexText() const;
        /// Besides the JSON rules, refuses names that could reach outside the store (a folder that is not
        /// a UUID text, a file that is not "current.snap" or "<digits>.snap"), a folder named twice and a
        /// dated file named twice in one record. Sorts entries into entry order and raises `nextID` above
        /// every id, so a hand-edited index cannot make the store reuse a name.
        static std::optional<Index> fromJSON(const nlohmann::json& value, std::string* failure = nullptr);
        friend bool operator==(const Index&, const Index&) = default;
    };

    /// A file that a change leaves unnamed, deleted once the new index is written.
    struct RemovedFile {
        std::string folder;
        std::string file;
        friend bool operator==(const RemovedFile&, const RemovedFile&) = default;
    };

    /// A dated entry with the source that holds it, a candidate of the period rule over several sources.
    struct SourcedEntry {
        HistorySource source;
        HistoryEntry entry;
        friend bool operator==(const SourcedEntry&, const SourcedEntry&) = default;
    };

    /// Reads the index (moving a damaged one aside and rebuilding it from the folders) and restores
    /// missing "source.json" files. Never fails; creates neither the folder nor "index.json".
    /// Without a file system the real one is used; without a centre the shared one.
    HistoryStore(std::filesystem::path directory, Calendar calendar, std::int64_t sizeLimit,
                 std::function<Date()> now, std::shared_ptr<const HistoryFileSystem> fileSystem = nullptr,
                 NotificationCenter* notifications = nullptr);
    HistoryStore(const HistoryStore&) = delete;
    HistoryStore& operator=(const HistoryStore&) = delete;

    /// "History" in the application's data folder.
    static std::filesystem::path defaultDirectory();

    /// The store as it stands now, for reading on another thread while this one goes on changing: the same
    /// folder, calendar, file system and a copy of the index. It is never changed, writes nothing and posts
    /// nothing; its `now()` is the time it was made. A file this store deletes meanwhile reads as missing.
    std::shared_ptr<const HistoryStore> readingCopy() const;
    /// The store as it stands now, for one change made on another thread, so that this thread does not wait
    /// for the disk: the same folder, calendar, file system and a copy of the index; its `now()` is the time
    /// it was made. Its files are guarded by the folder's lock as another process's are. It posts nothing:
    /// the notices it holds back are posted by `takeUp` on this store, once the change has ended.
    std::unique_ptr<HistoryStore> changingCopy() const;
    /// Takes up the index a changing copy of this store left on disk (or, when a later change replaced it,
    /// the newer one there) and posts one did-change notification for every one the copy held back: those
    /// the copy had before it wrote the index first, then the rest. This store's thread, after the copy's
    /// change has ended.
    void takeUp(const HistoryStore& copy);

    const std::filesystem::path& directory() const { return directory_; }
    const Calendar& calendar() const { return calendar_; }
    std::int64_t sizeLimit() const { return sizeLimit_; }
    Date now() const { return now_(); }
    const Index& index() const { return index_; }

    // Layout and recovery

    /// The decoded "index.json"; when it cannot be read, the index rebuilt from the folders; when it is
    /// damaged, the same after moving it to "index.damaged-<seconds since 1970 at date>.json".
    static Index loadIndex(const std::filesystem::path& directory, Date date, const HistoryFileSystem& fileSystem);
    /// The index that the source folders' "source.json" and snapshot files give.
    static Index rebuildIndex(const std::filesystem::path& directory, const HistoryFileSystem& fileSystem);
    /// Writes "source.json" into the existing source folder `folder` (a name inside the store) that lacks it.
    Result<void> writeSourceFileIfMissing(const HistorySource& source, std::string_view folder) const;
    /// A folder name of the store's UUID form: 36 characters, upper-case hexadecimal in groups of 8-4-4-4-12.
    static bool isSourceFolderName(std::string_view name);
    /// "<digits>.snap" with at least one digit.
    static bool isDatedFileName(std::string_view name);
    /// The name a snapshot file that does not read is kept under: "<file>.damaged", then "-2", "-3"… when
    /// that is taken. It does not end in ".snap", so no rebuild takes it up again.
    static std::string damagedName(std::string_view file, int attempt = 1);
    /// The snapshot files of the source that were moved aside because they did not read, by name.
    std::vector<std::string> damagedFiles(const HistorySource& source) const;
    /// The snapshot files of the sources covering the place that do not read, as "<source folder>/<file>":
    /// those moved aside, and those a read in this process refused and that are still as they were then.
    std::vector<std::string> unreadableFiles(const HistorySource& place) const;

    // Saving

    /// Makes the snapshot the source's current one, keeps it as the day's dated snapshot when the source
    /// has none of that day, thins the source, trims the store to its limit and writes the index.
    /// Answers the new current entry. Posts the did-change notification whether it succeeds or not.
    Result<HistoryEntry> save(const Snapshot::Encoded& encoded, const HistorySource& source,
                              std::optional<std::int64_t> issueCount, std::optional<bool> hasAllowableIssues);
    /// The same for a snapshot with colour data, encoded here in both forms.
    Result<HistoryEntry> save(const Snapshot& snapshot, const HistorySource& source,
                              std::optional<std::int64_t> issueCount, std::optional<bool> hasAllowableIssues);
    /// Writes the index as "index.json", indented with sorted keys.
    Result<void> writeIndex();

    // Thinning and size limit

    /// The key of the calendar period that an entry dated `date` stands for on the day `today`:
    /// "d<year>-<month>-<day>", "w<year for week>-<week>" or "m<year>-<month>".
    std::string thinningKey(Date date, Date today) const;
    /// Removes from the record every non-kept dated entry whose day, week or month (by age) an older one
    /// holds already. Answers the files of the removed entries; nothing is deleted here.
    std::vector<RemovedFile> thin(SourceRecord& record) const;
    /// Removes the non-kept dated entries with the lowest ids, across sources, until the recorded bytes no
    /// longer exceed the limit, sparing `sparing`. Answers the files of the removed entries.
    std::vector<RemovedFile> trimToSizeLimit(Index& index, std::int64_t sparing) const;
    /// Bytes of every dated and current entry the index records (held at the 64-bit range).
    static std::int64_t storedBytes(const Index& index);
    std::int64_t storedBytes() const { return storedBytes(index_); }

    // Lookups

    std::vector<HistorySource> sources() const;
    /// The dated entries of the source in entry order; empty for a source the index does not hold.
    std::vector<HistoryEntry> entries(const HistorySource& source) const;
    std::optional<HistoryEntry> currentEntry(const HistorySource& source) const;
    /// The dated entry of the source that the period compares with at `reference`.
    std::optional<HistoryEntry> selectedEntries(const HistorySource& source, HistoryPeriod period,
                                                Date reference) const;
    /// The sources whose snapshots hold the place, the most specific (longest path) first.
    std::vector<HistorySource> sourcesCovering(const HistorySource& place) const;
    /// The snapshot stored in the entry's file of a source in the index, with the columns asked for.
    Result<Snapshot> snapshot(const HistorySource& source, const HistoryEntry& entry,
                              Snapshot::Columns columns = Snapshot::Columns::all) const;
    /// `snapshot` without a copy. A file being decoded for another ask at the same time, in any store of the
    /// process, is not decoded again: both get the one decode.
    Result<std::shared_ptr<const Snapshot>> sharedSnapshot(const HistorySource& source, const HistoryEntry& entry,
                                                           Snapshot::Columns columns = Snapshot::Columns::all) const;
    /// The place as the newest current snapshot that holds it shows it.
    std::optional<Snapshot> currentSnapshot(const HistorySource& place) const;
    /// The place as the dated snapshot that stands for the start of the period before `reference` shows it.
    std::optional<Snapshot> snapshot(const HistorySource& place, HistoryPeriod period, Date reference) const;
    /// Offered one stored file that may show a place: the source, its entry and the place's path relative to
    /// the source. Answers whether the file was read and holds the place, which ends the search.
    using CandidateVisitor =
        std::function<bool(const HistorySource& source, const HistoryEntry& entry, const std::string& relative)>;
    /// The files `currentSnapshot` reads, in the order it tries them, for a caller that reads them itself
    /// (and keeps what it read).
    void visitCurrentCandidates(const HistorySource& place, const CandidateVisitor& visit) const;
    /// The same for the period's `snapshot`: a refused candidate gives way to the one the rule picks without it.
    void visitPeriodCandidates(const HistorySource& place, HistoryPeriod period, Date reference,
                               const CandidateVisitor& visit) const;

    // Entry selection

    /// The period rule: among the candidates dated before `before`, the newest old enough for the period
    /// (the oldest for `all`), else the oldest. Answers its position in `dates`.
    std::optional<std::size_t> comparisonIndex(std::span<const Date> dates, HistoryPeriod period, Date before) const;
    std::optional<HistoryEntry> comparisonEntry(const std::vector<HistoryEntry>& among, HistoryPeriod period,
                                                Date before) const;
    std::optional<SourcedEntry> comparisonEntry(const std::vector<SourcedEntry>& among, HistoryPeriod period,
                                                Date before) const;
    /// The bytes of the source's newest dated snapshot.
    std::optional<std::int64_t> latestEntryBytes(const HistorySource& source) const;
    /// The bytes of the newest dated snapshot of every whole-volume source on the given volumes, summed.
    std::optional<std::int64_t> latestDiskEntryBytes(const std::set<std::string>& volumes) const;
    /// The place's path relative to a source's path; none when the place lies outside it.
    static std::optional<std::string> relativePath(std::string_view placePath, std::string_view sourcePath);

    // Volume measurement logs

    /// Appends the reading to its volume's log. Posts the did-change notification whether it succeeds or not.
    Result<void> record(const VolumeMeasurement& measurement, std::string_view volumeKey);
    /// The log's readings in file order; empty when there is no readable log.
    std::vector<VolumeMeasurement> volumeMeasurements(std::string_view volumeKey) const;
    /// Bytes of every file in the logs' folder.
    std::int64_t volumeLogsBytes() const;
    /// The key with every "/" and ":" replaced by "_", and ".log".
    static std::string volumeLogFileName(std::string_view volumeKey);

    // Kept entries, out-of-date marks and removal

    /// Keeps a dated snapshot with a note (replacing an earlier one) so that thinning and the size limit
    /// pass over it.
    Result<void> keep(std::int64_t id, const HistorySource& source, std::optional<std::string> note);
    Result<void> unkeep(std::int64_t id, const HistorySource& source);
    /// Marks the source's current snapshot as differing from the disk.
    Result<void> markCurrentOutOfDate(const HistorySource& source);
    /// Removes the source from the index, then deletes its folder.
    Result<void> removeSource(const HistorySource& source);
    /// Removes every source of a single folder (non-empty path), one after the other.
    Result<void> removeFolderSources();
    /// Removes every source and every volume log; ids keep growing from where they were.
    Result<void> removeAll();

private:
    struct CopyTag {};

public:
    /// Only `readingCopy` and `changingCopy` can name the tag.
    HistoryStore(const HistoryStore& store, CopyTag);

private:
    /// Posts the did-change notification when it goes out of scope, once armed.
    class ChangeNotice {
    public:
        explicit ChangeNotice(HistoryStore& store, bool armed = true) : store_(store), armed_(armed) {}
        ~ChangeNotice() {
            if (armed_) store_.post();
        }
        ChangeNotice(const ChangeNotice&) = delete;
        ChangeNotice& operator=(const ChangeNotice&) = delete;
        void arm() { armed_ = true; }

    private:
        HistoryStore& store_;
        bool armed_;
    };

    /// Locks the store folder (creating it when asked) and takes up the index another process wrote.
    /// Without the folder and without `create`, an empty lock: nothing is on disk to guard.
    Result<HistoryFileSystem::Lock> beginChange(bool create);
    void takeUpIndexOnDisk();
    /// Writes the index file (the folder created first) and remembers which version of the file is ours.
    Result<void> writeIndexFile(const Index& index);
    /// Writes `next` and, once it is on disk, makes it the index in memory; on failure nothing changes.
    Result<void> commitIndex(Index next);
    /// Deletes a folder of the store; one already gone is fine, any other failure is logged, not returned.
    void removeStoreFolder(const std::string& folder, std::string_view what) const;
    void rememberIndexFile();
    /// Deletes what an interrupted change left behind: temporary files, in the source folders that the
    /// index names the staged current file and dated files that the index does not name, and source folders
    /// the index does not name that hold nothing but temporary files. Under the lock.
    void removeLeftovers() const;
    /// What "current.snap" of a source folder held.
    enum class CurrentFile : std::uint8_t { none, snapshot, movedAside, unreadable };
    /// Moves "current.snap" of the source folder aside when it reads but does not decode, so that nothing
    /// replaces it; one that cannot be read, or moved, is left where it is and noted as unreadable. Under the
    /// lock.
    CurrentFile keepDamagedCurrent(const std::string& folder) const;
    /// Notes a stored snapshot file ("<source folder>/<file>") that the refusal tells of as it stands (it does
    /// not decode, or cannot be opened or read), so that `unreadableFiles` names it until it changes, and logs
    /// that once a process. A refusal that says nothing of the file (memory, descriptors, a file gone or
    /// changing while read) is not noted: the file may read next time.
    void noteUnreadable(const std::string& file, const Error& error) const;
    /// The decode behind `snapshot` and `sharedSnapshot`, shared with the asks for the same file under way.
    Result<std::shared_ptr<Snapshot>> decodedFile(const HistorySource& source, const HistoryEntry& entry,
                                                  Snapshot::Columns columns) const;
    /// Moves a snapshot file that does not read to its damaged name, and logs it. Answers whether it moved.
    bool moveAside(const std::string& folder, const std::string& file) const;
    void deleteFiles(const std::vector<RemovedFile>& files) const;
    void post();

    std::filesystem::path indexPath() const { return directory_ / "index.json"; }
    std::filesystem::path volumesFolder() const { return directory_ / "Volumes"; }
    const SourceRecord* findRecord(const HistorySource& source) const;
    static std::ptrdiff_t findRecord(const Index& index, const HistorySource& source);

    Result<HistoryEntry> saveFiles(const Snapshot& snapshot, std::span<const std::uint8_t> current,
                                   std::span<const std::uint8_t> day, const HistorySource& source,
                                   std::optional<std::int64_t> issueCount, std::optional<bool> hasAllowableIssues);

    std::filesystem::path directory_;
    Calendar calendar_;
    std::int64_t sizeLimit_;
    std::function<Date()> now_;
    std::shared_ptr<const HistoryFileSystem> fileSystem_;
    NotificationCenter* notifications_;
    Index index_;
    /// The version of "index.json" that `index_` was read from or written as; none when there was none.
    std::optional<HistoryFileSystem::FileIdentity> indexFile_;
    /// "current.snap" of each source folder as this store (or a copy it took up) last wrote it: a save finds
    /// such a file sound without reading it again.
    std::map<std::string, HistoryFileSystem::FileIdentity, std::less<>> writtenCurrents_;
    /// A changing copy counts its notices instead of posting them from its thread, apart by whether they
    /// came before or after it first wrote the index, so that the store posts them in the same places.
    bool holdsNotices_ = false;
    bool wroteIndex_ = false;
    int heldNoticesBeforeIndex_ = 0;
    int heldNoticesAfterIndex_ = 0;
};

}  // namespace sablemere
