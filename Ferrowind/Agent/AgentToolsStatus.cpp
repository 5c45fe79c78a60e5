/*
 * Builds the answer that tells the agent what Ferrowind is doing: sentences for the text and the
 * same facts as a structured object. One chain of cases picks the state, from not running, through
 * an opening that reads its snapshot, nothing open and a scan under way, to a result or a failure.
 * The open folder, the selection, an unsaved snapshot and a pending alert are then added
 * independently of that state. It only reads the model, and wait uses its answer too, once polling
 * ends.
 */
#include "Ferrowind/Agent/AgentTools.hpp"

#include <cmath>

#include "Ferrowind/Model/AppModel.hpp"
#include "Ferrowind/Model/Navigator.hpp"
#include "Ferrowind/Model/ScanRun.hpp"
#include "Ferrowind/Sources/ScanSource.hpp"
#include "SablemereCore/Agent/AgentPlatformWords.hpp"
#include "SablemereCore/Platform/EnglishDates.hpp"
#include "SablemereCore/Platform/MainExecutor.hpp"
#include "SablemereCore/Platform/NumberText.hpp"
#include "SablemereCore/Scan/ByteFormat.hpp"
#include "SablemereCore/Scan/ScanTree.hpp"
#include "SablemereCore/Scan/ScopeResolver.hpp"

