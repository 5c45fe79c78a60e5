/*
 * Sorts a failed snapshot save into a few reasons by its system error number and words that reason
 * for three audiences: a stable key for JSON, a full sentence with the store's detail, and a short
 * one for a notice.
 */
#include "Ferrowind/Model/SnapshotSaveFailure.hpp"

#include <cerrno>

namespace ferrowind {

// A full disk and a used-up quota count as one reason, since freeing space helps with both. Any
// number not listed, 0 included, gives other.
SnapshotSaveFailure::Reason SnapshotSaveFailure::reasonOf(int errorNumber) {
    switch (errorNumber) {
    case ENOSPC:
    case EDQUOT: return Reason::noSpace;
    case EACCES:
    case EPERM:
    case EROFS: return Reason::permission;
    default: return Reason::other;
    }
}

std::string_view SnapshotSaveFailure::reasonKey() const {
    // Without a default label the compiler can warn when a new Reason has no case here; until it
    // gets one, it is answered as "other".
    switch (reason) {
    case Reason::noSpace: return "no_space";
    case Reason::permission: return "permission";
    case Reason::other: break;
    }
    return "other";
}

std::string SnapshotSaveFailure::sentence() const {
    // Starts with a space because it follows the full stop of the first sentence in each variant.
    const std::string kept = " Changes and history end at the snapshot kept before it until a snapshot is saved again.";
    switch (reason) {
    case Reason::noSpace:
        return "The last scan's snapshot wasn't kept: the disk that holds Ferrowind's history is full (" + detail +
               ")." + kept + " Free some space there, then rescan.";
    case Reason::permission:
        return "The last scan's snapshot wasn't kept: Ferrowind may not write to its history folder (" + detail + ")." +
               kept + " Let the user write to the folder again, then rescan.";
    // An unknown reason offers no remedy, only the detail.
    case Reason::other: break;
    }
    return "The last scan's snapshot wasn't kept (" + detail + ")." + kept;
}

std::string SnapshotSaveFailure::shortSentence() const {
    switch (reason) {
    case Reason::noSpace:
        return "The last scan's snapshot wasn't kept: the disk that holds the history is full. Free some space there, "
               "then rescan.";
    case Reason::permission:
        return "The last scan's snapshot wasn't kept: Ferrowind may not write to its history folder.";
    case Reason::other: break;
    }
    return "The last scan's snapshot wasn't kept, so changes and history end at the one before it.";
}

}  // namespace ferrowind
