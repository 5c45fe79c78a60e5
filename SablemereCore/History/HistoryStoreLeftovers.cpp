// What a change that was cut short (a crash, a kill, a full disk) leaves in the store folder.
#include <algorithm>
#include <cerrno>
#include <optional>
#include <set>
#include <string>
#include <string_view>

#include "SablemereCore/History/HistoryStore.hpp"
#include "SablemereCore/History/StoredSnapshotFile.hpp"
#include "SablemereCore/Platform/Logger.hpp"

namespace sablemere {
namespace {

constexpr std::string_view currentFileName = "current.snap";
constexpr std::string_view stagedCurrentFileName = "current.snap.new";

/// The temporary file of an atomic write: "." + the file's name + ".tmp-" + a random suffix.
bool isTemporaryName(std::string_view name) {
    return name.starts_with('.') && name.find(".tmp-") != std::string_view::npos;
}

/// The temporary file of an atomic write of one of the files a source folder holds.
bool isSourceTemporaryName(std::string_view name) {
    constexpr std::string_view marker = ".tmp-";
    if (!name.starts_with('.')) return false;
    const std::size_t at = name.find(marker);
    if (at == std::string_view::npos || at + marker.size() == name.size()) return false;
    const std::string_view target = name.substr(1, at - 1);
    return target == "source.json" || target == currentFileName || target == stagedCurrentFileName ||
           HistoryStore::isDatedFileName(target);
}

/// What a snapshot file holds.
enum class Reading { snapshot, damaged, unreadable, missing };

/// What the file holds, and the refusal when it did not read.
struct FileReading {
    Reading reading;
    std::optional<HistoryStore::Error> refusal;
};

FileReading readingOf(const std::filesystem::path& file, const HistoryFileSystem& fileSystem) {
    // Read only to tell whether it decodes, and dropped.
    const SnapshotReadingBudget::DroppedAsRead dropped;
    const auto stored = StoredSnapshotFile::read(fileSystem, file, Snapshot::Columns::sizes);
    if (stored) return {Reading::snapshot, std::nullopt};
    if (const auto* failure = std::get_if<PlatformError>(&stored.error())) {
        return {failure->code == ENOENT ? Reading::missing : Reading::unreadable, stored.error()};
    }
    // Refused for want of memory beside the snapshots held now, or stopped by the quit, it says nothing of the file.
    return {HistoryStore::saysNothingOfTheFile(stored.error()) ? Reading::unreadable : Reading::damaged, stored.error()};
}

/// Whether the file holds the snapshot that the entry describes: its size, and the date inside it. None when
/// that cannot be told now, the reading refused for want of memory or stopped by the quit.
std::optional<bool> describes(const HistoryEntry& entry, const std::filesystem::path& file,
                              const HistoryFileSystem& fileSystem) {
    const auto status = fileSystem.status(file);
    if (!status || !status->isRegularFile || status->identity.size != entry.bytes) return false;
    const SnapshotReadingBudget::DroppedAsRead dropped;
    const auto stored = StoredSnapshotFile::read(fileSystem, file, Snapshot::Columns::sizes);
    if (!stored && HistoryStore::saysNothingOfTheFile(stored.error())) return std::nullopt;
    return stored && stored->identity.size == entry.bytes && stored->snapshot.date() == entry.date;
}

}  // namespace

std::string HistoryStore::damagedName(std::string_view file, int attempt) {
    std::string name(file);
    name += ".damaged";
    if (attempt > 1) name += "-" + std::to_string(attempt);
    return name;
}

std::vector<std::string> HistoryStore::damagedFiles(const HistorySource& source) const {
    std::vector<std::string> found;
    const SourceRecord* record = findRecord(source);
    if (!record) return found;
    for (std::string& name : fileSystem_->listNames(directory_ / record->folder).value_or(std::vector<std::string>{})) {
        if (name.find(".snap.damaged") != std::string::npos) found.push_back(std::move(name));
    }
    std::sort(found.begin(), found.end());
    return found;
}

bool HistoryStore::moveAside(const std::string& folder, const std::string& file) const {
    const std::filesystem::path from = directory_ / folder / file;
    for (int attempt = 1; attempt <= 100; ++attempt) {
        const std::string aside = damagedName(file, attempt);
        const auto moved = fileSystem_->moveWithoutReplacing(from, directory_ / folder / aside);
        if (moved) {
            log(LogCategory::history, LogLevel::error,
                "the snapshot " + folder + "/" + file + " could not be read; moved aside as " + aside);
            return true;
        }
        if (moved.error().code != EEXIST) {
            log(LogCategory::history, LogLevel::error,
                "the snapshot " + folder + "/" + file + " could not be read nor moved aside: " + moved.error().underlying);
            return false;
        }
    }
    log(LogCategory::history, LogLevel::error,
        "the snapshot " + folder + "/" + file + " could not be read nor moved aside: every damaged name is taken");
    return false;
}

auto HistoryStore::keepDamagedCurrent(const std::string& folder) const -> CurrentFile {
    const std::filesystem::path file = directory_ / folder / currentFileName;
    const std::string named = folder + "/" + std::string(currentFileName);
    const auto status = fileSystem_->status(file);
    if (!status) return CurrentFile::none;
    // A link or a folder in its place was not written by a save; a save replaces the name, never reads through it.
    // Kept where it is, it is named as one that cannot be opened, so that what asks passes over it to the dated
    // snapshots whether or not the index names it (a rebuilt one does not).
    if (!status->isRegularFile) {
        const int refusal = status->isDirectory ? EISDIR : EINVAL;
        noteUnreadable(named, Error{platformErrorFromErrno(refusal, "read " + file.string())});
        return CurrentFile::unreadable;
    }
    const FileReading read = readingOf(file, *fileSystem_);
    switch (read.reading) {
        case Reading::snapshot: return CurrentFile::snapshot;
        case Reading::missing: return CurrentFile::none;
        case Reading::unreadable: noteUnreadable(named, *read.refusal); return CurrentFile::unreadable;
        case Reading::damaged: break;
    }
    if (moveAside(folder, std::string(currentFileName))) return CurrentFile::movedAside;
    noteUnreadable(named, *read.refusal);
    return CurrentFile::unreadable;
}

void HistoryStore::removeLeftovers() const {
    std::vector<std::string> removed;
    const auto remove = [&](const std::string& folder, const std::string& file) {
        const std::filesystem::path path = folder.empty() ? directory_ / file : directory_ / folder / file;
        // Only files: a folder of that name was not made by a write.
        const auto status = fileSystem_->status(path);
        if (!status || !status->isRegularFile) return false;
        if (auto deleted = fileSystem_->removeFile(directory_, folder, file); !deleted) {
            log(LogCategory::history, LogLevel::error, "could not delete a leftover file: " + deleted.error().underlying);
            return false;
        }
        removed.push_back(folder.empty() ? file : folder + "/" + file);
        return true;
    };

    const std::vector<std::string> storeItems = fileSystem_->listNames(directory_).value_or(std::vector<std::string>{});
    for (const std::string& name : storeItems) {
        if (isTemporaryName(name)) remove("", name);
    }
    for (const std::string& name : fileSystem_->listNames(volumesFolder()).value_or(std::vector<std::string>{})) {
        if (isTemporaryName(name)) remove("Volumes", name);
    }
    for (const SourceRecord& record : index_.sources) {
        // A folder that is a link is not looked into: what it points at is not the store's.
        const auto status = fileSystem_->status(directory_ / record.folder);
        if (!status || !status->isDirectory) continue;
        std::set<std::string, std::less<>> named;
        for (const HistoryEntry& entry : record.entries) named.insert(entry.file);
        if (record.current) named.insert(std::string(currentFileName));
        const std::filesystem::path folder = directory_ / record.folder;
        for (const std::string& name : fileSystem_->listNames(folder).value_or(std::vector<std::string>{})) {
            if (name == stagedCurrentFileName && record.current) {
                const std::optional<bool> staged = describes(*record.current, folder / stagedCurrentFileName, *fileSystem_);
                const std::optional<bool> placed =
                    staged == true ? describes(*record.current, folder / currentFileName, *fileSystem_) : false;
                if (!staged || !placed) {
                    // Which of the two the index describes is told at a later opening, when they can be read.
                    log(LogCategory::history, LogLevel::notice,
                        "kept the staged current snapshot of " + record.folder + ": it could not be read now");
                    continue;
                }
                if (*staged && !*placed) {
                    // The save stopped after writing the index that describes the staged file: finish it.
                    if (fileSystem_->replaceSourceFile(directory_, record.folder, stagedCurrentFileName,
                                                       currentFileName)) {
                        log(LogCategory::history, LogLevel::notice,
                            "put in place the current snapshot that an interrupted save left in " + record.folder);
                        continue;
                    }
                }
            }
            if (isDatedFileName(name) && !named.contains(name)) {
                // A snapshot the index leaves out is an interrupted change's only when it reads: one that
                // does not was left out by a rebuild, and is kept aside for the user, never deleted; one that
                // cannot be moved aside, or opened, stays where it is and is named beside the answers all the
                // same.
                const FileReading read = readingOf(folder / name, *fileSystem_);
                switch (read.reading) {
                    case Reading::snapshot: remove(record.folder, name); break;
                    case Reading::damaged:
                        if (!moveAside(record.folder, name)) {
                            noteUnreadable(record.folder + "/" + name, *read.refusal);
                        }
                        break;
                    case Reading::unreadable:
                        log(LogCategory::history, LogLevel::error,
                            "kept " + record.folder + "/" + name + ", which the index does not name and which could not be read");
                        noteUnreadable(record.folder + "/" + name, *read.refusal);
                        break;
                    case Reading::missing: break;
                }
                continue;
            }
            if (name == currentFileName && !record.current) {
                // Left out by a rebuild because it did not read: the next save would write over it.
                if (keepDamagedCurrent(record.folder) == CurrentFile::unreadable) {
                    log(LogCategory::history, LogLevel::error,
                        "kept " + record.folder + "/" + name + ", which the index does not name and which could not be read");
                }
                continue;
            }
            if (isTemporaryName(name) || name == stagedCurrentFileName) remove(record.folder, name);
        }
    }
    std::vector<std::string> removedFolders;
    std::set<std::string, std::less<>> namedFolders;
    for (const SourceRecord& record : index_.sources) namedFolders.insert(record.folder);
    for (const std::string& name : storeItems) {
        // A first save cut short leaves a folder the index does not name yet, holding only the temporary files
        // of its writes. Anything else there (a snapshot, "source.json") is what a rebuild may still take up.
        if (!isSourceFolderName(name) || namedFolders.contains(name)) continue;
        const auto status = fileSystem_->status(directory_ / name);
        if (!status || !status->isDirectory) continue;
        const auto inside = fileSystem_->listNames(directory_ / name);
        if (!inside) continue;
        const bool onlyTemporary = std::all_of(inside->begin(), inside->end(), [&](const std::string& file) {
            const auto item = fileSystem_->status(directory_ / name / file);
            return isSourceTemporaryName(file) && item && item->isRegularFile;
        });
        if (!onlyTemporary) continue;
        bool emptied = true;
        for (const std::string& file : *inside) emptied = remove(name, file) && emptied;
        // Removing a folder takes whatever is in it: only one seen empty goes.
        if (!emptied || !fileSystem_->listNames(directory_ / name).value_or(std::vector<std::string>{"?"}).empty()) continue;
        if (auto deleted = fileSystem_->removeFolder(directory_, name); !deleted) {
            log(LogCategory::history, LogLevel::error, "could not delete a leftover folder: " + deleted.error().underlying);
            continue;
        }
        removedFolders.push_back(name);
    }
    if (!removed.empty()) {
        std::string list;
        for (const std::string& file : removed) list += (list.empty() ? "" : ", ") + file;
        log(LogCategory::history, LogLevel::notice,
            "removed " + std::to_string(removed.size()) + " files that an interrupted change left: " + list);
    }
    for (const std::string& folder : removedFolders) {
        log(LogCategory::history, LogLevel::notice, "removed the folder " + folder + " that an interrupted first save left");
    }
}

}  // namespace sablemere
