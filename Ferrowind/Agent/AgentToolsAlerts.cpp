/*
 * Words space alert rules and their readings as answers, text and JSON side by side, and lists,
 * sets and removes rules for an agent. SpaceWatch holds and measures the rules; the code here
 * checks arguments, calls it and tells the outcome. Listing and setting refresh the disks first,
 * hand rules to the watch and answer from its callback, where the model is checked again because
 * it may have gone meanwhile; removal answers at once. alertLine and alertJSON take a rule
 * together with its own reading, so the two must stay paired by position.
 */
#include "Ferrowind/Agent/AgentTools.hpp"

#include <cmath>

#include "Ferrowind/Alerts/SpaceWatch.hpp"
#include "Ferrowind/Model/AppModel.hpp"
#include "Ferrowind/Platform/UserDefaults.hpp"
#include "Ferrowind/Sources/Disks.hpp"
#include "Ferrowind/Sources/VolumeEntry.hpp"
#include "SablemereCore/Agent/AgentPlatformWords.hpp"
#include "SablemereCore/History/AlertReading.hpp"
#include "SablemereCore/History/SpaceAlert.hpp"
#include "SablemereCore/Platform/EnglishDates.hpp"
#include "SablemereCore/Platform/MainExecutor.hpp"
#include "SablemereCore/Platform/NumberText.hpp"
#include "SablemereCore/Scan/ByteFormat.hpp"

