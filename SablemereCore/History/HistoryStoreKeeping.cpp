// Keeping and releasing dated snapshots, out-of-date marks and the removal of sources.
#include <algorithm>
#include <cerrno>

#include "SablemereCore/History/HistoryStore.hpp"
#include "SablemereCore/Platform/Logger.hpp"

namespace sablemere {
namespace {

// The pointer leads into the vector and holds only until that vector is changed or moved; null
// when no entry has the id.
HistoryEntry* findEntry(std::vector<HistoryEntry>& entries, std::int64_t id) {
    const auto found =
        std::find_if(entries.begin(), entries.end(), [id](const HistoryEntry& entry) { return entry.id == id; });
    return found == entries.end() ? nullptr : &*found;
}

}  // namespace

// The file is written before the memory changes. If the write fails, index_ stays as it was and
// still matches what callers were told before.
auto HistoryStore::commitIndex(Index next) -> Result<void> {
    if (auto written = writeIndexFile(next); !written) return written;
    index_ = std::move(next);
    return {};
}

// A folder already gone is no failure, and any other trouble is only logged: by this time the
// index has let go of the folder, and the change stands.
void HistoryStore::removeStoreFolder(const std::string& folder, std::string_view what) const {
    if (auto removed = fileSystem_->removeFolder(directory_, folder); !removed && removed.error().code != ENOENT) {
        log(LogCategory::history, LogLevel::error,
            "could not delete " + std::string(what) + ": " + removed.error().underlying);
    }
}

// Edits a copy of the index, so a refusal at any step leaves the held one untouched. Only dated
// entries are searched; the id of a current snapshot gives unknownEntry.
auto HistoryStore::keep(std::int64_t id, const HistorySource& source, std::optional<std::string> note)
    -> Result<void> {
    // Declared before the lock, so it is destroyed after it, as locals go in reverse order.
    ChangeNotice notice(*this, false);
    auto lock = beginChange(false);
    if (!lock) return Unexpected{lock.error()};
    Index next = index_;
    const std::ptrdiff_t position = findRecord(next, source);
    if (position < 0) return Unexpected{Error{StoreError::unknownEntry}};
    SourceRecord& record = next.sources[static_cast<std::size_t>(position)];
    HistoryEntry* entry = findEntry(record.entries, id);
    if (!entry) return Unexpected{Error{StoreError::unknownEntry}};

    notice.arm();
    // The limit applies only to an entry not kept yet. One already kept can get a new note even
    // when the source has reached the maximum.
    if (!entry->isKept) {
        const auto kept = std::count_if(record.entries.begin(), record.entries.end(),
                                        [](const HistoryEntry& e) { return e.isKept; });
        if (kept >= maximumKeptPerSource) return Unexpected{Error{StoreError::tooManyKept}};
    }
    entry->isKept = true;
    // Replaces the earlier note; passing none clears it.
    entry->note = std::move(note);
    return commitIndex(std::move(next));
}

// An entry that was not kept is accepted as well, and the index is written all the same. The note
// goes with the mark.
auto HistoryStore::unkeep(std::int64_t id, const HistorySource& source) -> Result<void> {
    ChangeNotice notice(*this, false);
    auto lock = beginChange(false);
    if (!lock) return Unexpected{lock.error()};
    Index next = index_;
    const std::ptrdiff_t position = findRecord(next, source);
    if (position < 0) return Unexpected{Error{StoreError::unknownEntry}};
    HistoryEntry* entry = findEntry(next.sources[static_cast<std::size_t>(position)].entries, id);
    if (!entry) return Unexpected{Error{StoreError::unknownEntry}};

    notice.arm();
    entry->isKept = false;
    entry->note.reset();
    return commitIndex(std::move(next));
}

auto HistoryStore::markCurrentOutOfDate(const HistorySource& source) -> Result<void> {
    ChangeNotice notice(*this, false);
    auto lock = beginChange(false);
    if (!lock) return Unexpected{lock.error()};
    const std::ptrdiff_t position = findRecord(index_, source);
    if (position < 0) return {};
    const auto& current = index_.sources[static_cast<std::size_t>(position)].current;
    // Nothing to mark, or marked already: success without writing the index or arming the notice.
    if (!current || current->isOutOfDate()) return {};

    notice.arm();
    Index next = index_;
    next.sources[static_cast<std::size_t>(position)].current->outOfDate = true;
    return commitIndex(std::move(next));
}

auto HistoryStore::removeSource(const HistorySource& source) -> Result<void> {
    ChangeNotice notice(*this, false);
    auto lock = beginChange(false);
    if (!lock) return Unexpected{lock.error()};
    const std::ptrdiff_t position = findRecord(index_, source);
    // A source the index does not know counts as removed.
    if (position < 0) return {};

    notice.arm();
    // A copy, not a reference: the commit below replaces index_, and the name is still needed
    // after it.
    const std::string folder = index_.sources[static_cast<std::size_t>(position)].folder;
    Index next = index_;
    // A rebuilt index can name one source twice; every record of it goes, only the first one's folder.
    std::erase_if(next.sources, [&](const SourceRecord& record) { return record.source == source; });
    // The index lets go of the folder before the folder goes, so it never names a missing one.
    if (auto committed = commitIndex(std::move(next)); !committed) return committed;
    removeStoreFolder(folder, "a source folder");
    return {};
}

// The sources are gathered under the lock in a block of their own, since removeSource takes the
// lock itself for each one. Sources with an empty path are left in place.
auto HistoryStore::removeFolderSources() -> Result<void> {
    std::vector<HistorySource> folders;
    {
        auto lock = beginChange(false);
        if (!lock) return Unexpected{lock.error()};
        for (const SourceRecord& record : index_.sources) {
            if (!record.source.path.empty()) folders.push_back(record.source);
        }
    }
    for (const HistorySource& source : folders) {
        // Stops at the first failure, and the sources removed before it stay removed.
        if (auto removed = removeSource(source); !removed) return removed;
    }
    return {};
}

auto HistoryStore::removeAll() -> Result<void> {
    ChangeNotice notice(*this);
    auto lock = beginChange(false);
    if (!lock) return Unexpected{lock.error()};
    Index next;
    // Ids of later snapshots must not repeat earlier ones.
    next.nextID = index_.nextID;
    // Written as empty before any folder goes, so a failure here leaves everything as it was.
    // commitIndex is not used because the old records are still needed for their folder names.
    if (auto written = writeIndexFile(next); !written) return written;
    const Index previous = std::exchange(index_, std::move(next));
    for (const SourceRecord& record : previous.sources) {
        // A folder that cannot be deleted is logged, and the call still succeeds.
        removeStoreFolder(record.folder, "a source folder");
    }
    removeStoreFolder("Volumes", "the volume logs");
    return {};
}

}  // namespace sablemere
