/*
 * Answers two questions about stored disk snapshots: what changed in a place over a period, and
 * how large it was at each snapshot. Both entry points check their arguments on the main thread,
 * turn the path into a volume key and a relative path, and give a worker a frozen copy of the
 * store. The worker takes a turn of the snapshot reading budget before it decodes, and returns a
 * plain struct that a second callback renders as text and JSON. Files that did not read and
 * refusals for want of memory travel in that struct, so an incomplete answer can say so. The
 * renderers build a whole answer first and rebuild it smaller while it does not fit.
 */
#include "Ferrowind/Agent/AgentTools.hpp"

#include <sys/stat.h>

#include <algorithm>

#include "Ferrowind/Agent/AnswerWork.hpp"
#include "Ferrowind/Model/AppModel.hpp"
#include "Ferrowind/Model/Navigator.hpp"
#include "Ferrowind/Sources/Disks.hpp"
#include "Ferrowind/Sources/VolumeEntry.hpp"
#include "SablemereCore/Platform/Text.hpp"
#include "SablemereCore/History/HistoryQueries.hpp"
#include "SablemereCore/History/HistoryReader.hpp"
#include "SablemereCore/History/HistoryStore.hpp"
#include "SablemereCore/History/UnreadableSnapshot.hpp"
#include "SablemereCore/History/SnapshotReadingBudget.hpp"
#include "SablemereCore/History/ThresholdCrossing.hpp"
#include "SablemereCore/History/VolumeMeasurement.hpp"
#include "SablemereCore/Platform/DirectoryLister.hpp"
#include "SablemereCore/Platform/EnglishDates.hpp"
#include "SablemereCore/Platform/MainExecutor.hpp"
#include "SablemereCore/Scan/ByteFormat.hpp"
#include "SablemereCore/Scan/ScanTree.hpp"
#include "SablemereCore/Scan/ScopeResolver.hpp"

namespace ferrowind {

using sablemere::AgentResult;
using sablemere::JSONValue;
using sablemere::HistoryQueries::Changes;

namespace {

// Bounds the sentence of the text answer alone; the JSON list by_type carries every content type
// the comparison gave.
constexpr std::size_t typesInText = 8;
// Snapshots made before the folders' own blocks were counted compare with later ones as they were kept: the
// difference is said rather than guessed at, as those snapshots keep no figure of the blocks.
constexpr std::string_view folderBlocksNote =
    "One of the two snapshots was made before Ferrowind counted the space that folders themselves take: part of "
    "each change above is that space, not a change of the files.";

// The pointer aims into the caller's map and must not outlive it. Both entry points use it up
// before they start a worker, and let the worker capture values only. Null means the key is
// absent, which differs from a key that is there with an unusable value.
const JSONValue* argument(const AgentTools::Arguments& arguments, std::string_view key) {
    const auto found = arguments.find(key);
    return found == arguments.end() ? nullptr : &found->second;
}

AgentResult noHistoryStore() { return AgentResult::failure("NO_HISTORY", "Ferrowind keeps no history here."); }

// The separator goes in once the text holds something, so an empty first item leaves none behind:
// "" and "a" give "a".
std::string joined(const std::vector<std::string>& lines, std::string_view separator) {
    std::string text;
    for (const auto& line : lines) {
        if (!text.empty()) text += separator;
        text += line;
    }
    return text;
}

/// The first few files as the user finds them in the application's data folder, and how many more. A file
/// moved aside keeps any name that holds ".snap.damaged", so each is written as a name from disk.
std::string snapshotFilesText(const std::vector<std::string>& files) {
    constexpr std::size_t named = 3;
    std::vector<std::string> shown;
    for (std::size_t i = 0; i < files.size() && i < named; ++i) shown.push_back(AgentTools::nameText("History/" + files[i]));
    // Five files give the first three names and "and 2 more". The count is taken from the whole
    // list, not from the names already shortened to three.
    if (files.size() > named) return joined(shown, ", ") + " and " + std::to_string(files.size() - named) + " more";
    // Leaves early with no name or one, so that back() below always has an element to return and a
    // lone name gets no "and".
    if (shown.size() < 2) return joined(shown, "");
    // From here there are two or three names. The last is taken off to stand after "and": two read
    // "A and B", three read "A, B and C".
    const std::string last = shown.back();
    shown.pop_back();
    return joined(shown, ", ") + " and " + last;
}

/// What a place answers whose stored snapshots could not be read.
std::string unreadableSentence(std::string_view shownPlace, const std::vector<std::string>& files) {
    const bool one = files.size() == 1;
    return "Ferrowind could not read the snapshot" + std::string(one ? " " : "s ") + snapshotFilesText(files) + " of " +
           std::string(shownPlace) + ": " + sablemere::unreadableSnapshotsClause(files) + ".";
}

/// The store as the queries read it, with the newest dated snapshot that reads standing in for a current one
/// that does not: the answer comes from the snapshots that read, and names the one that did not.
class ReadableHistory final : public sablemere::HistoryReader {
public:
    // The store is held by reference and must outlive this reader. The workers make one as a
    // temporary around their frozen copy, which lives as long as the worker's function does.
    explicit ReadableHistory(const sablemere::HistoryStore& store) : store_(store), reader_(store) {}

