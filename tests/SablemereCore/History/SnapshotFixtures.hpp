/*
 * Turns a flat list of hand-written nodes into a Snapshot, so that a test can state exact inputs
 * without scanning a disk. A node's position in the list is its identity: parents refer to it, and
 * the columns filled by make() line up by it. Options supplies the snapshot-wide values and
 * decides which optional columns are filled. sample() feeds one fixed tree through make(), while
 * the byte helpers stand apart and build raw buffers for comparison or input.
 */
#pragma once
// Snapshots written node by node for the history tests, and small helpers for bytes.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "SablemereCore/History/Snapshot.hpp"
#include "SablemereCore/Maps/ContentCategory.hpp"
#include "SablemereCore/Maps/DateGroup.hpp"

namespace sablemere::snapshotfixture {

inline constexpr std::int32_t kNone = kNoLocalDay;

// Keep the member order: sample() uses designated initializers, which must follow declaration
// order.
struct Node {
    std::int32_t parent = -1;
    std::string name;
    NodeKind kind = NodeKind::directory;
    /// Exact allocated bytes; `allocated` becomes it rounded down to the threshold.
    std::int64_t bytes = 0;
    // Any negative value selects the default, which is the size after make() has rounded it:
    // 12'300'045 bytes on a non-root node gives 12'300'000. Zero counts as a real size and is
    // kept.
    std::int64_t logical = -1;  ///< defaults to `bytes`
    NodeFlags flags{};
    bool hidden = false;
    std::int32_t lastChange = kNone;
    std::int32_t oldest = kNone;
    std::optional<std::int32_t> ownCreation{};
    Snapshot::Timestamps timestamps{};
    std::vector<RestPart> rests{};
};

// With `colors` off, make() also leaves out precise and logical sizes, hidden marks, own creation
// days and timestamps, so `timestamps` matters only while `colors` is on.
struct Options {
    bool colors = true;
    bool timestamps = true;
    std::int64_t threshold = 10'000'000;
    std::string rootPath = "/Volumes/Disk";
    std::vector<std::string> coverage{std::string()};
    std::optional<VolumeCapacity> volume = VolumeCapacity{500'000'000'000, 120'000'000'000};
    Date date{757'382'400.25};
};

/// `bytes` is taken as given for the root and rounded down to 100000 for other nodes in the precise column,
/// as a snapshot made from a scan holds them.
inline Snapshot make(const std::vector<Node>& nodes, const Options& options = {}) {
    Snapshot::Fields f;
    f.date = options.date;
    f.threshold = options.threshold;
    f.rootPath = options.rootPath;
    f.volume = options.volume;
    f.hasColors = options.colors;
    f.coverage = ScanCoverage{options.coverage};
    // Parents are copied unchecked, so a wrong index in the list reaches the Snapshot as it is.
    for (std::size_t i = 0; i < nodes.size(); ++i) {
        const Node& node = nodes[i];
        const std::int64_t precise = i == 0 ? node.bytes : node.bytes / 100'000 * 100'000;
        f.names.append(node.name);
        f.parents.push_back(node.parent);
        f.kinds.push_back(node.kind);
        f.flags.push_back(node.flags);
        // The root is rounded here too, unlike in the precise column: 812'345'678'901 becomes
        // 812'340'000'000 at the default threshold. A threshold of zero or less keeps the exact
        // bytes and avoids dividing by zero.
        f.allocated.push_back(options.threshold > 0 ? node.bytes / options.threshold * options.threshold : node.bytes);
        f.lastChangeDays.push_back(node.lastChange);
        f.oldestItemDays.push_back(node.oldest);
        // Appended even when empty, so that the entries stay in step with the node indices.
        f.restContent.append(node.rests);
        if (options.colors) {
            f.preciseAllocated.push_back(precise);
            f.logical.push_back(node.logical < 0 ? precise : node.logical);
            f.hidden.push_back(node.hidden);
            // Sparse, unlike the other columns: only nodes with a day get an entry, keyed by node
            // index.
            if (node.ownCreation) f.ownCreationDays.emplace(static_cast<std::int32_t>(i), *node.ownCreation);
            if (options.timestamps) f.timestamps.push_back(node.timestamps);
        }
    }
    return Snapshot(std::move(f));
}

// Megabytes are decimal, so 1'500 gives 1'500'000'000 bytes. The middle value of a RestPart
// depends on its mode: a raw category here, a day or a 0/1 mark in the helpers below.
inline RestPart content(ContentCategory category, std::int64_t megabytes) {
    return RestPart{RestMode::content, rawValue(category), megabytes * 1'000'000};
}
// `day` may be kNoLocalDay, as in the root of sample().
inline RestPart modifiedPart(std::int32_t day, std::int64_t megabytes) {
    return RestPart{RestMode::modified, day, megabytes * 1'000'000};
}
inline RestPart createdPart(std::int32_t day, std::int64_t megabytes) {
    return RestPart{RestMode::created, day, megabytes * 1'000'000};
}
inline RestPart hiddenPart(bool hidden, std::int64_t megabytes) {
    return RestPart{RestMode::hidden, hidden ? 1 : 0, megabytes * 1'000'000};
}

/// A snapshot of a whole disk with a bit of everything: hidden folders, packages, uncertain sizes,
/// own creation days, timestamps, rests in every mode (one node's created parts equal to its modified
/// parts), a name that needs composing and one with a control character.
inline Snapshot sample(const Options& options = {}) {
    using enum ContentCategory;
    // Parents are positions in this list, so inserting or moving an entry means renumbering those
    // that follow. Where a node has rests in several modes, each mode adds up to the same total:
    // the root has 1'500 + 2 by content, 1'000 + 502 by modification, and 1'502 both by creation
    // and hidden.
    std::vector<Node> nodes{
        {.parent = -1, .name = "Disk", .bytes = 812'345'678'901, .logical = 799'000'000'123, .lastChange = 8'700,
         .oldest = 100, .timestamps = {751'000'000, 8'640'000, 8'600'000},
         .rests = {content(system, 1'500), content(other, 2), modifiedPart(8'690, 1'000), modifiedPart(kNoLocalDay, 502),
                   createdPart(8'000, 1'502), hiddenPart(true, 1'502)}},
        {.parent = 0, .name = "Users", .bytes = 500'000'123'456, .lastChange = 8'699, .oldest = 2'000,
         .timestamps = {750'000'000, 172'800'000, 172'000'000}},
        {.parent = 1, .name = "ann", .bytes = 400'000'000'000, .hidden = false, .lastChange = 8'699, .oldest = 2'100,
         .rests = {content(documents, 30), content(photos, 4), modifiedPart(8'690, 34), createdPart(8'690, 34)}},
        {.parent = 2, .name = "Library", .bytes = 250'000'000'000, .logical = 260'000'000'000, .hidden = true,
         .lastChange = 8'698, .oldest = 2'200, .rests = {content(caches, 12), hiddenPart(true, 12)}},
        {.parent = 3, .name = "Caches", .bytes = 52'300'000, .logical = 50'000'000,
         .flags = NodeFlags::allocatedLowerBound, .hidden = true, .lastChange = 880, .oldest = 780,
         .rests = {content(video, 3), content(system, 1)}},
        {.parent = 2, .name = "Photos Library.photoslibrary", .kind = NodeKind::package, .bytes = 90'000'000'000,
         .lastChange = 8'500, .oldest = 5'000, .ownCreation = 4'990, .rests = {content(photos, 90'000)}},
        {.parent = 2, .name = "Unreadable", .bytes = 0, .logical = 0,
         .flags = NodeFlags::allocatedLowerBound | NodeFlags::contentsUnread | NodeFlags::readFailed, .ownCreation = 3'000},
        {.parent = 1, .name = "Cafe\xCC\x81", .bytes = 20'000'000, .lastChange = 8'600, .oldest = 8'600,
         .rests = {content(music, 20)}},
        {.parent = 0, .name = "opt", .bytes = 12'300'045, .flags = NodeFlags::overflowed, .lastChange = kNone,
         .oldest = 42},
        {.parent = 8, .name = "tab\tname", .bytes = 11'000'000, .lastChange = -20, .oldest = -3'000},
    };
    return make(nodes, options);
}

// Bytes above 127 keep their bit pattern, so "\xCC" becomes 204 even where char is signed. A plain
// literal ends at its first zero byte; pass a sized view to keep embedded zeros.
inline std::vector<std::uint8_t> bytes(std::string_view text) { return {text.begin(), text.end()}; }

// Joins the pieces in order with nothing between them; empty pieces add nothing.
inline std::vector<std::uint8_t> concat(std::initializer_list<std::vector<std::uint8_t>> pieces) {
    std::vector<std::uint8_t> out;
    for (const auto& piece : pieces) out.insert(out.end(), piece.begin(), piece.end());
    return out;
}

}  // namespace sablemere::snapshotfixture
