// What a change that was cut short (a crash, a kill, a full disk) leaves in the store folder.
#include <algorithm>
#include <cerrno>
#include <set>
#include <string>
#include <string_view>

#include "SablemereCore/History/HistoryStore.hpp"
#include "SablemereCore/History/SnapshotFileFormat.hpp"
#include "SablemereCore/Platform/Logger.hpp"

namespace sablemere {
namespace {

constexpr std::string_view currentFileName = "current.snap";
constexpr std::string_view stagedCurrentFileName = "current.snap.new";

/// The temporary file of an atomic write: "." + the file's name + ".tmp-" + a random suffix.
bool isTemporaryName(std::string_view name) {
    return name.starts_with('.') && name.find(".tmp-") != std::string_view::npos;
}

/// What an unnamed snapshot file holds.
enum class Reading { snapshot, damaged, unreadable };

Reading readingOf(const std::filesystem::path& file, const HistoryFileSystem& fileSystem) {
    const auto bytes = fileSystem.readFile(file, SnapshotFileFormat::maximumPayloadBytes);
    if (!bytes) return Reading::unreadable;
    const auto snapshot = Snapshot::decode(
        std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(bytes->data()), bytes->size()),
        Snapshot::Columns::sizes);
    return snapshot ? Reading::snapshot : Reading::damaged;
}

/// Whether the file holds the snapshot that the entry describes: its size, and the date inside it.
bool describes(const HistoryEntry& entry, const std::filesystem::path& file, const HistoryFileSystem& fileSystem) {
    const auto status = fileSystem.status(file);
    if (!status || !status->isRegularFile || status->identity.size != entry.bytes) return false;
    const auto bytes = fileSystem.readFile(file, SnapshotFileFormat::maximumPayloadBytes);
    if (!bytes) return false;
    const auto snapshot = Snapshot::decode(
        std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(bytes->data()), bytes->size()));
    return snapshot && snapshot->date() == entry.date;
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

void HistoryStore::moveAside(const std::string& folder, const std::string& file) const {
    const std::filesystem::path from = directory_ / folder / file;
    for (int attempt = 1; attempt <= 100; ++attempt) {
        const std::string aside = damagedName(file, attempt);
        const auto moved = fileSystem_->moveWithoutReplacing(from, directory_ / folder / aside);
        if (moved) {
            log(LogCategory::history, LogLevel::error,
                "the snapshot " + folder + "/" + file + " could not be read; moved aside as " + aside);
            return;
        }
        if (moved.error().code != EEXIST) {
            log(LogCategory::history, LogLevel::error,
                "the snapshot " + folder + "/" + file + " could not be read nor moved aside: " + moved.error().underlying);
            return;
        }
    }
}

void HistoryStore::removeLeftovers() const {
    std::vector<std::string> removed;
    const auto remove = [&](const std::string& folder, const std::string& file) {
        const std::filesystem::path path = folder.empty() ? directory_ / file : directory_ / folder / file;
        // Only files: a folder of that name was not made by a write.
        const auto status = fileSystem_->status(path);
        if (!status || !status->isRegularFile) return;
        if (auto deleted = fileSystem_->removeFile(directory_, folder, file); !deleted) {
            log(LogCategory::history, LogLevel::error, "could not delete a leftover file: " + deleted.error().underlying);
            return;
        }
        removed.push_back(folder.empty() ? file : folder + "/" + file);
    };

    for (const std::string& name : fileSystem_->listNames(directory_).value_or(std::vector<std::string>{})) {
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
            if (name == stagedCurrentFileName && record.current &&
                describes(*record.current, folder / stagedCurrentFileName, *fileSystem_) &&
                !describes(*record.current, folder / currentFileName, *fileSystem_)) {
                // The save stopped after writing the index that describes the staged file: finish it.
                if (fileSystem_->replaceSourceFile(directory_, record.folder, stagedCurrentFileName, currentFileName)) {
                    log(LogCategory::history, LogLevel::notice,
                        "put in place the current snapshot that an interrupted save left in " + record.folder);
                    continue;
                }
            }
            if (isDatedFileName(name) && !named.contains(name)) {
                // A snapshot the index leaves out is an interrupted change's only when it reads: one that
                // does not was left out by a rebuild, and is kept aside for the user, never deleted.
                switch (readingOf(folder / name, *fileSystem_)) {
                    case Reading::snapshot: remove(record.folder, name); break;
                    case Reading::damaged: moveAside(record.folder, name); break;
                    case Reading::unreadable:
                        log(LogCategory::history, LogLevel::error,
                            "kept " + record.folder + "/" + name + ", which the index does not name and which could not be read");
                        break;
                }
                continue;
            }
            if (isTemporaryName(name) || name == stagedCurrentFileName) remove(record.folder, name);
        }
    }
    if (removed.empty()) return;
    std::string list;
    for (const std::string& file : removed) list += (list.empty() ? "" : ", ") + file;
    log(LogCategory::history, LogLevel::notice,
        "removed " + std::to_string(removed.size()) + " files that an interrupted change left: " + list);
}

}  // namespace sablemere
