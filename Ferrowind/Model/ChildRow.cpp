/*
 * Makes a list row from a node of the scan tree, with its own copy of the name so that it does not
 * depend on the tree afterwards, and compares row names.
 */
#include "Ferrowind/Model/ChildRow.hpp"

#include "SablemereCore/Owners/PlaceOwnerIdentifier.hpp"
#include "SablemereCore/Platform/Text.hpp"
#include "SablemereCore/Scan/ScanTree.hpp"

namespace ferrowind {

ChildRow ChildRow::make(sablemere::NodeID node, const sablemere::ScanTree& tree, const AppNames& appNames) {
    ChildRow row;
    row.id = node;
    row.name = std::string(tree.name(node));
    row.kind = tree.kind(node);
    row.bytes = tree.allocated(node);
    row.flags = tree.flags(node);
    if (auto issue = tree.issue(node)) row.issue = issue->kind;
    row.leadsToCoverage = tree.holdsCoveredRoot(node);
    if (appNames && sablemere::isFolderLike(row.kind) &&
        sablemere::PlaceOwnerIdentifier::isBundleIdentifierLike(row.name)) {
        std::string appName = appNames(row.name);
        // The lookup returns the identifier itself when it knows no application, so an equal name
        // leaves appName empty.
        if (appName != row.name) row.appName = std::move(appName);
    }
    return row;
}

int compareRowNames(std::string_view a, std::string_view b) { return sablemere::compareNatural(a, b); }

}  // namespace ferrowind
