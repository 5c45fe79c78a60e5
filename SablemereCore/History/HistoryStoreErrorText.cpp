/*
 * Puts the history store's failures into words: the reasons why a set of snapshot files did not
 * read, and single errors of the store. The two texts about files share one collector, which
 * gathers the distinct reasons, joins them and tells whether all of them are of one kind; each
 * text then picks its wording from those two answers. The functions about errors look instead at
 * which alternative the error variant holds, and inside it at the kind.
 */
#include <set>
#include <string>
#include <type_traits>

#include "SablemereCore/History/HistoryStore.hpp"
#include "SablemereCore/History/UnreadableSnapshot.hpp"

namespace sablemere {
namespace {

/// The reasons of the files, each once, in words; and whether each is of a file that cannot be opened, or damaged.
struct Reasons {
    // Joined with "; " in the order of the enum's values, because the set they come from sorts
    // them, so the order of the files does not change the text.
    std::string words;
    // Both flags start true and are narrowed by each reason in turn, so one reason of another kind
    // is enough to clear them.
    bool opening = true;
    bool damaged = true;
};

Reasons reasonsOf(const std::vector<std::string>& files) {
    std::set<UnreadableSnapshot> found;
    for (const std::string& file : files) found.insert(unreadableSnapshotReason(file));
    Reasons reasons;
    for (const UnreadableSnapshot reason : found) {
        const bool opening = reason == UnreadableSnapshot::noPermission || reason == UnreadableSnapshot::notAFile;
        reasons.opening = reasons.opening && opening;
        reasons.damaged = reasons.damaged && reason == UnreadableSnapshot::damaged;
        if (!reasons.words.empty()) reasons.words += "; ";
        switch (reason) {
        case UnreadableSnapshot::damaged: reasons.words += "damaged"; break;
        case UnreadableSnapshot::noPermission: reasons.words += "no permission"; break;
        case UnreadableSnapshot::notAFile: reasons.words += "not a file"; break;
        case UnreadableSnapshot::readError: reasons.words += "read error"; break;
        }
    }
    // Without this an empty list would keep both flags true beside empty words; it is told as
    // plain damage instead.
    if (found.empty()) reasons = Reasons{"damaged", false, true};
    return reasons;
}

}  // namespace

// One file without permission gives "can't be opened (no permission)"; add a file with a read
// error and the text starts with "could not be read (" and names both reasons.
std::string unreadableSnapshotsText(const std::vector<std::string>& files) {
    const Reasons reasons = reasonsOf(files);
    return (reasons.opening ? "can't be opened (" : "could not be read (") + reasons.words + ")";
}

std::string unreadableSnapshotsClause(const std::vector<std::string>& files) {
    // Counts files, not reasons: three files that share one reason are still "they", and so is an
    // empty list.
    const bool one = files.size() == 1;
    const Reasons reasons = reasonsOf(files);
    // Damage alone needs no brackets. Damage mixed with another reason goes on to the longer form
    // below.
    if (reasons.damaged) return one ? "it is damaged" : "they are damaged";
    return (one ? "it " : "they ") + std::string(reasons.opening ? "can't be opened (" : "can't be read (") +
           reasons.words + ")";
}

bool HistoryStore::isNoRoom(const Error& error) {
    // Null when the error holds another alternative, so a platform failure answers false.
    const auto* decoding = std::get_if<Snapshot::DecodingError>(&error);
    return decoding && decoding->kind == Snapshot::DecodingError::Kind::noRoom;
}

bool HistoryStore::isStopped(const Error& error) {
    const auto* decoding = std::get_if<Snapshot::DecodingError>(&error);
    return decoding && decoding->kind == Snapshot::DecodingError::Kind::stopped;
}

std::string HistoryStore::describe(const Error& error) {
    // One generic lambda serves every alternative, with the branch chosen at compile time. The
    // last else takes whatever type is not named above it, so a new alternative of the error needs
    // its own branch before that one.
    return std::visit(
        [](const auto& reason) -> std::string {
            using Reason = std::decay_t<decltype(reason)>;
            if constexpr (std::is_same_v<Reason, StoreError>) {
                switch (reason) {
                case StoreError::tooManyKept: return "the place keeps the largest number of snapshots allowed";
                case StoreError::unknownEntry: return "the history holds no such snapshot";
                }
                // Reached only by a value that none of the cases names; the cases themselves all
                // return.
                return "the history refused the change";
            } else if constexpr (std::is_same_v<Reason, PlatformError>) {
                // Without a message the text would begin with a bare ": ".
                if (reason.message.empty()) return reason.underlying;
                return reason.message + ": " + reason.underlying;
            } else if constexpr (std::is_same_v<Reason, Snapshot::DecodingError>) {
                switch (reason.kind) {
                case Snapshot::DecodingError::Kind::unsupportedVersion:
                    return "the snapshot file has version " + std::to_string(reason.version) +
                           ", which this version of Ferrowind can't read";
                case Snapshot::DecodingError::Kind::notASnapshot: return "the file is not a snapshot";
                case Snapshot::DecodingError::Kind::damaged: return "the snapshot file is damaged";
                case Snapshot::DecodingError::Kind::noRoom:
                    return "reading the snapshot would take more memory than is free beside the snapshots held now";
                case Snapshot::DecodingError::Kind::stopped: return "reading the snapshot stopped as Ferrowind quit";
                }
                return "the snapshot file can't be read";
            } else {
                switch (reason) {
                case Snapshot::EncodingError::dateNotFinite: return "the snapshot's date can't be written";
                case Snapshot::EncodingError::tooLarge: return "the snapshot is too large to be written";
                }
                return "the snapshot can't be written";
            }
        },
        error);
}

}  // namespace sablemere
