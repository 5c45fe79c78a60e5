/*
 * Turns a rejected scan location or a failed item check into the localized title and message of an
 * alert. Both functions switch over the kind of the failure and return at once for the kinds with
 * wording of their own. The last kind breaks out to the return after the switch, which also
 * catches a value outside the listed kinds, so either function yields a text for whatever kind it
 * is given.
 */
#include "Ferrowind/Results/AlertText.hpp"

#include "Ferrowind/Results/ItemProblem.hpp"
#include "Ferrowind/Platform/LocalizedText.hpp"
#include "SablemereCore/Scan/ScopeResolver.hpp"

namespace ferrowind {

using Kind = sablemere::ScopeError::Kind;

AlertText scopeErrorAlertText(const sablemere::ScopeError& error, std::optional<std::string_view> placeName) {
    switch (error.kind) {
    case Kind::networkVolume:
        return {localized("Network volumes aren't supported"),
                localized("This location is on a network volume (%1). This version scans local disks only. Choose "
                          "a folder on a local disk.",
                          {error.fileSystemType})};
    case Kind::virtualFileSystem:
        return {localized("This file system isn't supported"),
                localized("This location is on a virtual file system (%1). Choose a folder on a local disk.",
                          {error.fileSystemType})};
    case Kind::macDataVolumeNotFound:
        return {localized("Couldn't identify your Mac's data volume"),
                localized("Ferrowind couldn't reliably determine which volume holds your data, so it won't present "
                          "a partial scan as the whole disk. Choose a folder to scan instead, such as your home "
                          "folder.")};
    case Kind::unreachable: break;
    }
    // The title depends on whether a name was passed, not on its content: with "Backup" it reads
    // “Backup” isn't available, and without a name it speaks of the location in general.
    return {placeName ? localized("\u201C%1\u201D isn't available", {*placeName})
                      : localized("The location isn't available"),
            localized("It may have been disconnected, renamed or removed.")};
}

AlertText staleItemAlertText(std::string_view name, const ItemProblem& problem) {
    switch (problem.kind) {
    case ItemProblem::Kind::missing:
        return {localized("\u201C%1\u201D is no longer there", {name}),
                localized("It isn't at its scanned location anymore. Rescan to update the results.")};
    case ItemProblem::Kind::changed:
        return {localized("\u201C%1\u201D changed since the scan", {name}),
                localized("It was replaced or changed, so Ferrowind won't act on it. Rescan to update the results.")};
    case ItemProblem::Kind::inaccessible: break;
    }
    // This is the only text that quotes `detail`, so the other two kinds need none.
    return {localized("\u201C%1\u201D can't be accessed", {name}),
            localized("Ferrowind can't check it: %1", {problem.detail})};
}

}  // namespace ferrowind
