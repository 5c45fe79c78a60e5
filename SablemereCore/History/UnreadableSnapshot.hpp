#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace sablemere {

/// Why a stored snapshot file does not read.
enum class UnreadableSnapshot : std::uint8_t {
    /// It does not decode, or was moved aside for that.
    damaged,
    /// Its permissions refuse it, as a run as root leaves them.
    noPermission,
    /// A folder, a device or something else that is no file stands in its place.
    notAFile,
    /// The disk failed to read it.
    readError,
};

/// Why a file `HistoryStore::unreadableFiles` named ("<source folder>/<file>") does not read, as this process last
/// found it; a file moved aside, or one never found, is damaged. Source folders are random UUIDs, so the name
/// tells the file whichever store it is in.
UnreadableSnapshot unreadableSnapshotReason(std::string_view file);

/// Why the files `HistoryStore::unreadableFiles` named do not read, in words that follow their names in a
/// sentence: "could not be read (damaged)"; "can't be opened (no permission)" or "(not a file)" for files that
/// cannot be opened as they stand; "could not be read (read error)"; each reason when they differ, "could not be
/// read (damaged; no permission)".
std::string unreadableSnapshotsText(const std::vector<std::string>& files);
/// The same as a clause after a sentence that named the files: "it is damaged", "they can't be opened (no
/// permission)", "it can't be read (read error)".
std::string unreadableSnapshotsClause(const std::vector<std::string>& files);

}  // namespace sablemere
