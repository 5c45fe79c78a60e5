/*
 * Words the title and status line of a result from the values passed in.
 */
#include "Ferrowind/Results/ResultTitles.hpp"

#include "Ferrowind/Results/CountText.hpp"
#include "Ferrowind/HistoryViews/HistoryText.hpp"
#include "Ferrowind/Platform/LocalizedText.hpp"
#include "SablemereCore/Scan/ScanTree.hpp"

namespace ferrowind {

std::string ResultTitles::title(const sablemere::ScanTree* tree, sablemere::NodeID currentRoot,
                                const std::string& rootName) {
    // The root takes the source's name; a missing tree or an id outside it falls back to the same
    // name, so name() is called only with a valid id.
    if (currentRoot == sablemere::NodeID::root || !tree || currentRoot.rawValue < 0 ||
        currentRoot.rawValue >= tree->nodeCount()) {
        return rootName;
    }
    return std::string(tree->name(currentRoot));
}

std::string ResultTitles::statusLine(const ResultState& result, sablemere::Date clock, bool compact, bool atRoot,
                                     const std::string& rootName, const TextLocale& locale) {
    const std::string age = ageText(result.finishedAt, clock, locale);
    const std::string count = objectCountText(result.itemCount, locale.numbers);
    const bool scanning = result.notice && result.notice->kind == ResultState::Notice::Kind::scanning;
    std::string base;
    // The first match wins: scanning goes before the compact layout, so the running count shows in
    // both layouts.
    if (scanning) {
        base = localized("Scanning \u00b7 %1 so far", {count});
    } else if (compact) {
        base = result.isFromSnapshot ? localized("From the scan %1", {age}) : localized("Scanned %1", {age});
    } else if (result.isCompleted() && !result.notice && result.snapshotStands) {
        // Any notice rules this wording out; a completed snapshot result then gets the plain "From
        // the scan" line below.
        base = localized("From the scan %1 \u00b7 too little changed to rescan", {age});
    } else if (result.isCompleted() && result.isFromSnapshot) {
        base = localized("From the scan %1", {age});
    } else {
        // Results that aren't completed end here too, even those from a snapshot.
        base = localized("Scanned %1 \u00b7 %2", {age, count});
    }
    if (!compact && !atRoot && !rootName.empty()) return rootName + " \u00b7 " + base;
    return base;
}

}  // namespace ferrowind
