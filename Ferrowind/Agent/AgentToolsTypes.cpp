/*
 * Answers an agent's request for a breakdown of one folder or disk by a color mode, as text and as
 * JSON. The request is checked on the main thread, then served from the tree on screen when that
 * holds the path, or else from a stored snapshot rebuilt on a worker. Both ways end in the same
 * closure, which checks that the mode can be answered and passes the tree and its color map on to
 * be written. The on-disk-versus-size mode lists the places with extreme ratios; the other modes
 * list groups with their largest folders, a page at a time. Either answer is built again with less
 * detail until it fits the size limit, and fails if even the smallest form does not.
 */
#include "Ferrowind/Agent/AgentTools.hpp"

#include <algorithm>
#include <cmath>

#include <QCoreApplication>
#include <QFuture>

#include "Ferrowind/Agent/AnswerWork.hpp"
#include "Ferrowind/Model/AppModel.hpp"
#include "Ferrowind/Map/ColorTitles.hpp"
#include "Ferrowind/Map/MapPaint.hpp"
#include "Ferrowind/Model/Navigator.hpp"
#include "Ferrowind/Model/ResultState.hpp"
#include "Ferrowind/Model/TreeIdentity.hpp"
#include "Ferrowind/Results/SizeText.hpp"
#include "Ferrowind/Sources/Disks.hpp"
#include "Ferrowind/Sources/VolumeEntry.hpp"
#include "SablemereCore/Agent/AgentCommands.hpp"
#include "SablemereCore/History/SnapshotReadingBudget.hpp"
#include "SablemereCore/History/SnapshotReadingRefused.hpp"
#include "SablemereCore/History/HistoryQueries.hpp"
#include "SablemereCore/History/HistoryStore.hpp"
#include "SablemereCore/History/SnapshotTree.hpp"
#include "SablemereCore/Maps/ColorMap.hpp"
#include "SablemereCore/Owners/OwnerIndex.hpp"
#include "SablemereCore/Owners/OwnerMap.hpp"
#include "SablemereCore/Platform/MainExecutor.hpp"
#include "SablemereCore/Platform/NumberText.hpp"
#include "SablemereCore/Platform/Text.hpp"
#include "SablemereCore/Platform/Saturating.hpp"
#include "SablemereCore/Scan/FolderRanking.hpp"
#include "SablemereCore/Scan/ScanTree.hpp"

