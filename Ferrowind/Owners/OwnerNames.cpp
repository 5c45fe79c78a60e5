/*
 * Words the ownership of a folder for display, from the shared name cache and the owners found
 * along the folder's chain. An item's own name is tried first, its chain second.
 */
#include "Ferrowind/Owners/OwnerNames.hpp"

#include "Ferrowind/Owners/OwnerIndexStore.hpp"
#include "Ferrowind/Platform/LocalizedText.hpp"
#include "SablemereCore/Owners/OwnerNameCache.hpp"
#include "SablemereCore/Owners/PlaceOwner.hpp"
#include "SablemereCore/Owners/PlaceOwnerIdentifier.hpp"
#include "SablemereCore/Scan/ScanTree.hpp"

namespace ferrowind {

// The future is dropped on purpose: the store itself passes the index to the shared name cache,
// where name() looks.
void OwnerNames::startLoading() { OwnerIndexStore::shared().index(); }

std::string OwnerNames::name(std::string_view bundleID) { return sablemere::OwnerNameCache::shared().name(bundleID); }

std::optional<std::string> OwnerNames::chainText(sablemere::NodeID node, const sablemere::ScanTree& tree) {
    const auto names = sablemere::PlaceOwner::candidateNames(node, tree);
    if (names.empty()) return std::nullopt;
    std::string text;
    for (const auto& owner : names) {
        // Placed only between owners: A and B give "A › B", a lone A stays "A".
        if (!text.empty()) text += " \u203A ";
        text += name(owner);
    }
    return text;
}

std::optional<std::string> OwnerNames::ownerText(sablemere::NodeID node, const sablemere::ScanTree& tree) {
    const std::string_view itemName = tree.name(node);
    if (sablemere::isFolderLike(tree.kind(node)) && sablemere::PlaceOwnerIdentifier::isBundleIdentifierLike(itemName)) {
        // An unknown identifier comes back unchanged as its own name; equality therefore means no
        // application is known, and the chain is tried instead.
        if (std::string appName = name(itemName); appName != itemName) return localized("belongs to %1", {appName});
    }
    if (auto chain = chainText(node, tree)) return localized("part of %1", {*chain});
    return std::nullopt;
}

}  // namespace ferrowind