namespace ferrowind {

using sablemere::AgentResult;
using sablemere::JSONValue;

namespace {

// The switch has no default, so a compiler can warn when a new kind is left out; the return after
// it serves values outside the enumeration.
std::string_view kindName(sablemere::SourceKind kind) {
    switch (kind) {
    case sablemere::SourceKind::folder: return "folder";
    case sablemere::SourceKind::volume: return "volume";
    case sablemere::SourceKind::macData: return "mac_data";
    }
    return "folder";
}

// Whatever is none of the three tested alternatives counts as source_unavailable. These words are
// part of the agent's interface: poll compares the state with "failed" to decide whether wait
// fails.
std::string_view stateName(const sablemere::ScanOutcome::Status& status) {
    using sablemere::ScanOutcome;
    if (std::holds_alternative<ScanOutcome::Completed>(status)) return "done";
    if (std::holds_alternative<ScanOutcome::Stopped>(status)) return "stopped";
    if (std::holds_alternative<ScanOutcome::RootUnreadable>(status)) return "failed";
    return "source_unavailable";
}

// Node numbers run from 0 to nodeCount - 1: in a tree of 5 nodes, 4 passes while 5 and -1 do not.
// The navigator and the selection are kept apart from the tree, so their nodes are tested before
// the tree is asked about them.
bool holds(const sablemere::ScanTree& tree, sablemere::NodeID node) {
    return node.rawValue >= 0 && node.rawValue < tree.nodeCount();
}

/// Elapsed seconds with the fraction cut off; none before the start.
std::int64_t wholeSeconds(double seconds) {
    // The finite test has to come before the cast, because converting NaN or infinity to an
    // integer is undefined. 12.9 gives 12, and -3 gives 0.
    return std::isfinite(seconds) && seconds > 0 ? static_cast<std::int64_t>(seconds) : 0;
}

// Turns a state key into prose for the text answer: "source_unavailable" becomes "source
// unavailable".
std::string words(std::string_view state) {
    std::string text(state);
    for (char& c : text) {
        if (c == '_') c = ' ';
    }
    return text;
}

}  // namespace

// The order of the cases matters. An opening that still reads its snapshot is tested before the
// source and the result, because what is on screen then is the result it replaces.
AgentResult AgentTools::status() const {
    sablemere::assertMainThread("AgentTools::status");
    if (!model_) return modelGoneAnswer();
    const AppModel& model = *model_;
    std::vector<std::string> lines;
    JSONValue::Object object;
    // Kept outside the object until the cases are done, since a failed rescan replaces a state
    // that was already chosen.
    std::string state;

    if (isStandalone_) {
        state = "not_running";
        lines.push_back(
            "Ferrowind isn't running. disks, changes, history and types answer from the saved snapshots; scan, "
            "summary, find, show and the other commands that need a scan start it.");
    } else if (const ScanSource* reading = model.storedReadingSource()) {
        // The opening reads its saved snapshot before it shows it or scans: a scan under way, of the place
        // being opened, that has found nothing yet.
        const std::string path = sablemere::ScopeResolver::canonicalPath(reading->scope().selectedURL.fileSystemPath());
        // The structured object takes the name as it is, while the sentence passes it through
        // nameText.
        const std::string& name = reading->displayName();
        object.emplace("source", JSONValue::fromPairs({{"name", name},
                                                       {"path", path},
                                                       {"kind", std::string(kindName(reading->scope().kind))}}));
        state = "scanning";
        const std::int64_t elapsed = wholeSeconds(model.now().secondsSince(model.storedReadingSince()));
        // Zero is given so that a caller finds the same keys, objects and elapsed_s, as in a scan
        // that is running.
        object.emplace("objects", std::int64_t{0});
        object.emplace("elapsed_s", elapsed);
        lines.push_back("Opening \u201c" + nameText(name) + "\u201d (" + placeText(path) + "): reading its saved snapshot, " +
                        std::to_string(elapsed) + " s so far.");
    } else if (!model.source()) {
        state = "idle";
        lines.push_back(sablemere::inLinuxWords(
            "Nothing is open. Run `open -a Ferrowind '<folder>'` to open a folder, or scan one Ferrowind may read "
            "already."));
    } else {
        const ScanSource& source = *model.source();
        const std::string path = sablemere::ScopeResolver::canonicalPath(source.scope().selectedURL.fileSystemPath());
        const std::string shown = placeText(path);
        const std::string name = nameText(source.displayName());
        object.emplace("source", JSONValue::fromPairs({{"name", source.displayName()},
                                                       {"path", path},
                                                       {"kind", std::string(kindName(source.scope().kind))}}));
        const ResultState* result = model.resultState();
        // A run under way goes before any result the model also holds, so a rescan is reported as
        // scanning and not as the earlier result.
        if (const ScanRun* run = model.scan()) {
            state = "scanning";
            const std::int64_t items = run->progress().itemCount;
            const std::int64_t elapsed = wholeSeconds(model.now().secondsSince(model.scanDate()));
            object.emplace("objects", items);
            object.emplace("elapsed_s", elapsed);
            lines.push_back("Scanning \u201c" + name + "\u201d (" + shown + "): " + sablemere::groupedInteger(items) +
                            " objects so far, " + std::to_string(elapsed) +
                            " s. The map already shows what has been found.");
        } else if (result != nullptr) {
            state = std::string(stateName(result->status));
            // A result may come without a tree, and then there is no root to take a size from.
            const std::string size =
                result->tree ? sizeWords(result->tree->allocated(sablemere::NodeID::root),
                                         result->tree->flags(sablemere::NodeID::root))
                             : "0 bytes";
            // For a snapshot no object count is given, neither in the text nor in the structured
            // object; from_snapshot marks the answer instead.
            if (result->isFromSnapshot) {
                object.emplace("from_snapshot", true);
                lines.push_back("Showing \u201c" + name + "\u201d (" + shown + ") from its snapshot: " + size +
                                "; rescan for the files themselves.");
            } else {
                object.emplace("objects", result->itemCount);
                // "done" reads as "complete" in the sentence; other states go through words, so a
                // stopped scan reads "the scan is stopped".
                lines.push_back("Showing \u201c" + name + "\u201d (" + shown + "): " +
                                sablemere::groupedInteger(result->itemCount) + " objects, " + size +
                                " found; the scan is " + (state == "done" ? std::string("complete") : words(state)) + ".");
            }
            // A rescan that failed left the earlier result on screen: it is no result of that rescan.
            if (result->notice && result->notice->kind == ResultState::Notice::Kind::rescanFailed) {
                // Replaces the state taken from the earlier result, which may well be "done".
                // Because of this, poll turns a wait for the failed rescan into SCAN_FAILED,
                // although a result is still shown.
                state = "failed";
                object.emplace("rescan_failed", result->notice->text);
                lines.back() += " The rescan failed (" + nameText(result->notice->text) + "): this is the earlier result.";
            }
        } else if (const auto& failure = model.rootFailure()) {
            // Reached only when there is no result to show: the scan could not read the places it
            // starts from.
            state = "failed";
            lines.push_back("Ferrowind couldn't read " + scannedPlacesText(source.displayName(), failure->places) + ": " +
                            nameText(failure->message));
        } else {
            // A source is set, but there is no run, result or failure; no sentence is added for
            // this case.
            state = "idle";
        }
    }
    // Added once the state is final, because emplace leaves a key that is already present
    // unchanged.
    object.emplace("state", state);

    if (!isStandalone_) {
        if (const auto tree = model.tree()) {
            const auto pathOf = [&tree](sablemere::NodeID node) {
                return sablemere::ScopeResolver::canonicalPath(tree->url(node).fileSystemPath());
            };
            // The folder is the one the window has open, which can lie below the place that was
            // scanned.
            const sablemere::NodeID folder = model.navigator().currentRoot();
            if (holds(*tree, folder)) {
                const std::string current = pathOf(folder);
                object.emplace("current_folder", current);
                std::string line = "Open folder: " + placeText(current) + ".";
                // The selection is looked at only when the open folder is in the tree, and is left
                // out if its own node is not.
                if (const auto selection = model.commandSelection(); selection && holds(*tree, *selection)) {
                    const std::string selected = pathOf(*selection);
                    object.emplace("selection", selected);
                    line += " Selected: " + placeText(selected) + ".";
                }
                lines.push_back(std::move(line));
            }
        }
        // The scan ended, but what changes and history answer stops before it: that is said until a save succeeds.
        if (const auto& notKept = model.snapshotSaveFailure()) {
            object.emplace("snapshot_not_kept", JSONValue::fromPairs({{"reason", std::string(notKept->reasonKey())},
                                                                      {"detail", notKept->detail},
                                                                      {"scan_date", sablemere::EnglishDates::iso8601(notKept->date)}}));
            lines.push_back(nameText(notKept->sentence()));
        }
        // The alert is a key of its own here and leaves the state as chosen above, whereas scan
        // and rescan answer with waiting_for_user as the state itself.
        if (const auto& alert = model.alert()) {
            object.emplace("waiting_for_user", alert->title);
            lines.push_back(waitingForUserText(alert->title));
        }
    }

    AgentResult result;
    for (const auto& line : lines) {
        // Newlines go only between lines, so the text has none at its end and stays empty if no
        // line was added.
        if (!result.text.empty()) result.text += '\n';
        result.text += line;
    }
    result.structured = JSONValue(std::move(object));
    return result;
}

}  // namespace ferrowind
