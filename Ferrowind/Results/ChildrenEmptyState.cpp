/*
 * Explains an empty contents list by testing the possible reasons in a fixed order and returning
 * at the first that holds. Reasons that pass as the scan goes on come first, then a folder that
 * was read and is empty, and last a folder whose contents were not read. Only that last case
 * consults the tree's issue and the home folder.
 */
#include "Ferrowind/Results/ChildrenEmptyState.hpp"

#include "Ferrowind/Results/KindText.hpp"
#include "Ferrowind/Results/StatusText.hpp"
#include "Ferrowind/Platform/LocalizedText.hpp"
#include "SablemereCore/Scan/ScanTree.hpp"

namespace ferrowind {

using sablemere::NodeFlags;

ChildrenEmptyState ChildrenEmptyState::make(const sablemere::ScanTree& tree, sablemere::NodeID folder, bool isUnlisted,
                                            std::string_view home) {
    if (isUnlisted) {
        return {localized("Not Listed Yet"), "hourglass",
                localized("The items in this folder are listed when the scan finishes.")};
    }
    const NodeFlags flags = tree.flags(folder);
    // Tested before `contentsUnread`, so a folder carrying both flags is shown as in progress, not
    // as failed.
    if (flags.contains(NodeFlags::stillScanning)) {
        return {localized("Scanning\u2026"), "hourglass", localized("Items appear here as this folder is read.")};
    }
    if (!flags.contains(NodeFlags::contentsUnread)) {
        return {localized("Empty Folder"), "folder", localized("This folder contains no items.")};
    }
    // The two lookups fall back separately: without an issue the title is "Not Scanned", and a
    // missing or empty explanation gives way to the general sentence.
    const auto issue = tree.issue(folder);
    auto explanation = statusExplanation(folder, tree, home);
    return {issue ? displayName(issue->kind) : localized("Not Scanned"), "exclamationmark.triangle",
            explanation && !explanation->empty() ? std::move(*explanation)
                                                 : localized("The contents of this folder weren't scanned.")};
}

}  // namespace ferrowind
