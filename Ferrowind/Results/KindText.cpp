/*
 * Turns item kinds and read issues into localized wording. Each function is a switch without a
 * default, followed by a general text: `other` breaks out to it, so a caller gets a usable text in
 * every case, and compilers can warn when a new enumerator has no case.
 */
#include "Ferrowind/Results/KindText.hpp"

#include "Ferrowind/Platform/LocalizedText.hpp"

namespace ferrowind {

using sablemere::IssueKind;
using sablemere::NodeKind;

std::string displayName(NodeKind kind) {
    switch (kind) {
    case NodeKind::directory: return localized("Folder");
    case NodeKind::package: return localized("Package");
    case NodeKind::file: return localized("File");
    case NodeKind::symlink: return localized("Symbolic link");
    case NodeKind::alias: return localized("Finder alias");
    case NodeKind::mountPoint: return localized("Other volume");
    // Shares the text after the switch with any value outside the enumerators.
    case NodeKind::other: break;
    }
    return localized("Special file");
}

std::string displayName(IssueKind kind) {
    switch (kind) {
    case IssueKind::permissionDenied: return localized("Access denied");
    case IssueKind::notFound: return localized("Disappeared during scan");
    case IssueKind::volumeUnavailable: return localized("Volume unavailable");
    case IssueKind::cloudPlaceholder: return localized("Cloud item not downloaded");
    case IssueKind::metadataUnavailable: return localized("Metadata unavailable");
    case IssueKind::other: break;
    }
    return localized("Read error");
}

// Speaks about the scanned location as a whole, where displayName labels a single issue.
std::string rootMessage(IssueKind kind) {
    switch (kind) {
    case IssueKind::permissionDenied:
        return localized("Ferrowind isn't allowed to read this location. Choose it again in the dialog. If macOS "
                         "privacy protection covers it, Full Disk Access in System Settings may help.");
    case IssueKind::notFound: return localized("The location no longer exists.");
    case IssueKind::volumeUnavailable: return localized("The volume is disconnected or isn't responding.");
    case IssueKind::cloudPlaceholder: return localized("The location is stored in the cloud and isn't downloaded.");
    // Has a short name of its own in displayName, but as a root message it says no more than the
    // general sentence.
    case IssueKind::metadataUnavailable:
    case IssueKind::other: break;
    }
    return localized("The location couldn't be read.");
}

}  // namespace ferrowind
