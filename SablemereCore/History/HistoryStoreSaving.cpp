// Saving a snapshot: the current file, the day's dated file, thinning, trimming and the index.
#include <algorithm>
#include <cassert>
#include <cerrno>
#include <cmath>
#include <limits>

#include "SablemereCore/History/HistoryStore.hpp"
#include "SablemereCore/Platform/Logger.hpp"
#include "SablemereCore/Platform/Uuid.hpp"

namespace sablemere {
namespace {

constexpr std::string_view currentFileName = "current.snap";
// The new current snapshot waits under this name while "current.snap" is still the one the index on disk
// describes. The name does not end in ".snap", so a rebuild never takes it for a snapshot.
constexpr std::string_view stagedCurrentFileName = "current.snap.new";

std::string_view text(std::span<const std::uint8_t> bytes) {
    return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

/// Takes back what a failed save put on disk, so that the store is left as it was.
class SaveRollback {
public:
    SaveRollback(const HistoryFileSystem& fileSystem, const std::filesystem::path& store, std::string folder)
        : fileSystem_(fileSystem), store_(store), folder_(std::move(folder)) {}
    ~SaveRollback() {
        if (committed_) return;
        if (removeFolder_) {
            if (auto removed = fileSystem_.removeFolder(store_, folder_); removed) return;
        }
        for (const std::string& file : files_) {
            if (auto removed = fileSystem_.removeFile(store_, folder_, file); !removed) {
                log(LogCategory::history, LogLevel::error, "could not take back a file of a failed save");
            }
        }
    }
    SaveRollback(const SaveRollback&) = delete;
    SaveRollback& operator=(const SaveRollback&) = delete;

    void createdFolder() { removeFolder_ = true; }
    void createdFile(std::string name) { files_.push_back(std::move(name)); }
    /// Keeps only the staged file on the list, for a save whose index was written but whose current file
    /// could not take its place.
    void keepAllBut(std::string_view name) {
        removeFolder_ = false;
        std::erase_if(files_, [name](const std::string& file) { return file != name; });
    }
    void commit() { committed_ = true; }

private:
    const HistoryFileSystem& fileSystem_;
    const std::filesystem::path& store_;
    std::string folder_;
    std::vector<std::string> files_;
    bool removeFolder_ = false;
    bool committed_ = false;
};

bool entryOrder(const HistoryEntry& a, const HistoryEntry& b) {
    if (a.date != b.date) return a.date < b.date;
    return a.id < b.id;
}

}  // namespace

auto HistoryStore::save(const Snapshot::Encoded& encoded, const HistorySource& source,
                        std::optional<std::int64_t> issueCount, std::optional<bool> hasAllowableIssues)
    -> Result<HistoryEntry> {
    ChangeNotice notice(*this);
    return saveFiles(encoded.snapshot, encoded.current, encoded.day, source, issueCount, hasAllowableIssues);
}

auto HistoryStore::save(const Snapshot& snapshot, const HistorySource& source, std::optional<std::int64_t> issueCount,
                        std::optional<bool> hasAllowableIssues) -> Result<HistoryEntry> {
    ChangeNotice notice(*this);
    assert(snapshot.hasColors() && "a saved snapshot carries colour data");
    const auto current = snapshot.encode();
    if (!current) return Unexpected{Error{current.error()}};
    const auto day = snapshot.encode(false);
    if (!day) return Unexpected{Error{day.error()}};
    return saveFiles(snapshot, *current, *day, source, issueCount, hasAllowableIssues);
}

auto HistoryStore::saveFiles(const Snapshot& snapshot, std::span<const std::uint8_t> current,
                             std::span<const std::uint8_t> day, const HistorySource& source,
                             std::optional<std::int64_t> issueCount, std::optional<bool> hasAllowableIssues)
    -> Result<HistoryEntry> {
    // The index holds dates as JSON numbers, which cannot be infinite or NaN.
    if (!std::isfinite(snapshot.date().secondsSinceReferenceDate)) {
        return Unexpected{Error{Snapshot::EncodingError::dateNotFinite}};
    }
    auto lock = beginChange(true);
    if (!lock) return Unexpected{lock.error()};

    Index next = index_;
    const std::ptrdiff_t position = findRecord(next, source);
    SourceRecord record = position >= 0 ? next.sources[static_cast<std::size_t>(position)]
                                        : SourceRecord{source, randomUUIDString(), {}, std::nullopt};
    // The record moves into the index below; its folder is still needed after that.
    const std::string folder = record.folder;
    SaveRollback rollback(*fileSystem_, directory_, folder);

    const bool folderExisted = fileSystem_->status(directory_ / folder).has_value();
    // A link or a file in the folder's place is damage that fails the save: nothing is written through it.
    if (auto made = fileSystem_->createSourceFolder(directory_, folder); !made) {
        return Unexpected{Error{made.error()}};
    }
    if (!folderExisted) {
        rollback.createdFolder();
    } else {
        // A current file that does not decode is kept for the user before this save writes over it. One this
        // store wrote, unchanged since, is not read again.
        const auto status = fileSystem_->status(directory_ / folder / currentFileName);
        const auto written = writtenCurrents_.find(folder);
        const bool wroteIt = status && written != writtenCurrents_.end() && written->second == status->identity;
        if (!wroteIt && keepDamagedCurrent(folder) == CurrentFile::unreadable) {
            log(LogCategory::history, LogLevel::error,
                "the save replaces " + folder + "/" + std::string(currentFileName) + ", which could not be read");
        }
    }
    if (auto written = writeSourceFileIfMissing(record.source, folder); !written) {
        return Unexpected{written.error()};
    }

    if (next.nextID > std::numeric_limits<std::int64_t>::max() - 2) {
        return Unexpected{Error{platformErrorFromErrno(EOVERFLOW, "no entry id is left in the history")}};
    }
    const std::int64_t currentID = next.nextID++;
    // One dated snapshot per source and calendar day: the first of the day stays.
    const bool dayIsTaken = std::any_of(record.entries.begin(), record.entries.end(), [&](const HistoryEntry& entry) {
        return calendar_.isSameDay(entry.date, snapshot.date());
    });
    std::optional<std::int64_t> datedID;
    if (!dayIsTaken) datedID = next.nextID++;

    const std::string datedFile = datedID ? std::to_string(*datedID) + ".snap" : std::string();
    if (datedID) {
        if (auto written = fileSystem_->writeSourceFile(directory_, folder, datedFile, text(day)); !written) {
            return Unexpected{Error{written.error()}};
        }
        rollback.createdFile(datedFile);
    }
    // "current.snap" stays what the index on disk describes until the new index is written.
    const bool staged = record.current.has_value();
    const std::string_view currentTarget = staged ? stagedCurrentFileName : currentFileName;
    if (auto written = fileSystem_->writeSourceFile(directory_, folder, currentTarget, text(current));
        !written) {
        return Unexpected{Error{written.error()}};
    }
    rollback.createdFile(std::string(currentTarget));

    HistoryEntry currentEntry;
    currentEntry.id = currentID;
    currentEntry.date = snapshot.date();
    currentEntry.total = snapshot.total();
    if (snapshot.volume()) {
        currentEntry.volumeTotal = snapshot.volume()->total;
        currentEntry.volumeAvailable = snapshot.volume()->available;
    }
    currentEntry.file = currentFileName;
    currentEntry.bytes = static_cast<std::int64_t>(current.size());
    currentEntry.issueCount = issueCount;
    currentEntry.hasAllowableIssues = hasAllowableIssues;
    record.current = currentEntry;
    if (datedID) {
        HistoryEntry dated = currentEntry;
        dated.id = *datedID;
        dated.file = datedFile;
        dated.bytes = static_cast<std::int64_t>(day.size());
        record.entries.push_back(std::move(dated));
        std::stable_sort(record.entries.begin(), record.entries.end(), entryOrder);
    }

    std::vector<RemovedFile> removed = thin(record);
    if (position >= 0) {
        next.sources[static_cast<std::size_t>(position)] = std::move(record);
    } else {
        next.sources.push_back(std::move(record));
    }
    std::vector<RemovedFile> trimmed = trimToSizeLimit(next, datedID.value_or(currentID));
    removed.insert(removed.end(), std::make_move_iterator(trimmed.begin()), std::make_move_iterator(trimmed.end()));

    if (auto written = writeIndexFile(next); !written) return Unexpected{written.error()};
    if (staged) {
        if (auto replaced =
                fileSystem_->replaceSourceFile(directory_, folder, stagedCurrentFileName, currentFileName);
            !replaced) {
            // The index on disk now describes a current file that did not arrive: put the earlier index back.
            if (auto restored = writeIndexFile(index_); !restored) {
                // The new index stays on disk, and so do the files it names; only the staged file goes.
                rollback.keepAllBut(stagedCurrentFileName);
                index_ = std::move(next);
            }
            return Unexpected{Error{replaced.error()}};
        }
    }
    rollback.commit();
    index_ = std::move(next);
    if (const auto status = fileSystem_->status(directory_ / folder / currentFileName)) {
        writtenCurrents_.insert_or_assign(folder, status->identity);
    }
    deleteFiles(removed);
    return currentEntry;
}

}  // namespace sablemere
