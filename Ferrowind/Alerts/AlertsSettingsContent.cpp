/*
 * Gathers what the alerts settings pane shows and carries out its actions. Building the content
 * groups the watch's rules by path, joins each rule with its latest reading by id, and adds the
 * disks that can be chosen and whether the daily switch is offered. The actions hand their work to
 * the space watch: editing and adding open a draft there, and removing applies an empty set of
 * conditions. A change is not reflected in content already built, which has to be made again.
 */
#include "Ferrowind/Alerts/AlertsSettingsContent.hpp"

#include <algorithm>
#include <memory>
#include <unordered_set>

#include "Ferrowind/Alerts/AlertDraft.hpp"
#include "Ferrowind/Alerts/AlertRuleText.hpp"
#include "Ferrowind/Alerts/SpaceWatch.hpp"
#include "Ferrowind/MenuBar/DailyScans.hpp"
#include "Ferrowind/Model/AppModel.hpp"
#include "Ferrowind/Platform/UserDefaults.hpp"
#include "Ferrowind/Results/PathText.hpp"
#include "Ferrowind/Platform/LocalizedText.hpp"
#include "Ferrowind/Sources/Disks.hpp"
#include "SablemereCore/Platform/MainExecutor.hpp"
#include "SablemereCore/Platform/Text.hpp"

namespace ferrowind {

using sablemere::AlertReading;
using sablemere::SpaceAlert;

// The set finds repeats and the vector keeps the order: rules for /a, /b, /a give /a, /b. The
// views in `seen` point into `rules`, which stays unchanged here; views into `paths` would break
// when that vector grows and moves its strings.
std::vector<std::string> AlertsSettingsContent::placePaths(const std::vector<SpaceAlert>& rules) {
    std::vector<std::string> paths;
    std::unordered_set<std::string_view> seen;
    for (const auto& rule : rules) {
        if (seen.insert(rule.path).second) paths.push_back(rule.path);
    }
    return paths;
}

// One rule measured on the volume is enough for the badge. The result is also empty when no volume
// contains the path or the volume has no number.
std::optional<int> AlertsSettingsContent::diskNumber(const Disks& disks, std::string_view path,
                                                     const std::vector<SpaceAlert>& rules) {
    // The number of the disk the place is measured on, which is the rules' own: once that disk is gone, the
    // path lies on another one (the startup disk, wherever the disk was mounted), whose number is not theirs.
    const auto volume = disks.volumeContaining(path);
    if (!volume) return std::nullopt;
    const bool measured = std::any_of(rules.begin(), rules.end(),
                                      [&](const SpaceAlert& rule) { return SpaceWatch::isMeasuredOn(rule, *volume); });
    return measured ? disks.number(*volume) : std::nullopt;
}

// The null test must come first, as the other two use the pointer.
bool AlertsSettingsContent::showsDailySwitch(const DailyScans* daily) {
    return daily != nullptr && !daily->isEnabled() && !daily->showsMenuBarItem();
}

AlertsSettingsContent AlertsSettingsContent::make(const AppModel& model) {
    sablemere::assertMainThread("AlertsSettingsContent::make");
    AlertsSettingsContent content;
    const SpaceWatch& watch = model.spaceWatch();
    const Disks& disks = model.disks();
    const std::string home = model.homeDirectory().fileSystemPath();
    for (const auto& path : placePaths(watch.rules())) {
        Place place;
        place.path = path;
        const auto rules = watch.rules(path);
        // A single fullness rule marks the whole place as a disk; the rules carry no separate flag
        // for it.
        const bool isDisk = std::any_of(rules.begin(), rules.end(),
                                        [](const SpaceAlert& rule) { return rule.condition.isDiskUsed(); });
        place.symbol = isDisk ? "internaldrive" : "folder";
        place.name = sablemere::readableName(watch.placeName(path));
        place.tooltip = displayPath(path, home);
        place.diskNumber = diskNumber(disks, path, rules);
        for (const auto& rule : rules) {
            // A rule that has no entry among the readings keeps an empty one, which `readingText`
            // words as not checked yet and which never counts as exceeded.
            const auto found = watch.readings().find(rule.id);
            std::optional<AlertReading> reading;
            if (found != watch.readings().end()) reading = found->second;
            place.lines.push_back(RuleLine{
                rule.id, conditionText(rule.condition) + " \u00B7 " + readingText(rule, reading),
                reading && reading->state == AlertReading::State::exceeded});
        }
        // `rules` has at least one entry here, since the paths were taken from the rules
        // themselves.
        place.removeTitle = localized(rules.size() == 1 ? "Remove Alert" : "Remove Alerts");
        content.places.push_back(std::move(place));
    }
    for (const auto& volume : disks.volumes()) {
        // Volumes with a reason for being unsupported are not offered for new alerts; places that
        // already have rules are listed above regardless.
        if (volume.unsupportedReason) continue;
        // The title shows the readable form, but the item keeps the volume's name as it is,
        // because the editor and the rule sentences make it readable themselves.
        content.diskItems.push_back(DiskItem{localized("Disk \u201C%1\u201D\u2026", {sablemere::readableName(volume.name)}),
                                             volume.url.fileSystemPath(), volume.name});
    }
    content.showsDailySection = showsDailySwitch(model.dailyScans.data());
    return content;
}

// Kept apart from `make`, which only reads a const model: this one sets off new work, so it
// belongs to the pane's appearing and not to every rebuild.
void AlertsSettingsContent::shown(AppModel& model) {
    sablemere::assertMainThread("AlertsSettingsContent::shown");
    model.disks().refresh();
    model.spaceWatch().check();
}

void AlertsSettingsContent::edit(SpaceWatch& watch, std::string_view path) { watch.draft(path, true); }

// Passes on whether `apply` could store the change; on false the caller shows `notSaved`.
bool AlertsSettingsContent::remove(SpaceWatch& watch, std::string_view path) {
    sablemere::assertMainThread("AlertsSettingsContent::remove");
    // All of the place's rules or none: the place with no conditions.
    return watch.apply({}, path);
}

// Meant to be called right after a failed change, while the watch still holds the failure; without
// one the reason reads "unknown error".
AppAlert AlertsSettingsContent::notSaved(const AppModel& model) {
    return AppAlert::notSaved(localized("alerts"), model.preferences().file().string(),
                              model.homeDirectory().fileSystemPath(),
                              model.spaceWatch().saveFailure().value_or(localized("unknown error")));
}

// The target is marked as a disk explicitly, so the editor offers the fullness row alone. With no
// rules yet, the draft starts switched on at 90%; otherwise it shows the stored limit. No QObject
// parent is given, because the shared pointer owns the draft and a parent would delete it a second
// time.
void AlertsSettingsContent::addDiskAlert(SpaceWatch& watch, const DiskItem& disk) {
    sablemere::assertMainThread("AlertsSettingsContent::addDiskAlert");
    watch.setSettingsDraft(std::make_shared<AlertDraft>(AlertTarget{disk.path, disk.name, true}, watch.rules(disk.path)));
}

// The same call as `edit`, so choosing a folder that already has rules leads to those rules and
// not to a second set.
void AlertsSettingsContent::addFolderAlert(SpaceWatch& watch, std::string_view path) { watch.draft(path, true); }

}  // namespace ferrowind