    std::optional<sablemere::Snapshot> currentSnapshot(const sablemere::HistorySource& place) const override {
        return AgentTools::readableSnapshot(store_, place);
    }
    std::optional<sablemere::Snapshot> snapshot(const sablemere::HistorySource& place, sablemere::HistoryPeriod period,
                                                sablemere::Date reference) const override {
        return reader_.snapshot(place, period, reference);
    }
    std::vector<sablemere::HistorySource> sourcesCovering(const sablemere::HistorySource& place) const override {
        return reader_.sourcesCovering(place);
    }
    std::vector<sablemere::HistoryEntry> entries(const sablemere::HistorySource& source) const override {
        return reader_.entries(source);
    }
    std::optional<sablemere::Snapshot> snapshot(const sablemere::HistorySource& source,
                                                const sablemere::HistoryEntry& entry) const override {
        return reader_.snapshot(source, entry);
    }
    std::vector<sablemere::VolumeMeasurement> volumeMeasurements(std::string_view volumeKey) const override {
        return reader_.volumeMeasurements(volumeKey);
    }

private:
    const sablemere::HistoryStore& store_;
    sablemere::HistoryStoreReader reader_;
};

// Turns a JSON key into words for the text, so that both forms of the answer come from one key:
// "a_b" reads "a b".
std::string spaced(std::string_view key) {
    std::string text(key);
    for (char& c : text) {
        if (c == '_') c = ' ';
    }
    return text;
}

}  // namespace

// The answer when nothing of the place could be read. AgentResult::failure has to fill structured
// with a JSON object, as it is dereferenced here without a test. The object is copied, extended
// and set back whole.
AgentResult AgentTools::unreadableSnapshots(std::string_view path, const std::vector<std::string>& files) const {
    AgentResult result = AgentResult::failure("ERROR", unreadableSentence(placeText(path), files));
    JSONValue::Object object = *result.structured->objectValue();
    addUnreadableSnapshotsJSON(object, files);
    result.structured = JSONValue(std::move(object));
    return result;
}

// For an answer that still has content: it says that the files are left out, where
// unreadableSentence says that the place could not be read. No files give an empty string, so
// callers test the list first and add no blank line.
std::string AgentTools::unreadableSnapshotsLine(std::string_view path, const std::vector<std::string>& files) const {
    if (files.empty()) return {};
    const bool one = files.size() == 1;
    return "The snapshot" + std::string(one ? " " : "s ") + snapshotFilesText(files) + " of " + placeText(path) +
           " " + sablemere::unreadableSnapshotsText(files) + (one ? " and is left out." : " and are left out.");
}

// Each reason for a refusal gets its own advice, because what helps differs: another computer or a
// new scan when the snapshots can never fit, a smaller result in the window when kept snapshots
// take the room.
std::string AgentTools::noRoomToReadSentence(std::string_view path, const Refusal& why) const {
    using Reason = Refusal::Reason;
    // The counts are unsigned and the formatter takes a signed number. A count above INT64_MAX is
    // held at that value first, since a plain cast would turn the largest count into -1 and print
    // a negative size.
    const auto bytes = [](std::uint64_t count) {
        return sablemere::ByteFormat::string(static_cast<std::int64_t>(std::min<std::uint64_t>(count, INT64_MAX)));
    };
    const std::string reading = "reading them takes " + bytes(why.needed) + " of memory";
    // The room is counted before a file is opened: a refusal has read nothing, so it cannot vouch for the files.
    const std::string notReadText = "They were not read, so whether they are sound is not known";
    switch (why.reason) {
    case Reason::neverFits:
        return "Ferrowind can't read the snapshots of " + placeText(path) + ": " + reading + ", more than the " +
               bytes(why.total) + " it may use for snapshots on this computer. " + notReadText +
               "; a computer with more memory reads them, and a scan of the place shows what it holds now.";
    case Reason::besideKept:
        return "Ferrowind can't read the snapshots of " + placeText(path) + " now: " + reading + ", and beside the " +
               bytes(why.kept) + " of snapshots it keeps for the window (the result on screen, its changes, folder "
               "sizes) that is more than the " + bytes(why.total) + " it may use. " + notReadText +
               "; they read once the window shows a smaller result, or none.";
    // Leaves the switch for the sentence after it. That one gives neither a total nor a kept size,
    // since the room is taken by snapshots being read at the moment.
    case Reason::besideHeld: break;
    }
    return "Ferrowind can't read the snapshots of " + placeText(path) + " now: " + reading +
           ", more than is free beside the snapshots being read. " + notReadText + ".";
}

AgentResult AgentTools::noRoomToRead(std::string_view path, const Refusal& why) const {
    AgentResult result = AgentResult::failure("ERROR", noRoomToReadSentence(path, why));
    JSONValue::Object object = *result.structured->objectValue();
    object.emplace("reason", "memory");
    // True for both reasons that depend on what else is in memory, false for neverFits. An agent
    // can tell from it whether asking again later makes sense.
    object.emplace("fits_later", why.reason != Refusal::Reason::neverFits);
    result.structured = JSONValue(std::move(object));
    return result;
}

// Joins the two reasons why a place gives no answer. Files alone give the unreadable answer, a
// refusal alone gives the memory answer, and both give the first with the second added. With
// neither, the result is empty, so callers come here only when one of them is set.
AgentResult AgentTools::couldNotRead(std::string_view path, const std::vector<std::string>& files,
                                     const std::optional<Refusal>& noRoom) const {
    if (files.empty()) return noRoom ? noRoomToRead(path, *noRoom) : AgentResult{};
    // A damaged file is the first true reason: said to want memory alone, the place would be called undamaged.
    AgentResult result = unreadableSnapshots(path, files);
    if (!noRoom) return result;
    // Two wordings serve three reasons: besideKept and besideHeld share the second one, and
    // fits_later below is true for both.
    const std::string rest = noRoom->reason == Refusal::Reason::neverFits
                                 ? " The other snapshots are left out: reading them takes more memory than Ferrowind "
                                   "may use for snapshots on this computer."
                                 : " The other snapshots are left out: reading them takes more memory than Ferrowind "
                                   "may use beside the snapshots it keeps for the window.";
    result.text += rest;
    JSONValue::Object object = *result.structured->objectValue();
    // The message in the JSON repeats the error text, so it gets the same extra sentence. It is
    // read from result.structured, which still holds the old object, and written with
    // insert_or_assign, because emplace would leave the message that is already there.
    if (const auto* message = result.structured->member("message"); message && message->stringValue()) {
        object.insert_or_assign("message", JSONValue(*message->stringValue() + rest));
    }
    object.emplace("left_out_for_memory", true);
    object.emplace("fits_later", noRoom->reason != Refusal::Reason::neverFits);
    result.structured = JSONValue(std::move(object));
    return result;
}

// Adds to a finished answer, whose structured part must already hold an object. An empty list
// changes nothing, so it can be called without a test.
void AgentTools::addUnreadableSnapshots(AgentResult& result, std::string_view path,
                                        const std::vector<std::string>& files) const {
    if (files.empty()) return;
    result.text += "\n" + unreadableSnapshotsLine(path, files);
    JSONValue::Object object = *result.structured->objectValue();
    addUnreadableSnapshotsJSON(object, files);
    result.structured = JSONValue(std::move(object));
}

void AgentTools::addUnreadableSnapshotsJSON(JSONValue::Object& object, const std::vector<std::string>& files) {
    if (files.empty()) return;
    // Damaged files moved aside stay until the user removes them: named all, they would outgrow any answer.
    JSONValue::Array named;
    for (std::size_t i = 0; i < files.size() && i < unreadableSnapshotsNamed; ++i) named.emplace_back("History/" + files[i]);
    object.emplace("unreadable_snapshots", std::move(named));
    // The key is written only when names were left out, so its absence tells that the list is
    // complete. The number counts the files not named, not all of them.
    if (files.size() > unreadableSnapshotsNamed) {
        object.emplace("more_unreadable_snapshots", static_cast<std::int64_t>(files.size() - unreadableSnapshotsNamed));
    }
}

// Looks in two passes: first the current snapshot of each source that may hold the place, then, if
// a file of the place did not read, the dated snapshots from the newest back. The result is cut
// down to the place itself, whichever source it came from.
std::optional<sablemere::Snapshot> AgentTools::readableSnapshot(const sablemere::HistoryStore& store,
                                                                const sablemere::HistorySource& place) {
    std::optional<sablemere::Snapshot> found;
    // Holds the sources whose current file decoded, with or without the place in it. The second
    // pass leaves these out.
    std::vector<sablemere::HistorySource> readCurrent;
    store.visitCurrentCandidates(place, [&](const sablemere::HistorySource& source, const sablemere::HistoryEntry& entry,
                                            const std::string& relative) {
        // Declared before the decoded snapshot and so destroyed after it: the tree is gone by the
        // time the step ends. The order of these two lines matters for the memory count.
        sablemere::SnapshotReadingBudget::Turn::Step step;
        auto whole = store.snapshot(source, entry);
        if (!whole) return false;
        // Noted before the cut, as the cut may find nothing. A source that read but lacks the
        // place has to be on the list too, or its older snapshots would bring back a deleted
        // folder.
        readCurrent.push_back(source);
        found = sablemere::Snapshot::cutOut(std::move(*whole), relative);
        if (found) step.leaveToTurn();
        return found.has_value();
    });
    // When every file read and none held the place, its absence is a fact and older snapshots must
    // not hide it. The unreadable files are asked for after the visit, because the failed reads in
    // it are what put them on record.
    if (found || store.unreadableFiles(place).empty()) return found;

    // A source whose current file read and does not hold the place tells that the place is gone from it: its
    // older snapshots do not stand in.
    struct Candidate {
        sablemere::HistorySource source;
        sablemere::HistoryEntry entry;
        std::string relative;
    };
    std::vector<Candidate> candidates;
    for (sablemere::HistorySource& source : store.sourcesCovering(place)) {
        if (std::find(readCurrent.begin(), readCurrent.end(), source) != readCurrent.end()) continue;
        auto relative = sablemere::HistoryStore::relativePath(place.path, source.path);
        if (!relative) continue;
        // The source and the relative path are copied into each candidate, since one source gives
        // many entries. Only the entry is moved, out of a list that is not used again.
        for (sablemere::HistoryEntry& entry : store.entries(source)) candidates.push_back({source, std::move(entry), *relative});
    }
    // Newest first; of equal dates the more specific source, which comes first already.
    std::stable_sort(candidates.begin(), candidates.end(),
                     [](const Candidate& a, const Candidate& b) { return a.entry.date > b.entry.date; });
    for (const Candidate& candidate : candidates) {
        // A file that does not stand in is dropped before the next is read; the one that does is held with
        // the work that asked.
        sablemere::SnapshotReadingBudget::Turn::Step step;
        auto whole = store.snapshot(candidate.source, candidate.entry);
        // A dated file that does not read only sends the search on to the next older candidate,
        // perhaps of another source.
        if (!whole) continue;
        if (auto cut = sablemere::Snapshot::cutOut(std::move(*whole), candidate.relative)) {
            step.leaveToTurn();
            return cut;
        }
    }
    return std::nullopt;
}

// The scanned tree on screen has the first word and the disk the second. A mount point in the tree
// is left to the disk. The answer unreadable is kept apart from notFolder because a folder deleted
// since its last snapshot ends there, and its history can still be asked for.
AgentTools::FolderCheck AgentTools::isFolder(const std::string& canonicalPath) const {
    if (model_) {
        if (const auto tree = model_->tree()) {
            const auto node = tree->node(canonicalPath, treeMatch(canonicalPath));
            if (node && tree->kind(*node) != sablemere::NodeKind::mountPoint) {
                return sablemere::isFolderLike(tree->kind(*node)) ? FolderCheck::folder : FolderCheck::notFolder;
            }
        }
    }
    struct stat status {};
    // lstat does not follow links, so a link to a folder counts as notFolder. historyPlaces builds
    // on that to name the link's target instead of answering for it.
    if (::lstat(sablemere::diskBytes(canonicalPath).c_str(), &status) != 0) return FolderCheck::unreadable;
    return S_ISDIR(status.st_mode) ? FolderCheck::folder : FolderCheck::notFolder;
}

// Finds the volume of a path that may no longer exist, by climbing to the nearest folder above it
// that does. The model is used without a test, so the caller must have made sure that it is there.
std::optional<VolumeEntry> AgentTools::placeVolume(const std::string& canonicalPath) const {
    Disks& disks = model_->disks();
    if (auto found = disks.volumeFor(canonicalPath)) return found;
    // The disk list finds a volume by the mount of the path itself, which a deleted folder no longer has.
    struct stat status {};
    // A path that exists but has no listed volume ends here: climbing is for paths that stat
    // cannot reach. The leading slash is required because the loop cuts at slashes, and without
    // one rfind would find no place to cut.
    if (::stat(sablemere::diskBytes(canonicalPath).c_str(), &status) == 0 || !canonicalPath.starts_with('/')) return std::nullopt;
    std::string above = canonicalPath;
    while (above != "/") {
        const auto slash = above.rfind('/');
        // A slash at position 0 is kept, so the climb ends at the root: "/a/b" becomes "/a", then
        // "/". Cutting to length 0 would miss the loop's end condition.
        above.resize(slash == 0 ? 1 : slash);
        // The first ancestor that exists decides, even if the disk list has no volume for it.
        // Climbing further could end on a different disk than the one the place was on.
        if (::stat(sablemere::diskBytes(above).c_str(), &status) == 0) return disks.volumeFor(above);
    }
    return std::nullopt;
}

// Gives one place for a path, one for the folder on screen when no path is given, and otherwise
// every listed disk. An error comes back as the other side of the variant. The list can be empty
// only in the last case, when no disk is listed.
std::variant<std::vector<AgentTools::HistoryPlace>, AgentResult> AgentTools::historyPlaces(const JSONValue* value) const {
    AppModel& model = *model_;
    if (value != nullptr) {
        const auto path = resolvePath(value);
        if (!path) return AgentResult::failure("INVALID_PATH", "Give an absolute path, or one that starts with ~/.");
        // Only a definite notFolder is refused. A path that cannot be looked at goes on, since it
        // may be a deleted folder that snapshots still hold.
        if (isFolder(*path) == FolderCheck::notFolder) {
            if (const auto target = linkTarget(*path)) {
                return AgentResult::failure("NOT_A_FOLDER", placeText(*path) + " is a symbolic link to " + nameText(*target) +
                                                                ": history is kept for folders, and Ferrowind doesn't "
                                                                "follow links. Ask about the folder it points to.");
            }
            return AgentResult::failure(
                "NOT_A_FOLDER", "History is kept for folders, not individual files. Use show to inspect the file now.");
        }
        const auto volume = placeVolume(*path);
        if (!volume) return AgentResult::failure("INVALID_PATH", nameText(*path) + " isn't on a disk Ferrowind lists.");
        // An empty relative path stands for the disk itself; history relies on this to decide
        // whether to add the readings of available space.
        return std::vector<HistoryPlace>{
            HistoryPlace{*path, volume->historyKey(), Disks::relativePath(*path, *volume).value_or("")}};
    }
    if (const auto tree = model.tree()) {
        const sablemere::NodeID folder = model.navigator().currentRoot();
        // The navigator's root is checked against this tree before it is used as an index into it.
        // An id out of range falls through to the list of disks, as does a folder on a volume that
        // is not listed.
        if (folder.rawValue >= 0 && folder.rawValue < tree->nodeCount()) {
            const std::string path = sablemere::ScopeResolver::canonicalPath(tree->url(folder).fileSystemPath());
            if (const auto volume = model.disks().volumeFor(path)) {
                return std::vector<HistoryPlace>{
                    HistoryPlace{path, volume->historyKey(), Disks::relativePath(path, *volume).value_or("")}};
            }
        }
    }
    std::vector<HistoryPlace> places;
    for (const VolumeEntry& volume : model.disks().volumes()) {
        places.push_back(HistoryPlace{sablemere::ScopeResolver::canonicalPath(volume.url.fileSystemPath()),
                                      volume.historyKey(), ""});
    }
    return places;
}

namespace {

/// The lines and the object of one compared place, its items cut to `shownInside`.
struct PlaceAnswer {
    std::vector<std::string> lines;
    // Filled only for a place that was compared; the caller tests for changes before it takes the
    // object.
    JSONValue object;
};

}  // namespace

namespace {

// These words are what an agent reads in the JSON field kind. The unknown mark is tested before
// the kind, as a change that cannot be known must not be reported as growth or loss. A folder that
// may merely have crossed the size threshold gets its own word, so it is not called new or gone.
std::string changeKindName(const sablemere::PlaceChange& change) {
    if (change.unknown) return "unknown";
    switch (change.kind) {
        case sablemere::PlaceChange::Kind::grew: return "grew";
        case sablemere::PlaceChange::Kind::shrank: return "shrank";
        case sablemere::PlaceChange::Kind::appeared: return change.mayHaveCrossedThreshold ? "grew_past_threshold" : "new";
        case sablemere::PlaceChange::Kind::disappeared:
            return change.mayHaveCrossedThreshold ? "under_threshold" : "gone";
        case sablemere::PlaceChange::Kind::unchanged: return "unchanged";
    }
    // Reached for no named kind; it gives the function a value to return after a switch without a
    // default.
    return "unchanged";
}

}  // namespace

// Carries one place from the worker to the renderer. With changes set, unreadable lists files the
// comparison did without, and noRoom is empty. Without changes, either of the two tells why, and
// if both are empty there were no two snapshots to compare.
struct AgentTools::ComparedPlace {
    HistoryPlace place;
    std::optional<Changes> changes;
    /// The snapshot files of the place that did not read, after the comparison tried them.
    std::vector<std::string> unreadable;
    /// Not compared, and why: its snapshots did not fit in the reading budget.
    std::optional<Refusal> noRoom;
    /// A place given that no current snapshot keeps, answered as history answers it; with the newest
    /// snapshot that kept it, if one did.
    bool neverKeptNow = false;
    std::optional<sablemere::HistoryQueries::SizePoint> lastKept;
};

// What the worker of history hands back. The points run from the oldest to the newest, which the
// shortening of a long answer depends on. Having lastKept makes sense only while points is empty.
struct AgentTools::PlaceHistory {
    std::vector<sablemere::HistoryQueries::SizePoint> points;
    std::vector<sablemere::VolumeMeasurement> readings;
    std::vector<std::string> unreadable;
    /// Why some snapshot could not be read for want of memory, if one could not.
    std::optional<Refusal> noRoom;
    /// For a place no current snapshot holds: the newest dated snapshot that kept it, and its size there.
    std::optional<sablemere::HistoryQueries::SizePoint> lastKept;
    /// Such a place is not on disk when the answer is made: gone, not fallen under the threshold for kept folders.
    bool goneFromDisk = false;
};

namespace {

/// The newest dated snapshot that keeps a place no current snapshot holds: a place gone since.
// A point of which nothing was read is unknown, not "at least 0 B": its 0 says nothing of the place.
std::string pointSizeMark(const sablemere::HistoryQueries::SizePoint& point) {
    if (!point.isLowerBound) return "exact";
    return point.bytes > 0 ? "at_least" : "unknown";
}

// Splits the cases exactly as pointSizeMark does, so that the text and the JSON agree: a lower
// bound of 0 is unknown in both, a lower bound above 0 is "at least" in both.
std::string pointSizeText(const sablemere::HistoryQueries::SizePoint& point) {
    if (point.isLowerBound && point.bytes <= 0) return "unknown (not read)";
    return AgentTools::boundedSizeText(point.bytes, point.isLowerBound);
}

// Goes through each source that covers the place and keeps the newest date among their finds. Only
// a date, a size and the certainty of that size leave this function; the decoded snapshots do not.
std::optional<sablemere::HistoryQueries::SizePoint> lastKeptPoint(const sablemere::HistoryStore& store,
                                                                  const sablemere::HistorySource& place) {
    std::optional<sablemere::HistoryQueries::SizePoint> found;
    for (const sablemere::HistorySource& source : store.sourcesCovering(place)) {
        const auto relative = sablemere::HistoryStore::relativePath(place.path, source.path);
        if (!relative) continue;
        const std::vector<sablemere::HistoryEntry> entries = store.entries(source);
        // Newest first: the first that keeps the place is the one, within this source.
        for (auto entry = entries.rbegin(); entry != entries.rend(); ++entry) {
            // Stops a source once its entries are no newer than the find so far, which saves
            // decoding them. If an earlier source gave day 5, a source with days 7 and 3 has day 7
            // decoded, and day 3 ends the loop unread. On equal dates the earlier source keeps its
            // find.
            if (found && !(found->date < entry->date)) break;
            // One step for each snapshot, without leaveToTurn: each decoded tree is dropped before
            // the next older one is read, so a long search does not pile them up.
            const sablemere::SnapshotReadingBudget::Turn::Step step;
            const auto whole = store.snapshot(source, *entry);
            // A file that does not read is passed over, and so is one without the place; the
            // search goes on to older entries in both cases.
            if (!whole) continue;
            const auto at = whole->node(*relative);
            if (!at) continue;
            found = sablemere::HistoryQueries::SizePoint{entry->date, whole->allocated()[static_cast<std::size_t>(*at)],
                                                         whole->isUncertain(*at)};
            // The entries left in this source are older, so they cannot replace the find. The
            // other sources are still looked at.
            break;
        }
    }
    return found;
}

}  // namespace

// Each return before the worker starts answers at once through completion; from then on the second
// callback holds it and answers. Everything the worker needs is resolved here first, because the
// model may be used on the main thread only.
void AgentTools::changes(const Arguments& arguments, Completion completion) {
    sablemere::assertMainThread("AgentTools::changes");
    if (!model_) return completion(modelGoneAnswer());
    const auto store = historyStore();
    if (!store) return completion(noHistoryStore());
    const auto chosen = period(argument(arguments, "period"));
    if (!chosen) return completion(invalidPeriod());
    // The number of items per place. A missing value or one that is not an integer leaves 15;
    // others are brought into 1 to 50, so 0 gives 1 and 200 gives 50. The shortening in
    // changesAnswer needs at least 1.
    std::int64_t limit = 15;
    if (const JSONValue* value = argument(arguments, "limit")) {
        if (const auto whole = value->intValue()) limit = std::clamp<std::int64_t>(*whole, 1, 50);
    }
    auto resolved = historyPlaces(argument(arguments, "path"));
    if (auto* failure = std::get_if<AgentResult>(&resolved)) return completion(std::move(*failure));
    auto places = std::get<std::vector<HistoryPlace>>(std::move(resolved));
    const bool pathGiven = argument(arguments, "path") != nullptr;
    // Without a path, the folder on screen answers when it has two snapshots; when it has not, every disk is
    // looked at, so that a disk with two snapshots is never said to have none.
    const bool screenFirst = !pathGiven && model_->tree() != nullptr && places.size() == 1;
    if (screenFirst) {
        // The disks are put behind the folder on screen, so the worker comes to them only when
        // that folder gave no comparison. When the folder on screen is itself the root of a disk,
        // the test for inequality keeps it from being compared twice.
        for (const VolumeEntry& volume : model_->disks().volumes()) {
            HistoryPlace disk{sablemere::ScopeResolver::canonicalPath(volume.url.fileSystemPath()), volume.historyKey(), ""};
            if (disk != places.front()) places.push_back(std::move(disk));
        }
    }

    // Decoding two snapshots of a large disk and comparing them take seconds: a worker does both from a
    // frozen copy of the store, and the answer is written here once they are done.
    AnswerWork::run<std::vector<ComparedPlace>>(
        askerGone_, this,
        std::function<std::vector<ComparedPlace>(std::stop_token)>(
            [frozen = store->readingCopy(), places = std::move(places), period = *chosen, limit, pathGiven,
             screenFirst](std::stop_token stop) {
                std::vector<ComparedPlace> compared;
                for (const auto& place : places) {
                    // The first place is told by its address. The next test is needed because a
                    // first place with nothing to say is skipped below, and the front of the
                    // results may then be a disk. Files that did not read do not end the loop, as
                    // only a real comparison of the folder makes the disks needless.
                    if (screenFirst && &place != &places.front() && !compared.empty() &&
                        compared.front().place == places.front() && compared.front().changes) {
                        break;
                    }
                    const sablemere::HistorySource source{place.volume, place.relativePath};
                    // A place's two snapshots are held while they are compared, each rebuilt in turn for its
                    // content types, and dropped before the next.
                    const sablemere::SnapshotReadingBudget::Turn turn(sablemere::SnapshotReadingCost::Use::compareAndRebuild,
                                                                      stop);
                    if (stop.stop_requested()) break;
                    auto found = sablemere::HistoryQueries::changes(source, period, ReadableHistory(*frozen), limit);
                    // A folder one snapshot lacks may have crossed the 10 MB threshold: the disk now tells.
                    if (found) found->settleThresholdCrossings(place.path, *sablemere::systemDirectoryLister());
                    // Asked after the comparison, which notes the files it could not read.
                    auto unreadable = frozen->unreadableFiles(source);
                    // Read from the turn after the comparison, when its reads have been tried. A
                    // refusal is of interest only if there is no comparison to show.
                    const auto noRoom = found ? std::nullopt : turn.refusal();
                    // Without a path, a place that has no comparison and no reason to report is
                    // dropped in silence. With a path it must stay, since the callback looks at
                    // the first entry to find out what to say.
                    if (!found && unreadable.empty() && !noRoom && !pathGiven) continue;
                    compared.push_back(ComparedPlace{place, std::move(found), std::move(unreadable), noRoom, false, std::nullopt});
                    // "No two snapshots yet" is for a place a snapshot keeps: one none keeps has no history.
                    if (pathGiven && !compared.back().changes && compared.back().unreadable.empty() && !noRoom &&
                        !ReadableHistory(*frozen).currentSnapshot(source) && !turn.refusal()) {
                        compared.back().neverKeptNow = true;
                        compared.back().lastKept = lastKeptPoint(*frozen, source);
                    }
                }
                return compared;
            }),
        std::function<void(std::vector<ComparedPlace>)>(
            [this, period = *chosen, limit, pathGiven, completion = std::move(completion)](std::vector<ComparedPlace> compared) {
                // The model can go away while the worker runs, so the test made at the start does
                // not hold here any more.
                if (!model_) return completion(modelGoneAnswer());
                // A path given is always compared; without one, no place may be.
                if (pathGiven && !compared.front().changes &&
                    (compared.front().noRoom || !compared.front().unreadable.empty())) {
                    const ComparedPlace& first = compared.front();
                    return completion(couldNotRead(first.place.path, first.unreadable, first.noRoom));
                }
                if (pathGiven && compared.front().neverKeptNow) {
                    PlaceHistory none;
                    none.lastKept = compared.front().lastKept;
                    return completion(historyAnswer(compared.front().place, none));
                }
                completion(changesAnswer(compared, period, limit));
            }));
}

// Renders each place, joins the parts, and repeats both with smaller counts until the answer fits.
// The compared places are only read, so each round starts from the full data.
AgentResult AgentTools::changesAnswer(const std::vector<ComparedPlace>& compared, sablemere::HistoryPeriod period,
                                      std::int64_t limit) const {
    sablemere::assertMainThread("AgentTools::changesAnswer");
    const auto render = [&](const ComparedPlace& entry, std::size_t shownInside) {
        PlaceAnswer answer;
        const std::string shown = placeText(entry.place.path);
        // Tested before the sentence about missing snapshots below: a place whose files failed or
        // did not fit may well have two snapshots, and must not be told to wait for them.
        if (!entry.changes && (entry.noRoom || !entry.unreadable.empty())) {
            answer.lines.push_back(couldNotRead(entry.place.path, entry.unreadable, entry.noRoom).text);
            // The failure's text opens with a seven-character mark meant for an answer that is an
            // error as a whole. Here the sentence is one line among those of other places, so the
            // mark is cut off.
            if (answer.lines.back().starts_with("ERROR: ")) answer.lines.back().erase(0, 7);
            return answer;
        }
        if (!entry.changes) {
            answer.lines.push_back(shown +
                                   ": no two snapshots to compare yet. Snapshots are taken when the disk is scanned, "
                                   "and daily when the user turned that on.");
            return answer;
        }
        const Changes& c = *entry.changes;
        // Holds the words after the dates. The two unknown cases come first, since a size or a
        // difference beside them would pass for a measured change. A place that appeared or
        // disappeared shows the one size it has, and the rest show the change and both sizes.
        std::string x;
        if (c.change.unknown == sablemere::PlaceChange::Unknown::readByOneScan) {
            x = "change unknown (read in only one of the scans)";
        } else if (c.change.unknown == sablemere::PlaceChange::Unknown::outsideCoverage) {
            x = "change unknown (not read in the earlier scan)";
        } else if (c.change.kind == sablemere::PlaceChange::Kind::appeared) {
            x = std::string(c.change.mayHaveCrossedThreshold ? "grew past 10 MB, now " : "new, ") +
                boundedSizeText(c.sizeAfter, c.sizeAfterIsLowerBound || c.change.isUncertain);
        } else if (c.change.kind == sablemere::PlaceChange::Kind::disappeared) {
            x = std::string(c.change.mayHaveCrossedThreshold ? "under 10 MB now, was " : "gone, was ") +
                boundedSizeText(c.sizeBefore, c.sizeBeforeIsLowerBound || c.change.isUncertain);
        } else {
            x = changeText(c.change.bytes, c.change.isUncertain) + ", " +
                boundedSizeText(c.sizeBefore, c.sizeBeforeIsLowerBound) + " \u2192 " +
                boundedSizeText(c.sizeAfter, c.sizeAfterIsLowerBound);
        }
        answer.lines.push_back(shown + " from " + dateText(c.from) + " to " + dateText(c.to) + ": " + x + ".");
        JSONValue::Array oneScan;
        if (!c.readByOneScan.empty()) {
            std::vector<std::string> items;
            for (const auto& item : c.readByOneScan) {
                items.push_back(placeText(item.path) + " (" + sablemere::ByteFormat::string(item.bytes) +
                                ", not read in the " + (item.isUnreadNow ? "newer" : "older") + " scan)");
                oneScan.push_back(JSONValue::fromPairs({{"path", item.path},
                                                        {"bytes", item.bytes},
                                                        {"unread_in", item.isUnreadNow ? "newer" : "older"}}));
            }
            answer.lines.push_back(
                "Not compared, read in only one of the two scans (their change isn't known; the sizes and changes "
                "above are of what both scans read): " +
                joined(items, "; ") + ".");
        }
        const std::size_t insideCount = std::min(shownInside, c.inside.size());
        // Adds what this round leaves out to what the query had already left out. With 15 items of
        // which 4 are shown and 3 cut by the query, 3 + 11 gives 14.
        const std::int64_t moreInside = c.moreInside + static_cast<std::int64_t>(c.inside.size() - insideCount);
        JSONValue::Array inside;
        if (insideCount > 0) {
            bool anyUncertain = false;
            // Looks only at the items shown in this round, so the header does not explain a sign
            // for items that were cut away.
            for (std::size_t i = 0; i < insideCount; ++i) anyUncertain = anyUncertain || c.inside[i].isUncertain;
            answer.lines.push_back(std::string("Inside, largest first") +
                                   (anyUncertain ? " (\u2248: not read fully in one of the scans, listed last)" : "") + ":");
            for (std::size_t i = 0; i < insideCount; ++i) {
                answer.lines.push_back("- " + placeText(c.inside[i].path) + ": " + itemChangeText(c.inside[i]));
                inside.push_back(changeJSON(c.inside[i]));
            }
        }
        if (moreInside >= 1) {
            answer.lines.push_back("- " + std::to_string(moreInside) +
                                   " more changed items; ask again with a higher --limit.");
        }
        // The remainder can be negative when small items shrank, hence the test for zero and not
        // for a positive number. The JSON gives the figure even when it is 0.
        if (c.rest != 0) {
            answer.lines.push_back("- other items (files and folders under 10 MB, and rounding): " + signedSizeText(c.rest));
        }
        // This list does not follow shownInside: it stays the same length in every round, as does
        // the list of content types.
        JSONValue::Array grewMost;
        if (!c.grewMost.empty()) {
            std::vector<std::string> items;
            for (const auto& item : c.grewMost) {
                items.push_back(placeText(item.path) + " " + signedSizeText(item.difference()));
                grewMost.push_back(changeJSON(item));
            }
            answer.lines.push_back("Grew most, deep down: " + joined(items, "; ") + ".");
        }
        JSONValue::Array byType;
        // The categories count what each scan read: where a side was not read whole, so are they.
        const bool typesApproximate = c.sizeBeforeIsLowerBound || c.sizeAfterIsLowerBound || c.change.isUncertain;
        if (!c.byType.empty()) {
            std::vector<std::string> entries;
            for (const auto& type : c.byType) {
                const std::string key(sablemere::jsonKey(type.category));
                // Takes the first eight types in the order the comparison gave them. The JSON
                // entry below is added outside this test, so the later types are there too.
                if (entries.size() < typesInText) {
                    entries.push_back(spaced(key) + " " + changeText(type.difference(), typesApproximate));
                }
                byType.push_back(JSONValue::fromPairs({{"type", key},
                                                       {"before_bytes", type.before},
                                                       {"after_bytes", type.after},
                                                       {"change_bytes", type.difference()},
                                                       {"uncertain", typesApproximate}}));
            }
            answer.lines.push_back("By content type: " + joined(entries, ", ") + ".");
        }
        if (c.countsFolderBlocksInOneOnly) answer.lines.emplace_back(folderBlocksNote);
        if (!entry.unreadable.empty()) answer.lines.push_back(unreadableSnapshotsLine(entry.place.path, entry.unreadable));
        // The lists are moved into the object, so it has to be built after the lines that tell of
        // them. Sizes and changes are plain byte counts, with separate fields for how certain they
        // are.
        answer.object = JSONValue::fromPairs({
            {"path", entry.place.path},
            {"from", sablemere::EnglishDates::iso8601(c.from)},
            {"to", sablemere::EnglishDates::iso8601(c.to)},
            {"change_bytes", c.change.bytes},
            {"kind", changeKindName(c.change)},
            {"uncertain", c.change.isUncertain},
            {"unknown", c.change.unknown.has_value()},
            {"read_by_one_scan", std::move(oneScan)},
            {"size_before_bytes", c.sizeBefore},
            {"size_after_bytes", c.sizeAfter},
            {"inside", std::move(inside)},
            {"more_inside", moreInside},
            {"other_items_bytes", c.rest},
            {"grew_most", std::move(grewMost)},
            {"by_type", std::move(byType)},
        });
        // The extra keys are there only when they apply. The object is copied and replaced for
        // them, and left alone in the usual case.
        if (!entry.unreadable.empty() || c.countsFolderBlocksInOneOnly) {
            JSONValue::Object object = *answer.object.objectValue();
            if (c.countsFolderBlocksInOneOnly) object.emplace("folder_blocks_in_one_snapshot_only", true);
            if (!entry.unreadable.empty()) addUnreadableSnapshotsJSON(object, entry.unreadable);
            answer.object = JSONValue(std::move(object));
        }
        return answer;
    };

    const auto build = [&](std::size_t shownInside, std::size_t shownPlaces) {
        std::vector<std::string> lines;
        JSONValue::Array objects;
        std::vector<std::string> unreadable;
        for (std::size_t i = 0; i < shownPlaces; ++i) {
            auto part = render(compared[i], shownInside);
            lines.insert(lines.end(), part.lines.begin(), part.lines.end());
            // The list of places in the JSON holds compared places only, so it can be shorter than
            // the number of places the text speaks of.
            if (compared[i].changes) objects.push_back(std::move(part.object));
            if (!compared[i].changes) unreadable.insert(unreadable.end(), compared[i].unreadable.begin(), compared[i].unreadable.end());
        }
        // No place at all means the loop above did not run. Without this line the text would be
        // empty.
        if (compared.empty()) lines.emplace_back("No disk has two snapshots to compare yet.");
        JSONValue::Object object{{"period", periodName(period)}, {"places", std::move(objects)}};
        // Of the places that could not be compared; a compared place lists its own.
        addUnreadableSnapshotsJSON(object, unreadable);
        // Measured against the limit that was asked for, so the line appears only when the answer
        // was shortened to fit, not because the caller chose a small limit.
        if (shownInside < static_cast<std::size_t>(limit)) {
            lines.push_back("Items limited to " + std::to_string(shownInside) +
                            " per place to fit 8 KB; narrow PATH for detail.");
        }
        // Places are dropped from the end. The folder on screen, which is put first, is thus the
        // last to go.
        if (shownPlaces < compared.size()) {
            const std::size_t more = compared.size() - shownPlaces;
            lines.push_back("+ " + std::to_string(more) + " more disk" + (more == 1 ? "" : "s") +
                            "; ask about one with PATH.");
            object.emplace("more_places", static_cast<std::int64_t>(more));
        }
        AgentResult result;
        result.text = joined(lines, "\n");
        result.structured = JSONValue(std::move(object));
        return result;
    };

    // An answer too large for an agent's context lists fewer items per place, down to one, and then
    // fewer places.
    std::size_t shownInside = static_cast<std::size_t>(limit);
    std::size_t shownPlaces = compared.size();
    // The full answer is built first. Each further round takes away one item per place, and when
    // one item is left, one place. With one place and one item the answer goes out as it is,
    // whatever its size.
    AgentResult result = build(shownInside, shownPlaces);
    while (!fits(result) && shownInside > 1) result = build(--shownInside, shownPlaces);
    while (!fits(result) && shownPlaces > 1) result = build(shownInside, --shownPlaces);
    return result;
}

void AgentTools::history(const Arguments& arguments, Completion completion) {
    sablemere::assertMainThread("AgentTools::history");
    if (!model_) return completion(modelGoneAnswer());
    const auto store = historyStore();
    if (!store) return completion(noHistoryStore());
    const JSONValue* value = argument(arguments, "path");
    if (value == nullptr) {
        return completion(AgentResult::failure("INVALID_PATH",
                                               "Give the folder or disk: an absolute path, or one that starts with ~/."));
    }
    auto resolved = historyPlaces(value);
    if (auto* failure = std::get_if<AgentResult>(&resolved)) return completion(std::move(*failure));
    // A path that was given resolves to exactly one place, so the front exists.
    HistoryPlace place = std::get<std::vector<HistoryPlace>>(resolved).front();

    // Every size is measured by comparing a stored snapshot with the current one: a worker decodes them
    // from a frozen copy of the store, and the answer is written here once it is done.
    AnswerWork::run<PlaceHistory>(
        askerGone_, this,
        std::function<PlaceHistory(std::stop_token)>(
            [frozen = store->readingCopy(), place, calendar = model_->environment().calendar](std::stop_token stop) {
                // The worker uses the captured copies of the place and the calendar and does not
                // touch the model, which belongs to the main thread.
                PlaceHistory read;
                const sablemere::SnapshotReadingBudget::Turn turn(sablemere::SnapshotReadingCost::Use::history, stop);
                if (stop.stop_requested()) return read;
                read.points =
                    sablemere::HistoryQueries::sizeHistory({place.volume, place.relativePath}, ReadableHistory(*frozen));
                // Available space is a figure of a whole disk, so it is read only when the
                // relative path is empty, and only beside sizes it can accompany. A folder inside
                // the disk gets none.
                if (!read.points.empty() && place.relativePath.empty()) {
                    read.readings = sablemere::HistoryQueries::diskHistory(place.volume, *frozen, calendar);
                    // Keeps the last 30 readings: of 45, the first 15 are erased.
                    if (read.readings.size() > 30) read.readings.erase(read.readings.begin(), read.readings.end() - 30);
                }
                // An empty list proves that no current snapshot holds the place only if no read
                // was refused. After a refusal the search for an older snapshot is left out, as
                // its answer would claim too much.
                if (read.points.empty() && !turn.refusal()) {
                    read.lastKept = lastKeptPoint(*frozen, {place.volume, place.relativePath});
                    if (read.lastKept) {
                        // Looks at the disk as it is now, to tell a deleted folder from one that
                        // has become too small to be kept.
                        read.goneFromDisk =
                            sablemere::ThresholdCrossing::isGoneFromDisk(place.path, *sablemere::systemDirectoryLister());
                    }
                }
                // Asked after all reading above, including the search for the last snapshot, since
                // files are noted as unreadable when a read of them fails.
                read.unreadable = frozen->unreadableFiles({place.volume, place.relativePath});
                // Kept even when there are points: the answer then shows those and says that
                // others were left out for memory.
                read.noRoom = turn.refusal();
                return read;
            }),
        std::function<void(PlaceHistory)>([this, place, completion = std::move(completion)](PlaceHistory read) {
            if (!model_) return completion(modelGoneAnswer());
            completion(historyAnswer(place, read));
        }));
}

// Has three outcomes: a failure to read, a place with no current history, and the list of sizes.
// The first two need an empty list of points; with even one point, unreadable files and refusals
// become lines in the answer.
AgentResult AgentTools::historyAnswer(const HistoryPlace& place, const PlaceHistory& read) const {
    sablemere::assertMainThread("AgentTools::historyAnswer");
    const auto& points = read.points;
    const auto& readings = read.readings;
    const std::string shown = placeText(place.path);
    // Comes before the answers about missing history, because no points together with a failed or
    // refused read does not show that there are no snapshots of the place.
    if (points.empty() && (read.noRoom || !read.unreadable.empty())) {
        return couldNotRead(place.path, read.unreadable, read.noRoom);
    }
    if (points.empty()) {
        if (read.lastKept) {
            // Snapshots keep folders of 10 MB and more: one still on disk was under that at the latest scan.
            const std::string why = read.goneFromDisk
                                        ? "gone since a later scan"
                                        : "it is on disk, under 10 MB at a later scan (snapshots keep folders of 10 MB "
                                          "and more)";
            AgentResult result = AgentResult::failure(
                "NO_HISTORY", shown + " is in no current snapshot: " + why + ". The last snapshot that kept it is of " +
                                      dateText(read.lastKept->date) + ", when it held " +
                                      pointSizeText(*read.lastKept) + ".");
            JSONValue::Object object = *result.structured->objectValue();
            // The same words that changeKindName uses, so an agent meets one vocabulary in both
            // tools.
            object.emplace("kind", read.goneFromDisk ? "gone" : "under_threshold");
            object.emplace("last_kept", sablemere::EnglishDates::iso8601(read.lastKept->date));
            object.emplace("last_kept_bytes", read.lastKept->bytes);
            // Belongs with the byte count before it: a count of 0 can mean that nothing was read,
            // and only this mark tells the two apart.
            object.emplace("last_kept_size", pointSizeMark(*read.lastKept));
            result.structured = JSONValue(std::move(object));
            return result;
        }
        return AgentResult::failure("NO_HISTORY", "Ferrowind has no snapshot that keeps " + shown +
                                                      ". Snapshots keep folders of 10 MB and more of scanned disks.");
    }

    // Builds the answer from the point at this index to the newest. The index is also the number
    // of points left out, and more_sizes reports it as such.
    const auto build = [&](std::size_t firstPoint) {
        std::vector<std::string> lines{shown + " at each snapshot (sizes comparable with the latest, rounded down to 10 MB):"};
        JSONValue::Array sizes;
        for (std::size_t i = firstPoint; i < points.size(); ++i) {
            lines.push_back("- " + dateText(points[i].date) + ": " + pointSizeText(points[i]));
            JSONValue size = JSONValue::fromPairs({{"date", sablemere::EnglishDates::iso8601(points[i].date)},
                                                   {"bytes", points[i].bytes},
                                                   {"size", pointSizeMark(points[i])}});
            // The mark is set on the points it concerns only. The sentence about the same
            // snapshots further down covers them in the text.
            if (points[i].countsFolderBlocksInOneOnly) {
                JSONValue::Object marked = *size.objectValue();
                marked.emplace("leaves_out_folder_blocks", true);
                size = JSONValue(std::move(marked));
            }
            sizes.push_back(std::move(size));
        }
        // The sizes of snapshots made before folders' own blocks were counted, the oldest points.
        const auto uncounted = std::find_if(points.rbegin(), points.rend(),
                                            [](const auto& point) { return point.countsFolderBlocksInOneOnly; });
        // The distance to rend is the point's index plus one. With the find at index 2 the
        // distance is 3: the sentence stays while firstPoint is 0 to 2, and goes at 3, when no
        // such point is listed any more.
        if (uncounted != points.rend() && static_cast<std::size_t>(points.rend() - uncounted) > firstPoint) {
            lines.push_back("Sizes up to " + dateText(uncounted->date) +
                            " are of snapshots made before Ferrowind counted the space that folders themselves take: "
                            "they read smaller by that space.");
        }
        JSONValue::Object object{{"path", place.path}, {"sizes", std::move(sizes)}};
        if (firstPoint > 0) {
            lines.emplace_back("Older snapshots left out to fit 8 KB.");
            object.emplace("more_sizes", static_cast<std::int64_t>(firstPoint));
        }
        if (read.noRoom) {
            lines.emplace_back(read.noRoom->reason == Refusal::Reason::neverFits
                                   ? "Some snapshots are left out: reading them takes more memory than Ferrowind may use "
                                     "for snapshots on this computer."
                                   : "Some snapshots are left out: reading them takes more memory than Ferrowind may use "
                                     "beside the snapshots it keeps for the window.");
            object.emplace("left_out_for_memory", true);
        }
        if (!read.unreadable.empty()) {
            lines.push_back(unreadableSnapshotsLine(place.path, read.unreadable));
            addUnreadableSnapshotsJSON(object, read.unreadable);
        }
        // The readings are not cut when the answer is shortened; only the sizes are.
        if (!readings.empty()) {
            std::vector<std::string> items;
            JSONValue::Array available;
            for (const auto& reading : readings) {
                items.push_back(dayText(reading.date) + " " + sablemere::ByteFormat::string(reading.available));
                available.push_back(JSONValue::fromPairs(
                    {{"date", sablemere::EnglishDates::iso8601(reading.date)}, {"bytes", reading.available}}));
            }
            lines.push_back("Available space at the latest scan of each day: " + joined(items, ", ") + ".");
            object.emplace("available", std::move(available));
        }
        AgentResult result;
        result.text = joined(lines, "\n");
        result.structured = JSONValue(std::move(object));
        return result;
    };
    // A place with years of snapshots: the oldest points go first, the latest always stays.
    std::size_t first = 0;
    // The empty case has returned above, so there is at least one point. The loop ends while one
    // is left: with four points, first goes no further than 3, and that last answer is given even
    // if it is still too large.
    AgentResult result = build(first);
    while (!fits(result) && first + 1 < points.size()) result = build(++first);
    return result;
}

}  // namespace ferrowind
