/*
 * Puts together the texts and flags of the daily snapshot's settings group. of() reads the live
 * state from DailyScans and hands it to make(), which decides from its arguments alone, so a given
 * state can be built without a DailyScans.
 */
#include "Ferrowind/MenuBar/DailyScansToggleContent.hpp"

#include "Ferrowind/MenuBar/DailyScans.hpp"
#include "Ferrowind/HistoryViews/HistoryText.hpp"
#include "Ferrowind/Platform/LocalizedText.hpp"

namespace ferrowind {

// With isEnabled false, showsMenuBarItem true and shownOnceEnabled false, the text announces no
// icon, while showsMenuBarItem is still stored as true for the toggle.
DailyScansToggleContent DailyScansToggleContent::make(bool isEnabled, bool showsMenuBarItem, bool shownOnceEnabled,
                                                      std::optional<std::int64_t> dayBytes) {
    DailyScansToggleContent made;
    made.isEnabled = isEnabled;
    made.showsMenuBarItem = showsMenuBarItem;
    // While off, the text tells what switching on would do, not what the item does now.
    made.explainsShownItem = isEnabled ? showsMenuBarItem : shownOnceEnabled;
    made.explanation = made.explainsShownItem
                           ? localized("In the background, when the Mac is idle and at low priority, so nothing slows "
                                       "down. Changes are then ready whenever you open Ferrowind. It opens at login "
                                       "and stays in the menu bar.")
                           : localized("In the background, when the Mac is idle and at low priority, so nothing slows "
                                       "down. Changes are then ready whenever you open Ferrowind. It opens at login, "
                                       "with no icon in the menu bar; open Ferrowind from Applications to see the "
                                       "changes.");
    // Zero bytes counts as a known cost and still gets a text; only an absent figure leaves cost
    // empty.
    if (dayBytes) made.cost = historyCostText(*dayBytes);
    return made;
}

// The default is asked for as though daily scans were on, which is what the explanation needs
// while they are off. While they are on, make() ignores this value.
DailyScansToggleContent DailyScansToggleContent::of(const DailyScans& daily, std::optional<std::int64_t> dayBytes) {
    return make(daily.isEnabled(), daily.showsMenuBarItem(),
                DailyScans::showsMenuBarItemDefault(daily.defaults(), true), dayBytes);
}

std::string DailyScansToggleContent::switchTitle() { return localized("Take a snapshot of your disks once a day"); }

std::string DailyScansToggleContent::costToolTip() {
    return localized("A snapshot keeps the sizes of folders, not your files.");
}

std::string DailyScansToggleContent::menuBarToggleTitle() { return localized("Show in the menu bar"); }

std::string DailyScansToggleContent::menuBarToggleToolTip() {
    return localized("The free space and the change of your disks; what it shows is set in Settings → Menu Bar");
}

}  // namespace ferrowind
