/*
 * Chooses the words of the search panel from the lens, the phase and whether the scope was fully
 * read. Ranking lenses are settled first in emptyState and statusLine; a search by name then goes
 * on to its phase, and only a finished one looks at scopeIncomplete. The functions keep no state,
 * so equal arguments give equal texts under the same language.
 */
#include "Ferrowind/Search/FolderSearchTexts.hpp"

#include "Ferrowind/Results/CountText.hpp"
#include "SablemereCore/Scan/ByteFormat.hpp"

namespace ferrowind::FolderSearchTexts {

using Kind = FolderSearchSession::Lens::Kind;
using Phase = FolderSearchSession::Phase;

EmptyState emptyState(Kind lens, Phase phase, bool scopeIncomplete, std::int64_t minimumSize,
                      const sablemere::NumberLocale& locale) {
    // Both ranking lenses share these texts. Apart from `running`, every phase reads as finished,
    // and scopeIncomplete plays no part.
    if (lens != Kind::name) {
        const std::string detail =
            localized("Places from %1 are listed.", {sablemere::ByteFormat::string(minimumSize, locale)});
        if (phase == Phase::running) return {localized("Ranking\u2026"), detail};
        return {localized("Nothing large enough"), detail};
    }
    switch (phase) {
    case Phase::idle: return {localized("Find a folder"), localized("Search folder names in the scanned tree.")};
    case Phase::running:
        return {localized("Searching\u2026"), localized("Results appear here as folders are checked.")};
    // Leaves the switch, as the text of a finished search still depends on scopeIncomplete.
    case Phase::finished: break;
    }
    if (scopeIncomplete) {
        return {localized("Not found among available results"),
                localized("Part of this source wasn't scanned. Try another name or finish the scan.")};
    }
    return {localized("No matching folders"), localized("Try another name.")};
}

std::string statusLine(const FolderSearchSession::Lens& lens, Phase phase, bool scopeIncomplete, std::int64_t count,
                       const std::string& groupTitle, const sablemere::NumberLocale& locale) {
    const std::string counted = folderCountText(count, locale);
    const std::string dot = " \u00B7 ";
    switch (lens.kind) {
    case Kind::largest: return counted + dot + localized("where the space splits, none inside another");
    case Kind::group:
        // For a group titled "Video" the line reads: the count, "where Video is at least half",
        // "sizes are its bytes", with a dot between the parts.
        return counted + dot + localized("where %1 is at least half", {groupTitle}) + dot +
               localized("sizes are its bytes");
    case Kind::name: break;
    }
    switch (phase) {
    // Before a search there is nothing to count, so `counted` is left out.
    case Phase::idle: return localized("Names only") + dot + localized("matching folders represent their branches");
    case Phase::running: return counted + dot + localized("Searching\u2026");
    case Phase::finished: break;
    }
    return scopeIncomplete ? counted + dot + localized("Available results") : counted;
}

std::string lensTitle(const FolderSearchSession::Lens& lens, const std::string& groupTitle) {
    // The title is put in front of the translated ending, so it is shown as passed in.
    if (lens.kind == Kind::group) return groupTitle + localized(" \u2014 Largest");
    return localized("Largest Folders");
}

std::string lensHelp(const FolderSearchSession::Lens& lens) {
    if (lens.kind == Kind::name) {
        return localized("The largest places on the disk: folders whose space isn't mostly in one folder inside");
    }
    return localized("Back to finding folders by name");
}

}  // namespace ferrowind::FolderSearchTexts