namespace ferrowind {

using sablemere::AgentResult;
using sablemere::ColorGroup;
using sablemere::ColorMode;
using sablemere::JSONValue;
using sablemere::NodeFlags;
using sablemere::NodeID;
using sablemere::NodeKind;
using Tree = std::shared_ptr<const sablemere::ScanTree>;
using Map = std::shared_ptr<const sablemere::ColorMap>;

namespace {

// Finds the command line's name for the mode by comparing raw values in the command table. A mode
// the table does not list gives an empty string.
std::string modeName(ColorMode mode) {
    for (const auto& named : sablemere::AgentCommands::colorModes()) {
        if (named.rawValue == sablemere::rawValue(mode)) return std::string(named.name);
    }
    return {};
}

// In the caches mode the unknown group stands for what is left over, so it is called "Other"; in
// the other modes it keeps its usual title.
std::string groupName(const ColorGroup& group, ColorMode mode) {
    if (mode == ColorMode::caches && group.kind() == ColorGroup::Kind::unknown) return "Other";
    return title(group);
}

// Keeps the ratio beside its node, so that the sorts compare stored numbers rather than ask the
// color map again at each comparison.
struct RatioEntry {
    NodeID node;
    double ratio = 0;
};

/// The places of a ratio breakdown below one folder, collected once and shown in as many as fit.
struct RatioExtremes {
    // Smallest ratio first. With few known ratios both lists hold the same places: 3 known and 5
    // asked for puts all 3 in each.
    std::vector<RatioEntry> lowest;
    // Largest ratio first, and as long as `lowest`.
    std::vector<RatioEntry> highest;
    // Places below the folder that have no ratio; the folder itself and mount points are not
    // counted.
    std::int64_t unknownCount = 0;
};

}  // namespace

// Must be called on the main thread. Refusals found while checking the arguments complete at once;
// the other answers may come later through a callback, so what those callbacks need is captured by
// value.
void AgentTools::types(const Arguments& arguments, Completion completion) {
    sablemere::assertMainThread("AgentTools::types");
    if (!model_) return completion(modelGoneAnswer());
    // The mode first: a wrong mode is told even when the path is wrong too.
    const auto colorValue = arguments.find("color");
    // Null when the argument is missing or is not a string; either way the mode falls back to
    // "type".
    const std::string* colorName = colorValue == arguments.end() ? nullptr : colorValue->second.stringValue();
    const auto mode = colorMode(colorName ? *colorName : "type");
    if (!mode) return completion(AgentResult::failure("INVALID_ARGUMENT", "Unknown color mode; run help types."));

    // Holding the pointer keeps this tree alive while its color map is awaited, and lets the
    // callback tell whether the model still shows it.
    const Tree onScreen = model_->tree();
    std::string path;
    if (const auto pathValue = arguments.find("path"); pathValue != arguments.end()) {
        const auto resolved = resolvePath(&pathValue->second);
        if (!resolved) return completion(AgentResult::failure("INVALID_PATH", "Give an absolute path, or one that starts with ~/."));
        path = *resolved;
    } else if (!onScreen) {
        // With no path given and nothing on screen there is no folder to fall back on.
        return completion(AgentResult::failure("INVALID_PATH", "Give the folder or disk."));
    } else {
        // Without a path the answer is about the folder the user has navigated to, which need not
        // be the top of the scan.
        path = nodePath(*onScreen, model_->navigator().currentRoot());
    }

    // The common end of both ways. It may run long after this method has returned, so it holds its
    // own copies and checks that the engine and the model still exist before it uses them.
    const auto answer = [this, self = QPointer<AgentTools>(this), arguments, path, mode = *mode, completion](
                            const Tree& tree, NodeID node, const Map& map, const std::string& basis,
                            const std::vector<std::string>& unreadable) {
        // The engine goes only when the listener closes, which lets go of the waiting request itself.
        if (!self) return;
        if (!model_) return completion(modelGoneAnswer());
        // The owner mode needs more than a map: one made without owner data cannot name any group,
        // so it counts as unavailable too.
        if (!sablemere::isAvailable(mode, *tree) || !map || (mode == ColorMode::owner && !map->owner())) {
            return completion(AgentResult::failure("COLOR_UNAVAILABLE",
                                                   "This result has no metadata for this color mode; wait for the scan."));
        }
        completion(typesAnswer(arguments, tree, node, map, mode, path, basis, unreadable));
    };

    if (onScreen) {
        // A mount point in this tree only marks where another file system begins, so such a path
        // goes on to the snapshots instead.
        if (const auto node = onScreen->node(path, AgentTools::treeMatch(path)); node && onScreen->kind(*node) != NodeKind::mountPoint) {
            // One mode is asked for, so the list that comes back is read through its first entry
            // alone.
            colorMaps({*mode}, [this, onScreen, node = *node, answer, completion](std::vector<Map> maps) {
                if (!model_) return completion(modelGoneAnswer());
                // The screen may have moved on while the map was awaited. The map must belong to
                // the held tree and the model must still show that tree, or the figures would
                // describe a result the user no longer sees.
                if (!maps.front() || !maps.front()->isFor(*onScreen) || !isSameTree(model_->tree(), onScreen)) {
                    return completion(AgentResult::failure("SCAN_CHANGED", "The result changed; run types again."));
                }
                const ResultState* state = model_->resultState();
                // The list of unreadable snapshots is empty because no snapshot file is read on
                // this way.
                answer(onScreen, node, maps.front(),
                       state && state->isFromSnapshot ? "the snapshot on screen" : "the scan on screen", {});
            });
            return;
        }
    }

    // Not on screen: the place's latest snapshot, rebuilt for this answer alone. Decoding a large disk's snapshot
    // and building its tree and colour map take seconds: a worker does all of it from a frozen copy of the store,
    // on one thread within its turn, and hands what the snapshot was counted at over to the answer written here.
    // So the memory comes back once this thread has written the answer, which waits for nothing; never after a
    // step queued on a pool, whose threads (one per processor) answers waiting for their turns may all hold.
    const AgentResult notScanned =
        AgentResult::failure("NOT_SCANNED", "No result or snapshot of " + placeText(path) + ". Scan it first.");
    // A missing store and a path on no known disk get the same answer: in both cases there is
    // nowhere to look for a snapshot.
    const auto history = historyStore();
    if (!history) return completion(notScanned);
    const auto volume = model_->disks().volumeFor(path);
    if (!volume) return completion(notScanned);
    // What the worker hands to the main thread. The fields tell the outcomes apart: no date means
    // no usable snapshot, a date without a tree means that the mode cannot be answered from it,
    // and a date with a tree and a map is a full result.
    struct Stored {
        std::optional<sablemere::Date> date;
        Tree tree;
        Map map;
        std::vector<std::string> unreadable;
        /// The snapshot's part of the reading budget, held until the answer is made.
        std::shared_ptr<sablemere::SnapshotReadingBudget::Reservation> reading;
        // Set when the reading budget refused the snapshot or its tree, so that the answer can say
        // so rather than claim that there is none.
        std::optional<Refusal> noRoom;
    };
    // The owners' index comes first, so that no turn is held while it loads.
    const auto read = [this, path, mode = *mode, answer, completion, notScanned, frozen = history->readingCopy(),
                       place = sablemere::HistorySource{volume->historyKey(),
                                                        Disks::relativePath(path, *volume).value_or("")},
                       calendar = model_->environment().calendar,
                       date = model_->now(), askerGone = askerGone_](std::optional<sablemere::OwnerIndex> index) {
        AnswerWork::run<Stored>(
            askerGone, this,
            std::function<Stored(std::stop_token)>([frozen, place, path, mode, calendar, date,
                                                    index = std::move(index)](std::stop_token stop) {
                Stored stored;
                // The snapshot is let go once rebuilt, before its map is made.
                sablemere::SnapshotReadingBudget::Turn turn(sablemere::SnapshotReadingCost::Use::rebuild, stop);
                // The wait for a turn may have ended because of the stop. Nothing has been read by
                // then, and cancelled work delivers nothing, so the empty result is never shown.
                if (stop.stop_requested()) return stored;
                auto snapshot = readableSnapshot(*frozen, place);
                // Asked after the read, which notes the files it could not read.
                stored.unreadable = frozen->unreadableFiles(place);
                if (!snapshot) {
                    // Empty when the budget did not refuse; the snapshot is then absent or
                    // unreadable, and the delivery tells which from the list of unreadable files.
                    stored.noRoom = turn.refusal();
                } else {
                    // Copied out now, since the snapshot is released before the answer names its
                    // date.
                    stored.date = snapshot->date();
                    const bool colored = snapshot->hasColors();
                    // The three modes named here can be tried on a tree rebuilt without stored
                    // colors. Any other mode needs the colors; without them the tree stays null
                    // while the date is set, which the delivery reports as COLOR_UNAVAILABLE.
                    if (colored || mode == ColorMode::contentType || mode == ColorMode::caches ||
                        mode == ColorMode::owner) {
                        // Nobody takes the answer once the quit has begun or its asker has gone, and the rebuild and
                        // the map take seconds on a large tree: a rebuild given up leaves none.
                        const auto quit = sablemere::SnapshotReadingBudget::process().workHereStopsCheck();
                        try {
                            stored.tree = colored ? sablemere::coloredScanTree(*snapshot, sablemere::FileURL::directory(path),
                                                                               {}, calendar, quit)
                                                  : sablemere::scanTree(*snapshot, calendar, quit);
                        } catch (const sablemere::SnapshotReadingRefused&) {
                            // No room for the tree: refused as a reading is, the turn saying why.
                            stored.date.reset();
                            // With the date cleared and the refusal kept, the delivery takes the
                            // branch for a failed reading. A date left in place would make the
                            // missing tree look like missing color metadata.
                            stored.noRoom = turn.refusal();
                            return stored;
                        }
                        snapshot.reset();
                        // Looks again between the two long steps: a rebuild that was given up
                        // leaves no tree to color, and a stop that came just after it should not
                        // have to wait for the map.
                        if (!stored.tree || sablemere::SnapshotReadingBudget::process().workHereStops() ||
                            sablemere::WorkStop::requested()) {
                            return stored;
                        }
                        // Filled only when an index was passed, which happens in the owner mode
                        // alone; the map gets a null pointer otherwise. It is declared out here
                        // because the map's constructor takes its address.
                        std::optional<sablemere::OwnerMap::Maker> maker;
                        if (index) maker.emplace(*index);
                        stored.map = std::make_shared<const sablemere::ColorMap>(*stored.tree, mode, nullptr, nullptr, date,
                                                                                 calendar, maker ? &*maker : nullptr);
                    }
                }
                // The turn ends with this worker, but the tree and the map live on until the
                // answer is written. Their share of the budget therefore travels with them and is
                // released when the delivered result is destroyed.
                stored.reading = std::make_shared<sablemere::SnapshotReadingBudget::Reservation>(turn.handOff());
                return stored;
            }),
            std::function<void(Stored)>([this, path, answer, completion, notScanned](Stored stored) {
                if (!model_) return completion(modelGoneAnswer());
                // Comes before the plain "not scanned" answer: a place whose only snapshot could
                // not be read does have one, and the caller should learn why it is missing.
                if (!stored.date && (stored.noRoom || !stored.unreadable.empty())) {
                    return completion(couldNotRead(path, stored.unreadable, stored.noRoom));
                }
                if (!stored.date) return completion(notScanned);
                // A date proves that a snapshot was found, so here only the colors for this mode
                // are lacking.
                if (!stored.tree) {
                    return completion(AgentResult::failure(
                        "COLOR_UNAVAILABLE", "This snapshot has no metadata for this color mode; scan the place first."));
                }
                // The snapshot was read for this very path, so its tree starts there and the root
                // is the folder asked about.
                answer(stored.tree, NodeID::root, stored.map, "the snapshot of " + dateText(*stored.date),
                       stored.unreadable);
            }));
    };
    // Only the owner mode uses an index; the others start the worker at once.
    if (*mode != ColorMode::owner) return read(std::nullopt);
    // An empty index still creates a maker, so that the owner mode goes on where no loader is set,
    // whereas no index at all would leave the map without one.
    if (!model_->loadOwnerIndex) return read(sablemere::OwnerIndex{});
    // Passing `this` as the context makes Qt run the continuation on this object's thread, and
    // drop it if the object is destroyed first.
    model_->loadOwnerIndex().then(this, [read](sablemere::OwnerIndex index) { read(std::move(index)); });
}

// Chooses the page and then shrinks it to fit. The groups and the total are computed once; each
// attempt only writes them out again.
AgentResult AgentTools::typesAnswer(const Arguments& arguments, const Tree& tree, NodeID node, const Map& map,
                                    ColorMode mode, const std::string& path, const std::string& basis,
                                    const std::vector<std::string>& unreadable) const {
    // Between 0 and 10, and 5 when not given: 25 becomes 10 and -3 becomes 0, which lists groups
    // without folders.
    const std::int64_t requested = std::clamp<std::int64_t>(integerArgument(arguments, "folders_per_type").value_or(5), 0, 10);
    // True only while a scan exists and the model still shows this tree, when the figures may
    // still change.
    const bool partial = model_ && isSameTree(model_->tree(), tree) && model_->scan() != nullptr;
    if (mode == ColorMode::onDiskVsSize) return ratioBreakdown(tree, node, *map, path, basis, requested, partial, unreadable);

    MapPaint paint;
    paint.tree = tree;
    paint.mode = mode;
    paint.content = map->content();
    paint.map = map;
    const std::vector<PaintPart> groups = paint.parts(node);
    std::int64_t total = 0;
    // Summed over every bucket of the folder and not over the groups on the page, so that shares
    // mean the same on each page. The addition stops at the type's limit instead of overflowing.
    // Without totals it stays 0.
    if (const auto totals = map->bucketTotals(node, *tree)) {
        for (const std::int64_t bytes : totals->bytes) total = sablemere::saturatingAdd(total, bytes);
    }
    const auto count = static_cast<std::int64_t>(groups.size());
    const std::int64_t cursor = integerArgument(arguments, "cursor").value_or(0);
    // A cursor equal to the count is accepted and gives an empty page, which also lets a folder
    // without groups be answered at cursor 0.
    if (cursor < 0 || cursor > count) return AgentResult::failure("INVALID_ARGUMENT", "Cursor is outside this breakdown.");
    // The page never runs past the last group: with 23 groups, cursor 20 and limit 20 it holds
    // min(20, 3) = 3.
    std::int64_t shown = std::min(std::clamp<std::int64_t>(integerArgument(arguments, "limit").value_or(20), 1, 100), count - cursor);

    // Every place of every group goes before any group leaves the page.
    std::int64_t places = requested;
    // Captures by reference, so each call sees the current values of `shown` and `places`.
    const auto build = [&] {
        return groupBreakdown(shown, places, path, mode, basis, total, groups, cursor, *map, node, *tree, requested, partial,
                              unreadable);
    };
    AgentResult result = build();
    // Takes one folder per group away at a time, down to none: 5 asked for means at most 5 more
    // attempts here.
    while (!fits(result) && places >= 1) {
        --places;
        result = build();
    }
    // Groups left off the page are not lost, since the next cursor is counted from what was shown:
    // 20 cut to 18 from cursor 0 gives 18. It stops at one group, because an empty page would hand
    // back the same cursor and a caller following it would never advance.
    while (!fits(result) && shown >= 2) {
        --shown;
        result = build();
    }
    if (!fits(result)) return AgentResult::failure("OUTPUT_TOO_LARGE", "This group cannot fit within 8 KB.");
    return result;
}

// Writes one page as text and JSON from the same loop, so the two agree. The caller must keep
// `cursor + shown` within the number of groups, as the loop indexes them directly. `requested`
// serves only to tell whether folders were cut.
AgentResult AgentTools::groupBreakdown(std::int64_t shown, std::int64_t places, const std::string& path, ColorMode mode,
                                       const std::string& basis, std::int64_t total, const std::vector<PaintPart>& groups,
                                       std::int64_t cursor, const sablemere::ColorMap& map, NodeID node,
                                       const sablemere::ScanTree& tree, std::int64_t requested, bool partial,
                                       const std::vector<std::string>& unreadable) const {
    // What was not read inside the folder may belong to any group: each figure is then a lower bound.
    const bool incomplete = isLowerBound(tree.flags(node));
    const auto bytes = boundedSizeText;
    std::vector<std::string> lines{keptWhole(placeText(path)) + " by " + title(mode) + ", from " + basis + ": " +
                                   bytes(total, incomplete) + " in all."};
    // Null when the map carries no owner data of this type; the folders then come from the general
    // ranking.
    const auto* owners = dynamic_cast<const sablemere::OwnerMap*>(map.owner().get());
    JSONValue::Array objects;
    const std::int64_t end = cursor + shown;
    for (std::int64_t i = cursor; i < end; ++i) {
        const PaintPart& part = groups[static_cast<std::size_t>(i)];
        const std::string name = groupName(part.group, mode);
        // A fraction of the whole, with 0 for an empty total to avoid dividing by zero: 250 of
        // 1000 bytes is 0.25 in the JSON and 25 percent in the text.
        const double share = total > 0 ? static_cast<double>(part.bytes) / static_cast<double>(total) : 0;
        std::vector<std::pair<NodeID, std::int64_t>> found;
        if (places > 0) {
            const auto kind = part.group.kind();
            // The groups for no owner and for other apps are ranked from the color map even in the
            // owner mode; the rest ask the owner data for their places.
            if (owners != nullptr && kind != ColorGroup::Kind::noOwner && kind != ColorGroup::Kind::otherApps) {
                found = owners->places(part.group, node, tree, static_cast<std::size_t>(places));
            } else {
                found = sablemere::FolderRanking::groupFolders(part.group, tree, map, node, 1, places);
            }
        }
        lines.push_back("- " + keptWhole(nameText(name)) + ": " + bytes(part.bytes, incomplete) + " (" +
                        sablemere::fixedDecimal(share * 100, 1) + "%)");
        JSONValue::Array folders;
        for (const auto& [place, placeBytes] : found) {
            const std::string placePath = nodePath(tree, place);
            // Judged by the place's own flags: a folder that was read in full keeps an exact
            // figure even when the one around it is incomplete.
            const bool placeIncomplete = isLowerBound(tree.flags(place));
            lines.push_back("    " + keptWhole(placeText(placePath)) + " \u2014 " + bytes(placeBytes, placeIncomplete));
            folders.push_back(
                JSONValue::fromPairs({{"path", placePath}, {"bytes", placeBytes}, {"incomplete", placeIncomplete}}));
        }
        JSONValue::Object object{
            {"group", name}, {"bytes", part.bytes}, {"share", share}, {"largest_folders", std::move(folders)}};
        // Present only for groups that have such a key, so a reader of the JSON must expect it to
        // be missing.
        if (const auto key = part.group.ownerKey()) object.emplace("owner_key", *key);
        if (const auto category = part.group.contentCategory()) {
            object.emplace("type", std::string(sablemere::jsonKey(*category)));
        }
        objects.emplace_back(std::move(object));
    }
    const auto count = static_cast<std::int64_t>(groups.size());
    // With 23 groups and 20 shown from the start, this says that 3 are left and that cursor 20
    // continues.
    if (end < count) {
        lines.push_back("+ " + std::to_string(count - end) + " groups; --cursor " + std::to_string(end) + " for more.");
    }
    // True only after the caller has cut folders to make the answer fit.
    if (places < requested) {
        lines.push_back("Places limited to " + std::to_string(places) + " per group to fit 8 KB; narrow PATH for detail.");
    }

    JSONValue::Object object{
        {"path", path},
        {"basis", basis},
        {"mode", modeName(mode)},
        {"total_bytes", total},
        {"incomplete", incomplete},
        {"group_count", count},
        {"partial", partial},
        {"folders_per_group", places},
    };
    // The content type mode gives the same list under two names. The copy has to be made before
    // the next statement moves the list away.
    if (mode == ColorMode::contentType) object.emplace("types", objects);
    object.emplace("groups", std::move(objects));
    // Left out on the last page, so its absence tells a caller to stop.
    if (end < count) object.emplace("next_cursor", end);

    AgentResult result;
    result.text = wrapAgentText(sablemere::joined(lines, "\n"));
    result.structured = JSONValue(std::move(object));
    // Done inside each attempt, so that what it adds is part of the result whose size is checked.
    addUnreadableSnapshots(result, path, unreadable);
    return result;
}

// Collects and sorts the ratios once, then writes the extremes with fewer places each time until
// the answer fits.
AgentResult AgentTools::ratioBreakdown(const Tree& treeHeld, NodeID node, const sablemere::ColorMap& map,
                                       const std::string& path, const std::string& basis, std::int64_t requested,
                                       bool partial, const std::vector<std::string>& unreadable) const {
    const sablemere::ScanTree& tree = *treeHeld;
    // Empty when the map gives the item any color that is not a ratio; such items are counted as
    // unknown.
    const auto ratioOf = [&](NodeID item) -> std::optional<double> {
        const sablemere::NodeColor color = map.color(item, tree);
        if (color.kind() != sablemere::NodeColor::Kind::ratio) return std::nullopt;
        return color.value();
    };

    // Every known ratio below the folder once, then the few smallest and largest; ties to the lower node.
    RatioExtremes extremes;
    std::vector<RatioEntry> known;
    // An explicit stack keeps deep folder trees from using up the call stack. It starts with the
    // children, as the folder itself gets its own line in the answer.
    std::vector<NodeID> stack;
    for (const NodeID child : tree.children(node)) stack.push_back(child);
    while (!stack.empty()) {
        const NodeID item = stack.back();
        stack.pop_back();
        // Children are added before the mount point check, so that check leaves out only the item
        // itself, which then counts as neither known nor unknown.
        for (const NodeID child : tree.children(item)) stack.push_back(child);
        if (tree.kind(item) == NodeKind::mountPoint) continue;
        if (const auto ratio = ratioOf(item)) {
            known.push_back({item, *ratio});
        } else {
            ++extremes.unknownCount;
        }
    }
    // Never more than there are, which keeps the sort ranges valid: 5 asked for with 3 known gives
    // 3.
    const auto keep = std::min(static_cast<std::size_t>(requested), known.size());
    const auto ascending = [](const RatioEntry& a, const RatioEntry& b) {
        // Equal ratios fall back on the node, so the same tree gives the same list each time.
        return a.ratio != b.ratio ? a.ratio < b.ratio : a.node < b.node;
    };
    const auto descending = [](const RatioEntry& a, const RatioEntry& b) {
        return a.ratio != b.ratio ? a.ratio > b.ratio : a.node < b.node;
    };
    // Puts only the first `keep` entries in order and leaves the rest in no particular one. They
    // must be copied before the second sort, which rearranges the same vector.
    std::partial_sort(known.begin(), known.begin() + static_cast<std::ptrdiff_t>(keep), known.end(), ascending);
    extremes.lowest.assign(known.begin(), known.begin() + static_cast<std::ptrdiff_t>(keep));
    std::partial_sort(known.begin(), known.begin() + static_cast<std::ptrdiff_t>(keep), known.end(), descending);
    extremes.highest.assign(known.begin(), known.begin() + static_cast<std::ptrdiff_t>(keep));

    const auto line = [&](NodeID item) {
        const auto ratio = ratioOf(item);
        const NodeFlags flags = tree.flags(item);
        // The unknown flag is looked at first, so that no number is printed for such a size;
        // otherwise a size that may be too small is marked as a lower bound.
        const std::string logical =
            flags.contains(NodeFlags::logicalUnknown)
                ? std::string("unknown")
                : boundedSizeText(tree.logical(item),
                                  flags.intersects(NodeFlags::logicalLowerBound | NodeFlags::contentsUnread));
        return keptWhole(placeText(nodePath(tree, item))) + " \u2014 on disk " + sizeWords(tree.allocated(item), flags) +
               ", size " + logical + ", " + (ratio ? ratioText(*ratio) : "unknown");
    };
    const auto object = [&](NodeID item) {
        const auto ratio = ratioOf(item);
        // A ratio that is no finite number would make the whole JSON answer null.
        return JSONValue::Object{{"path", nodePath(tree, item)},
                                 {"allocated_bytes", tree.allocated(item)},
                                 {"logical_bytes", tree.logical(item)},
                                 {"incomplete", isLowerBound(tree.flags(item))},
                                 {"ratio", ratio && std::isfinite(*ratio) ? JSONValue(*ratio) : JSONValue(nullptr)}};
    };
    // `perExtreme` is the limit for each list and may exceed what was found; `shown` is what is
    // really written.
    const auto answer = [&](std::size_t perExtreme) {
        const std::size_t shown = std::min(perExtreme, keep);
        std::vector<std::string> lines{"On Disk vs. Size, from " + basis + ":", line(node), "Lowest ratios:"};
        JSONValue::Array lowest;
        JSONValue::Array highest;
        for (std::size_t i = 0; i < shown; ++i) {
            lines.push_back("- " + line(extremes.lowest[i].node));
            lowest.emplace_back(object(extremes.lowest[i].node));
        }
        lines.emplace_back("Highest ratios:");
        for (std::size_t i = 0; i < shown; ++i) {
            lines.push_back("- " + line(extremes.highest[i].node));
            highest.emplace_back(object(extremes.highest[i].node));
        }
        lines.push_back("Unknown ratios: " + std::to_string(extremes.unknownCount) + " places.");
        // Compares the limit and not the number shown: 3 known ratios with 5 asked for is a
        // complete answer and gets no note.
        if (static_cast<std::int64_t>(perExtreme) < requested) {
            lines.push_back("Extremes limited to " + std::to_string(perExtreme) + " to fit 8 KB; narrow PATH for detail.");
        }
        // The folder's own figures form the top level of the answer, and the lists are added
        // beside them.
        JSONValue::Object structured = object(node);
        structured.emplace("mode", "ratio");
        structured.emplace("basis", basis);
        structured.emplace("lowest", std::move(lowest));
        structured.emplace("highest", std::move(highest));
        structured.emplace("unknown_count", extremes.unknownCount);
        structured.emplace("places_per_extreme", static_cast<std::int64_t>(perExtreme));
        structured.emplace("partial", partial);
        AgentResult result;
        result.text = wrapAgentText(sablemere::joined(lines, "\n"));
        result.structured = JSONValue(std::move(structured));
        addUnreadableSnapshots(result, path, unreadable);
        return result;
    };
    // The count is unsigned, so the loop below tests for at least 1 before it subtracts; at 0 both
    // lists are empty and only the folder's line and the headings and notes remain.
    auto perExtreme = static_cast<std::size_t>(requested);
    AgentResult result = answer(perExtreme);
    while (!fits(result) && perExtreme >= 1) result = answer(--perExtreme);
    // Reached only when even the answer without any extremes is too large.
    if (!fits(result)) return AgentResult::failure("OUTPUT_TOO_LARGE", "This path cannot fit within 8 KB.");
    return result;
}

}  // namespace ferrowind