namespace ferrowind {

using sablemere::AgentResult;
using sablemere::AlertReading;
using sablemere::JSONValue;
using sablemere::SpaceAlert;
using Condition = SpaceAlert::Condition;

namespace {

// Shared by the list and add-alert so that both give the same advice. Nothing here looks at the
// setting: the callers add the note only while daily snapshots are off.
std::string dailySnapshotNote() {
    return sablemere::inLinuxWords(
        "The daily snapshot is off: Ferrowind checks alerts only while it is open. Suggest turning on Ferrowind "
        "\u2192 Take a Snapshot of Disks Daily, which keeps it in the menu bar.");
}

/// A percentage to one decimal, halves away from zero, as the JSON carries it.
double oneDecimal(double value) { return std::round(value * 10) / 10; }

// The separator goes in front of a part once there is text, so none trails: "a" and "b" with "; "
// give "a; b". No parts give an empty text, which alertsNotSaved takes to mean that nothing was
// removed before the failure.
std::string joinedWith(const std::vector<std::string>& parts, std::string_view separator) {
    std::string text;
    for (const auto& part : parts) {
        if (!text.empty()) text += separator;
        text += part;
    }
    return text;
}

/// Identifiers are hexadecimal, so folding ASCII letters is enough to compare them in any case.
std::string asciiLowercased(std::string text) {
    for (char& c : text) {
        // The explicit range does not depend on the locale and leaves the bytes of UTF-8 letters
        // alone, which matters because removeAlert passes in whatever was given, a path included.
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return text;
}

}  // namespace

// Turns the waiting state of a save into a sentence and a JSON object for the caller to append,
// the object under "pending" through addedTo. With nothing waiting there is no result, and the
// caller's answer stays as it was.
std::optional<std::pair<std::string, JSONValue>> AgentTools::pendingAnswer(
    const std::optional<UserDefaults::Written::Pending>& pending) const {
    if (!pending) return std::nullopt;
    const std::string file = model_ ? placeText(model_->preferences().file().string()) : std::string("its settings file");
    std::string text = "Not in " + file + " yet: another process holds its lock. Kept meanwhile, through a quit or a crash, and " +
                       nameText(UserDefaults::pendingText(*pending)) + ".";
    JSONValue::Object object{{"stored", false}};
    // The process holding the lock may be unknown, or known by its number alone, so a reader of
    // the JSON must take both members as optional.
    if (pending->holder) {
        object.emplace("holder_pid", pending->holder->pid);
        if (!pending->holder->name.empty()) object.emplace("holder", pending->holder->name);
    }
    return std::pair{std::move(text), JSONValue(std::move(object))};
}

// Works on a copy of the members and returns a new value. A key that is there already is replaced,
// and a value that is not an object counts as an empty one, so the result then holds the new
// member alone.
JSONValue AgentTools::addedTo(JSONValue object, const std::string& key, JSONValue value) {
    JSONValue::Object members = object.objectValue() ? *object.objectValue() : JSONValue::Object{};
    members.insert_or_assign(key, std::move(value));
    return JSONValue(std::move(members));
}

AgentResult AgentTools::alertsNotSaved(std::string_view removedBefore) const {
    // No code of its own: the request was fine, the store was not. The change was taken back.
    const std::string file = model_ ? placeText(model_->preferences().file().string()) : std::string("its settings file");
    // The reason comes from the watch, not from the caller, so this belongs right after the call
    // that failed. With the model gone, the message falls back to "its settings file" and "unknown
    // error".
    const std::optional<std::string> failure = model_ ? model_->spaceWatch().saveFailure() : std::nullopt;
    // A stopped process is not mended in the file.
    const bool stopped = failure == UserDefaults::stoppedHolder;
    std::string message = "Ferrowind couldn't save the alerts to " + file + " (" + nameText(failure.value_or("unknown error")) +
                          "), so they were not changed. Ask the user to " +
                          (stopped ? "continue or end that process" : "fix the file") + ", then try again.";
    // Only removeAlert passes such a list, when a later rule of the same request fails; the
    // sentence then limits "not changed" to the rules that were left.
    if (!removedBefore.empty()) message += " Removed before that: " + std::string(removedBefore) + ".";
    return AgentResult::failure("ERROR", message);
}

// The last branch takes whatever the three tests leave and needs both bytes and a period. A new
// kind of condition needs its own branch here, in readingText and in alertJSON, or it would be
// treated as growth.
std::string AgentTools::conditionText(const SpaceAlert& rule) {
    return std::visit(
        [](const auto& condition) -> std::string {
            using T = std::decay_t<decltype(condition)>;
            if constexpr (std::is_same_v<T, Condition::DiskUsed>) {
                return "more than " + std::to_string(condition.percent) + " % full";
            } else if constexpr (std::is_same_v<T, Condition::Size>) {
                return "larger than " + sablemere::ByteFormat::string(condition.bytes);
            } else if constexpr (std::is_same_v<T, Condition::Share>) {
                return "more than " + std::to_string(condition.percent) + " % of the disk";
            } else {
                return "grows by more than " + sablemere::ByteFormat::string(condition.bytes) + " over " +
                       periodName(condition.period);
            }
        },
        rule.condition.value);
}

std::optional<std::string> AgentTools::readingText(const SpaceAlert& rule, const AlertReading& reading) const {
    if (!reading.value) return std::nullopt;
    const double value = *reading.value;
    // Readings can sit at the 64-bit limit, where truncating the double would overflow: bytes() holds it.
    const std::int64_t bytes = reading.bytes().value_or(0);
    return std::visit(
        [&](const auto& condition) -> std::string {
            using T = std::decay_t<decltype(condition)>;
            if constexpr (std::is_same_v<T, Condition::DiskUsed>) {
                // Whole percent here, one decimal in the JSON: a disk at 89.6 reads "90 % full"
                // beside a "value" of 89.6. The state beside it comes from the reading and is not
                // worked out again from the rounded figure, so "90 % full, below" can be right for
                // a limit of 90.
                return sablemere::fixedDecimal(std::round(value), 0) + " % full";
            } else if constexpr (std::is_same_v<T, Condition::Share>) {
                return sablemere::fixedDecimal(value, 1) + " % of the disk";
            } else if constexpr (std::is_same_v<T, Condition::Size>) {
                return sablemere::ByteFormat::string(bytes);
            } else {
                std::string text = signedSizeText(bytes);
                if (reading.since) text += " since " + dateText(*reading.since);
                return text;
            }
        },
        rule.condition.value);
}

// Builds the line from left to right: rule, measured value, state. A share rule of 10 % on
// ~/Movies measured at 12.5 gives its ID in brackets, then "~/Movies: more than 10 % of the disk;
// now 12.5 % of the disk (snapshot of Mar 5, 3:07 PM), exceeded".
std::string AgentTools::alertLine(const SpaceAlert& rule, const AlertReading& reading) const {
    std::string line = "[" + rule.shortID() + "] " + placeText(rule.path) + ": " + conditionText(rule);
    const auto valueText = readingText(rule, reading);
    if (valueText) {
        line += "; now " + *valueText;
        // A disk's fullness is not read from a snapshot, so its line names none even when the
        // reading carries a time.
        if (reading.measuredAt && !rule.condition.isDiskUsed()) {
            line += " (snapshot of " + dateText(*reading.measuredAt) + ")";
        }
    }
    switch (reading.state) {
    case AlertReading::State::below: line += ", below"; break;
    case AlertReading::State::exceeded: line += ", exceeded"; break;
    case AlertReading::State::unknown:
        // Unknown covers two cases: no value at all, and a value too uncertain to hold against the
        // limit. The second still shows its number, with the reason; the folder space is tested
        // first, since it is the more specific one.
        if (!valueText) {
            line += "; not measured yet: the next snapshot of its disk measures it";
        } else if (reading.leavesOutFolderBlocks) {
            line += ", uncertain: the earlier snapshot left out the space that folders themselves take, which this "
                    "growth counts";
        } else {
            line += ", uncertain: one of the scans didn't read it fully";
        }
        break;
    }
    return line;
}

JSONValue AgentTools::alertJSON(const SpaceAlert& rule, const AlertReading& reading) {
    // Indexed by the number of the state, so the order here must match the enumerators of
    // AlertReading::State. A state added or moved there needs the same change here, or answers
    // would carry the wrong word or read past the end.
    static constexpr std::string_view states[] = {"below", "exceeded", "unknown"};
    JSONValue::Object object{
        {"id", rule.shortID()},
        {"path", rule.path},
        {"limit", conditionText(rule)},
        {"state", std::string(states[static_cast<int>(reading.state)])},
    };
    std::visit(
        [&](const auto& condition) {
            using T = std::decay_t<decltype(condition)>;
            if constexpr (std::is_same_v<T, Condition::DiskUsed>) {
                object.emplace("fuller_than_percent", condition.percent);
                // Without a measurement "value" is left out rather than sent as 0, which would
                // look like a real reading. One decimal is kept: 87.25 becomes 872.5, rounds to
                // 873 and is sent as 87.3.
                if (reading.value) object.emplace("value", oneDecimal(*reading.value));
            } else if constexpr (std::is_same_v<T, Condition::Share>) {
                object.emplace("share_percent", condition.percent);
                if (reading.value) object.emplace("value", oneDecimal(*reading.value));
            } else if constexpr (std::is_same_v<T, Condition::Size>) {
                object.emplace("larger_than_bytes", condition.bytes);
                // Sent as a whole number of bytes, not as the double. This relies on bytes()
                // having a result whenever the reading has a value, as does the growth branch
                // below.
                if (reading.value) object.emplace("value", *reading.bytes());
            } else {
                object.emplace("grows_by_bytes", condition.bytes);
                object.emplace("period", periodName(condition.period));
                if (reading.value) object.emplace("value", *reading.bytes());
            }
        },
        rule.condition.value);
    if (reading.measuredAt) object.emplace("measured_at", sablemere::EnglishDates::iso8601(*reading.measuredAt));
    if (reading.since) object.emplace("since", sablemere::EnglishDates::iso8601(*reading.since));
    if (reading.leavesOutFolderBlocks) object.emplace("folder_blocks_in_one_snapshot_only", true);
    return JSONValue(std::move(object));
}

void AgentTools::alerts(Completion completion) {
    sablemere::assertMainThread("AgentTools::alerts");
    if (!model_) return completion(modelGoneAnswer());
    // A disk's rule reads how full the disk is now, not at the last check, minutes ago.
    model_->disks().refresh();
    // A copy, taken once and kept by the callback: the readings answer exactly these rules in this
    // order, even if rules are added or removed while they are measured.
    std::vector<SpaceAlert> rules = model_->spaceWatch().rules();
    // Rules of folders are read from stored snapshots, which takes seconds for a long history: the watch
    // measures them off this thread.
    model_->spaceWatch().measure(
        rules, this, [this, rules, completion = std::move(completion)](std::vector<AlertReading> readings) {
            if (!model_) return completion(modelGoneAnswer());
            completion(alertsAnswer(rules, readings));
        });
}

// Lines and JSON objects are made once for the whole list, and shortening only picks how many of
// them to show. There must be a reading for each rule, at the same position.
AgentResult AgentTools::alertsAnswer(const std::vector<SpaceAlert>& rules,
                                     const std::vector<AlertReading>& readings) const {
    sablemere::assertMainThread("AgentTools::alertsAnswer");
    std::vector<std::string> lines;
    JSONValue::Array objects;
    for (std::size_t i = 0; i < rules.size(); ++i) {
        lines.push_back("- " + alertLine(rules[i], readings[i]));
        objects.push_back(alertJSON(rules[i], readings[i]));
    }
    // The function is tested before it is called because calling an empty std::function throws; an
    // unset one counts as off.
    const bool daily = environment_.dailyScansEnabled && environment_.dailyScansEnabled();
    const std::size_t count = lines.size();
    // Many rules could exceed an agent's context: trailing rules are left out, and counted, until it fits.
    const auto build = [&](std::size_t shown) {
        AgentResult result;
        JSONValue::Object object{
            {"alerts", JSONValue::Array(objects.begin(), objects.begin() + static_cast<std::ptrdiff_t>(shown))},
            {"daily_snapshot", daily},
        };
        std::vector<std::string> shownLines(lines.begin(), lines.begin() + static_cast<std::ptrdiff_t>(shown));
        if (count == 0) shownLines.emplace_back("No alerts. Set one with add-alert.");
        // The count of what was left out is part of the text and JSON whose size is checked. With
        // 3 rules and 2 shown, the text ends its list with "+ 1 more alert." and "more_alerts" is
        // 1.
        if (shown < count) {
            const std::size_t more = count - shown;
            shownLines.push_back("+ " + std::to_string(more) + " more alert" + (more == 1 ? "" : "s") + ".");
            object.emplace("more_alerts", static_cast<std::int64_t>(more));
        }
        if (count > 0 && !daily) shownLines.push_back(dailySnapshotNote());
        result.text = joinedWith(shownLines, "\n");
        result.structured = JSONValue(std::move(object));
        return result;
    };
    // Starts with the full list and drops one rule from the end per round. At zero the loop ends
    // whatever the size, which also keeps the unsigned count from wrapping.
    std::size_t shown = count;
    AgentResult result = build(shown);
    while (!fits(result) && shown > 0) result = build(--shown);
    return result;
}

// Every check on the arguments comes before setRule, so a refused request leaves the rules as they
// were.
void AgentTools::addAlert(const Arguments& arguments, Completion completion) {
    sablemere::assertMainThread("AgentTools::addAlert");
    if (!model_) return completion(modelGoneAnswer());
    AppModel& model = *model_;
    const auto pathValue = arguments.find("path");
    const auto path = resolvePath(pathValue == arguments.end() ? nullptr : &pathValue->second);
    if (!path) {
        return completion(AgentResult::failure("INVALID_PATH", "Give an absolute path, or one that starts with ~/."));
    }
    if (!placeVolume(*path)) {
        return completion(AgentResult::failure("INVALID_PATH", nameText(*path) + " isn't on a disk Ferrowind lists."));
    }
    bool isDisk = false;
    // Only the mount point itself counts as the disk: with a disk mounted at /data, /data takes a
    // percentage of fullness, while a plain folder such as /data/films takes one of the folder
    // limits.
    for (const VolumeEntry& volume : model.disks().volumes()) {
        if (volume.url.fileSystemPath() == *path) isDisk = true;
    }

    std::optional<Condition> condition;
    if (const auto percent = integerArgument(arguments, "fuller_than_percent")) {
        if (!isDisk) {
            return completion(AgentResult::failure("INVALID_ARGUMENT",
                                                   "--fuller-than is for a disk, given by its mount point; for a "
                                                   "folder use --larger-than, --share or --grows-by."));
        }
        condition = Condition::diskUsed(*percent);
    } else if (isDisk) {
        return completion(AgentResult::failure("INVALID_ARGUMENT", "A disk takes --fuller-than PERCENT."));
    } else {
        // Only a place known to be no folder is refused. One that cannot be read passes, so a rule
        // can still be set for it.
        if (isFolder(*path) == FolderCheck::notFolder) {
            return completion(AgentResult::failure("NOT_A_FOLDER",
                                                   "Folder alerts measure folders and packages from snapshots. Give a "
                                                   "folder, or use --fuller-than for a disk."));
        }
        // The first limit found wins, in the order size, share, growth, and others given with it
        // are ignored. A value that is no integer, such as a text, counts as not given and can end
        // in the refusal below.
        if (const auto bytes = integerArgument(arguments, "larger_than")) {
            condition = Condition::size(*bytes);
        } else if (const auto share = integerArgument(arguments, "share_percent")) {
            condition = Condition::share(*share);
        } else if (const auto growth = integerArgument(arguments, "grows_by")) {
            const auto periodValue = arguments.find("period");
            // Without a "period" the growth is measured against yesterday; an unknown name is
            // refused instead of falling back to that.
            const auto chosen = period(periodValue == arguments.end() ? nullptr : &periodValue->second);
            if (!chosen) return completion(invalidPeriod());
            condition = Condition::growth(*growth, *chosen);
        } else {
            return completion(AgentResult::failure(
                "INVALID_ARGUMENT", "add-alert needs one limit: --fuller-than, --larger-than, --share or --grows-by."));
        }
    }

    SpaceWatch& watch = model.spaceWatch();
    // The rule's first reading is of the disk as it is now.
    model.disks().refresh();
    const auto stored = watch.setRule(*path, *condition);
    // The model is looked at again after the call, so that an application that is quitting is not
    // reported as a failed save.
    if (!stored) return completion(model_ ? alertsNotSaved() : modelGoneAnswer());
    // A folder's rule is read from stored snapshots: measured off this thread, as the list is.
    watch.measure(
        {*stored}, this,
        [this, rule = *stored, pending = watch.savePending(), completion = std::move(completion)](std::vector<AlertReading> readings) {
            if (!model_) return completion(modelGoneAnswer());
            AgentResult result;
            // One rule was handed over, so its reading is the first. The rule shown is the one
            // setRule returned, and the waiting state was captured before measuring began, so it
            // tells of this save and not of a later one.
            result.text = "Set: " + alertLine(rule, readings.front());
            auto structured = alertJSON(rule, readings.front());
            if (auto waits = pendingAnswer(pending)) {
                result.text += "\n" + waits->first;
                structured = addedTo(std::move(structured), "pending", std::move(waits->second));
            }
            const bool daily = environment_.dailyScansEnabled && environment_.dailyScansEnabled();
            if (!daily) result.text += "\n" + dailySnapshotNote();
            result.structured = std::move(structured);
            completion(std::move(result));
        });
}

AgentResult AgentTools::removeAlert(const Arguments& arguments) {
    sablemere::assertMainThread("AgentTools::removeAlert");
    if (!model_) return modelGoneAnswer();
    const auto pathValue = arguments.find("path");
    const std::string* given = pathValue == arguments.end() ? nullptr : pathValue->second.stringValue();
    if (given == nullptr) return AgentResult::failure("INVALID_ARGUMENT", "Give the alert's ID, or a folder or disk.");

    SpaceWatch& watch = model_->spaceWatch();
    const std::string lowered = asciiLowercased(*given);
    // Copies, so that removing rules from the watch below does not disturb the loop over them.
    std::vector<SpaceAlert> matched;
    for (const SpaceAlert& rule : watch.rules()) {
        // Either form of the ID will do. The short one is compared as it is, so it has to come in
        // lower case to match.
        if (rule.shortID() == lowered || asciiLowercased(rule.id) == lowered) matched.push_back(rule);
    }
    if (matched.empty()) {
        // Only the identifier is matched without case: a folder's name keeps the case it was given in.
        if (const auto path = resolvePath(&pathValue->second)) matched = watch.rules(*path);
    }
    // A text that matched no ID was tried as a place, which can bring several rules, and all of
    // them are removed. A text that is no valid path ends here too, as NOT_FOUND.
    if (matched.empty()) {
        return AgentResult::failure("NOT_FOUND", "No alert has that ID or place. Run alerts for the list.");
    }
    std::vector<std::string> described;
    JSONValue::Array ids;
    for (const SpaceAlert& rule : matched) {
        // Rules removed before a failed one stay removed: the answer names them, and why the rest were not.
        if (!watch.removeRule(rule.id)) return alertsNotSaved(joinedWith(described, "; "));
        described.push_back(placeText(rule.path) + " " + conditionText(rule));
        ids.emplace_back(rule.shortID());
    }
    AgentResult result;
    result.text = "Removed: " + joinedWith(described, "; ") + ".";
    result.structured = JSONValue::fromPairs({{"removed", std::move(ids)}});
    // Asked after the last removal, so one "pending" note covers the whole request.
    if (auto waits = pendingAnswer(watch.savePending())) {
        result.text += "\n" + waits->first;
        result.structured = addedTo(std::move(*result.structured), "pending", std::move(waits->second));
    }
    return result;
}

}  // namespace ferrowind
