/*
 * Turns the names of the waiting disks and the approval flag into the localized sentences that ask
 * the user to act.
 */
#include "Ferrowind/MenuBar/DailyScansNotesContent.hpp"

#include "Ferrowind/MenuBar/DailyScans.hpp"
#include "Ferrowind/Platform/LocalizedText.hpp"

namespace ferrowind {

// Takes plain values, so notes can be built without a DailyScans object; without waiting disks or
// a needed approval the result is empty.
DailyScansNotesContent DailyScansNotesContent::make(const std::vector<std::string>& waitingDisks, bool needsApproval) {
    DailyScansNotesContent made;
    made.waitingNotes.reserve(waitingDisks.size());
    for (const std::string& name : waitingDisks) {
        made.waitingNotes.push_back(localized(
            "“%1” joins after its next scan in the Ferrowind window: macOS asks about Desktop, Documents and "
            "Downloads once, and not while you're away.",
            {name}));
    }
    if (needsApproval) made.approval = localized("macOS needs your approval to open Ferrowind at login.");
    return made;
}

DailyScansNotesContent DailyScansNotesContent::of(const DailyScans& daily) {
    return make(daily.waitingDisks(), daily.needsApproval());
}

}  // namespace ferrowind
