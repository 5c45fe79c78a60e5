/*
 * Puts an item's scan status into words, a short one for cells and a sentence or two as an
 * explanation. Both functions walk down a list of checks and return at the first that applies, so
 * the order of the checks decides which of several true statements is shown. statusShortText works
 * from values its caller has looked up, while statusExplanation reads them from the tree and adds,
 * for a refused permission, advice chosen by the area the path lies in.
 */
#include "Ferrowind/Results/StatusText.hpp"

#include <vector>

#include "Ferrowind/Results/KindText.hpp"
#include "Ferrowind/Platform/LocalizedText.hpp"
#include "SablemereCore/Platform/EnglishList.hpp"
#include "SablemereCore/Scan/InaccessibleArea.hpp"
#include "SablemereCore/Scan/InaccessibleSummary.hpp"
#include "SablemereCore/Scan/ScanCoverage.hpp"
#include "SablemereCore/Scan/ScanTree.hpp"

namespace ferrowind {

using sablemere::InaccessibleArea;
using sablemere::IssueKind;
using sablemere::NodeFlags;
using sablemere::NodeKind;

namespace {

// Cuts a path to the part after its last slash: "/Users/Shared" gives "Shared". Where nothing
// follows the slash, as in "/", the whole path is returned, so the list of names gets no blank
// entry for it.
std::string lastComponent(const std::string& path) {
    const auto slash = path.rfind('/');
    const std::string last = slash == std::string::npos ? path : path.substr(slash + 1);
    return last.empty() ? path : last;
}

// The switch has no default, so a compiler that checks enum switches can point out an area added
// later; the folder and cloud areas break out to the shared sentence at the end.
std::string advice(InaccessibleArea area) {
    switch (area) {
    case InaccessibleArea::system: return localized("macOS keeps it closed to every app; no setting opens it.");
    case InaccessibleArea::noPermission: return localized("Full Disk Access doesn't override these file permissions.");
    case InaccessibleArea::otherApps:
    case InaccessibleArea::protectedByMacOS:
        return localized("Full Disk Access in Privacy & Security lets Ferrowind read it.");
    case InaccessibleArea::desktop:
    case InaccessibleArea::documents:
    case InaccessibleArea::downloads:
    case InaccessibleArea::iCloudDrive:
    case InaccessibleArea::cloudStorage: break;
    }
    return localized("Files & Folders in Privacy & Security lets Ferrowind read it.");
}

std::string partlyReadText(sablemere::NodeID node, const sablemere::ScanTree& tree) {
    // The root takes the scan's roots as they are; another node asks the lookup with its path
    // relative to the tree.
    const std::vector<std::string> below = node == sablemere::NodeID::root
                                               ? tree.coverage().roots
                                               : tree.coverageLookup().adding(tree.relativePath(node));
    std::vector<std::string> names;
    names.reserve(below.size());
    for (const auto& root : below) names.push_back(lastComponent(root));
    return localized("Partly read: Ferrowind may read only %1 here, so this total is what they hold.",
                     {sablemere::EnglishList::joined(names)});
}

}  // namespace

std::string statusShortText(NodeFlags flags, NodeKind kind, std::optional<IssueKind> issue, bool holdsCoveredRoot) {
    // A recorded issue outranks everything else, even for an item that is also a mount point or
    // still being scanned.
    if (issue) return displayName(*issue);
    if (holdsCoveredRoot) return localized("Partly read");
    if (kind == NodeKind::mountPoint) return localized("Other volume, not scanned");
    if (flags.contains(NodeFlags::stillScanning)) return localized("Scanning\u2026");
    if (flags.contains(NodeFlags::allocatedUnknown)) return localized("Size unknown");
    if (flags.contains(NodeFlags::contentsUnread)) return localized("Not scanned");
    if (kind == NodeKind::package) return localized("Package");
    if (kind == NodeKind::alias) return localized("Alias, not followed");
    if (kind == NodeKind::symlink) return localized("Link, not followed");
    return {};
}

std::optional<std::string> statusExplanation(sablemere::NodeID node, const sablemere::ScanTree& tree,
                                             std::string_view home) {
    // Here a covered root is tested before the issue, the reverse of statusShortText, so such an
    // item is explained by what could be read.
    if (tree.holdsCoveredRoot(node)) return partlyReadText(node, tree);
    if (const auto issue = tree.issue(node)) {
        std::string text = localized("%1: %2", {displayName(issue->kind), issue->message});
        if (issue->kind == IssueKind::permissionDenied) {
            const auto area = sablemere::inaccessibleArea(tree.path(node), issue->code, home,
                                                          sablemere::permissionIssueCheck(tree, home));
            // The system's messages ("Permission denied") are no sentences: the advice would run into them.
            if (!text.empty() && text.back() != '.' && text.back() != '!' && text.back() != '?') text += '.';
            text += ' ';
            text += advice(area);
        }
        return text;
    }
    const NodeKind kind = tree.kind(node);
    const NodeFlags flags = tree.flags(node);
    if (kind == NodeKind::symlink) return localized("Symbolic link. Its target isn't followed or counted.");
    if (kind == NodeKind::alias) return localized("Finder alias. Its target isn't followed or counted.");
    if (kind == NodeKind::mountPoint) {
        return localized("Another volume is mounted here. It isn't part of this scan; scan it as a separate source.");
    }
    if (flags.contains(NodeFlags::stillScanning)) {
        return localized("This folder is still being scanned, so its size is a lower bound for now.");
    }
    if (flags.contains(NodeFlags::allocatedUnknown)) {
        return localized("The file system didn't report an allocated size for this item, so it isn't counted.");
    }
    if (flags.contains(NodeFlags::overflowed)) return localized("The total is too large to represent exactly.");
    // With both this flag and allocatedLowerBound set, the item's own unread contents are named
    // rather than the items inside it.
    if (flags.contains(NodeFlags::contentsUnread)) {
        return localized("The contents of this folder weren't scanned, so its size is a lower bound.");
    }
    if (flags.contains(NodeFlags::allocatedLowerBound)) {
        return localized("Some items inside couldn't be measured, so this total is a lower bound.");
    }
    // Items with nothing to report end here, and so do packages without any of these flags: they
    // have a short status word but no sentence.
    return std::nullopt;
}

}  // namespace ferrowind
