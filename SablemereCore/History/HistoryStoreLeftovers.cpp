// What a change that was cut short (a crash, a kill, a full disk) leaves in the store folder.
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
            const bool leftover = isTemporaryName(name) || name == stagedCurrentFileName ||
                                  (isDatedFileName(name) && !named.contains(name));
            if (leftover) remove(record.folder, name);
        }
    }
    if (removed.empty()) return;
    std::string list;
    for (const std::string& file : removed) list += (list.empty() ? "" : ", ") + file;
    log(LogCategory::history, LogLevel::notice,
        "removed " + std::to_string(removed.size()) + " files that an interrupted change left: " + list);
}

}  // namespace sablemere
