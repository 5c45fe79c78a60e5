/*
 * Keeps a scan's folders as parallel columns indexed by node number, checks them once on
 * construction, and then answers lookups by index or path and cuts folders out as snapshots of
 * their own. The walks rest on the order of the rows: a parent stands before its children, and a
 * folder's descendants follow it without a gap. Copies of the rows are weighed first, and the
 * reading budget is asked for whatever room is not yet counted. Turning a snapshot into bytes and
 * back is left to SnapshotFileFormat.
 */
#include "SablemereCore/History/Snapshot.hpp"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <type_traits>

#include "SablemereCore/History/SnapshotFileFormat.hpp"
#include "SablemereCore/History/SnapshotReadingBudget.hpp"
#include "SablemereCore/Platform/Text.hpp"
#include "SablemereCore/Platform/WorkStop.hpp"

namespace sablemere {

namespace {

// abort is not bound to flush open streams, so the message is flushed before it.
[[noreturn]] void failInvariant(const char* what) {
    std::fprintf(stderr, "Snapshot: %s\n", what);
    std::fflush(stderr);
    std::abort();
}

// Unlike assert, this check stays in force when NDEBUG is defined.
void require(bool condition, const char* what) {
    if (!condition) [[unlikely]] failInvariant(what);
}

/// A day of a folder's own creation, in a tree of maps: a node of its own each.
constexpr std::size_t creationDayBytes = 48;

Snapshot::Fields emptyFields() {
    Snapshot::Fields fields;
    fields.coverage = ScanCoverage::defaultCoverage();
    return fields;
}

}  // namespace

Snapshot::Snapshot() : f_(emptyFields()) {}

// The argument is moved from at once, so the checks read f_ and not `fields`. The number of names
// sets the row count that the other columns are measured against.
Snapshot::Snapshot(Fields fields) : f_(std::move(fields)) {
    const std::size_t n = f_.names.size();
    require(f_.parents.size() == n && f_.kinds.size() == n && f_.flags.size() == n && f_.allocated.size() == n &&
                f_.lastChangeDays.size() == n && f_.oldestItemDays.size() == n,
            "every column must hold one entry per name");
    require(f_.restContent.entryCount() == static_cast<std::int64_t>(n), "the rests must hold one entry per node");
    if (f_.hasColors) {
        require(f_.preciseAllocated.size() == n && f_.logical.size() == n && f_.hidden.size() == n,
                "the colour columns must hold one entry per node");
        require(f_.timestamps.empty() || f_.timestamps.size() == n, "timestamps must be absent or one per node");
    } else {
        require(f_.preciseAllocated.empty() && f_.logical.empty() && f_.hidden.empty() && f_.ownCreationDays.empty() &&
                    f_.timestamps.empty(),
                "a snapshot without colours has no colour columns");
    }
    // Node numbers and nodeCount() are 32-bit signed; a longer column would be cut short by the
    // casts.
    require(n <= static_cast<std::size_t>(INT32_MAX), "too many nodes");
    // The walks below rely on the preorder; a parent at or after its child would make them loop or
    // read outside the columns.
    for (std::size_t i = 0; i < n; ++i) {
        // Parents {-1, 0, 1, 0} pass; {-1, 2, 0} stop the process at row 1, because 2 is not
        // smaller than 1.
        const std::int32_t parent = f_.parents[i];
        if (i == 0) {
            require(parent == -1, "node 0 is the root and has no parent");
        } else {
            require(parent >= 0 && static_cast<std::size_t>(parent) < i, "every parent comes before its child");
        }
    }
    for (const auto& [node, day] : f_.ownCreationDays) {
        require(node >= 0 && static_cast<std::size_t>(node) < n, "own creation days belong to nodes");
    }
}

// Indexing a vector is unchecked, so the public methods that take a node pass through here first.
// The function's name is handed in so that the message tells which call was wrong.
void Snapshot::checkNodeIndex(std::int32_t node, const char* function) const {
    if (node < 0 || node >= nodeCount()) [[unlikely]] {
        std::fprintf(stderr, "%s: node %d lies outside a snapshot of %d nodes\n", function, static_cast<int>(node),
                     static_cast<int>(nodeCount()));
        std::fflush(stderr);
        std::abort();
    }
}

// The view owns no characters, so it must not outlive the snapshot.
std::string_view Snapshot::name(std::int32_t node) const {
    checkNodeIndex(node, "Snapshot::name");
    return f_.names[static_cast<std::size_t>(node)];
}

std::int64_t Snapshot::total() const { return f_.allocated.empty() ? 0 : f_.allocated.front(); }

bool Snapshot::isUncertain(std::int32_t node) const {
    checkNodeIndex(node, "Snapshot::isUncertain");
    constexpr NodeFlags uncertain = NodeFlags::allocatedUnknown | NodeFlags::allocatedLowerBound | NodeFlags::contentsUnread;
    return f_.flags[static_cast<std::size_t>(node)].intersects(uncertain);
}

std::string Snapshot::relativePath(std::int32_t node) const {
    // Zero and negative numbers return "" before the range check, so only a number past the end
    // stops the process here. path() checks first and therefore stops on a negative one as well.
    if (node <= 0) return {};
    checkNodeIndex(node, "Snapshot::relativePath");
    std::vector<std::int32_t> chain;
    // Climbs from the node to just below the root, whose own name is left out. The climb ends
    // because each parent's number is smaller than its child's. With parents {-1, 0, 1} and the
    // names "r", "a", "b", node 2 gives the chain 2, 1, which read backwards makes "a/b".
    for (std::int32_t i = node; i >= 1; i = f_.parents[static_cast<std::size_t>(i)]) chain.push_back(i);
    std::string result;
    for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
        if (it != chain.rbegin()) result.push_back('/');
        result.append(f_.names[static_cast<std::size_t>(*it)]);
    }
    return result;
}

std::string Snapshot::path(std::int32_t node) const {
    checkNodeIndex(node, "Snapshot::path");
    std::string relative = relativePath(node);
    if (relative.empty()) return f_.rootPath;
    // A root of "/" already ends in the separator; joined like the others it would give "//a" in
    // place of "/a".
    if (f_.rootPath == "/") return "/" + relative;
    std::string result = f_.rootPath;
    result.push_back('/');
    result.append(relative);
    return result;
}

// Goes down one piece at a time, each match becoming the parent for the next piece. "a//b/" finds
// the same node as "a/b", and "" gives the root, as its only piece is empty and `current` stays 0.
// A snapshot without nodes has no root to give and answers none even for "".
std::optional<std::int32_t> Snapshot::node(std::string_view relativePath) const {
    const std::int32_t count = nodeCount();
    if (count == 0) return std::nullopt;
    std::int32_t current = 0;
    std::size_t start = 0;
    while (start <= relativePath.size()) {
        std::size_t end = relativePath.find('/', start);
        if (end == std::string_view::npos) end = relativePath.size();
        const std::string_view piece = relativePath.substr(start, end - start);
        start = end + 1;
        if (piece.empty()) continue;
        // Children come after their parent, so the first match from index 0 is the first after it.
        std::optional<std::int32_t> found;
        // A piece that is not there costs a pass over all the later rows, since the search does
        // not stop where the descendants of `current` end.
        for (std::int32_t j = current + 1; j < count; ++j) {
            if (f_.parents[static_cast<std::size_t>(j)] == current &&
                f_.names[static_cast<std::size_t>(j)] == piece) {
                found = j;
                break;
            }
        }
        if (!found) return std::nullopt;
        current = *found;
    }
    return current;
}

// An estimate by average: the bytes of the whole divided by its rows, times the rows asked for. A
// whole of 1000 bytes in 10 rows gives 301 for 3 rows, the 1 making up for the fraction cut off.
// Names and rests are averaged too, so a folder with longer names than the rest can take more than
// this says.
std::uint64_t Snapshot::copyBytes(std::size_t rows) const {
    const std::size_t n = f_.parents.size();
    if (n == 0) return 0;
    // Parent, kind, flags, allocated size and the two day columns, which snapshots with and
    // without colours both have. A new column must be added here or below and also in heldBytes().
    constexpr std::size_t everyForm = sizeof(std::int32_t) + sizeof(NodeKind) + sizeof(NodeFlags) + sizeof(std::int64_t) +
                                      2 * sizeof(std::int32_t);
    // The two exact sizes, and a whole byte for the hidden bit.
    constexpr std::size_t currentForm = 2 * sizeof(std::int64_t) + 1;
    const double whole =
        static_cast<double>(f_.names.memoryBytes()) + static_cast<double>(n * everyForm) +
        (f_.hasColors ? static_cast<double>(n * currentForm + f_.ownCreationDays.size() * creationDayBytes) : 0.0) +
        static_cast<double>(f_.timestamps.size() * sizeof(Timestamps)) +
        static_cast<double>(f_.restContent.starts.size() * sizeof(std::int32_t) +
                            f_.restContent.values.size() * sizeof(RestPart));
    return static_cast<std::uint64_t>(whole / static_cast<double>(n) * static_cast<double>(rows)) + 1;
}

std::uint64_t Snapshot::heldBytes() const {
    // The room of each column, not its rows: a decode reserves ahead of the records it reads.
    const auto room = [](const auto& column) {
        return static_cast<std::uint64_t>(column.capacity()) * sizeof(*column.data());
    };
    // `hidden` cannot go through `room`: vector<bool> has no data() and is counted at eight
    // entries to a byte.
    std::uint64_t bytes = f_.names.memoryBytes() + room(f_.parents) + room(f_.kinds) + room(f_.flags) +
                          room(f_.allocated) + room(f_.preciseAllocated) + room(f_.logical) + f_.hidden.capacity() / 8 +
                          room(f_.lastChangeDays) + room(f_.oldestItemDays) +
                          f_.ownCreationDays.size() * creationDayBytes + room(f_.timestamps) +
                          room(f_.restContent.starts) + room(f_.restContent.values) + f_.rootPath.capacity();
    for (const std::string& root : f_.coverage.roots) bytes += sizeof(std::string) + root.capacity();
    return bytes;
}

std::optional<Snapshot> Snapshot::cutOut(Snapshot&& whole, std::string_view relativePath) {
    const std::optional<std::int32_t> found = whole.node(relativePath);
    // Nothing has been moved yet, so on this way out the caller's snapshot is still intact.
    if (!found || !isFolderLike(whole.f_.kinds[static_cast<std::size_t>(*found)])) return std::nullopt;
    if (*found == 0) return std::move(whole);
    // The whole's reading is counted at no less than its decode took at its peak, which is over once it is
    // read: the copy takes room of its own only beyond what the whole holds within that count.
    const auto* reading = SnapshotReadingBudget::Turn::Step::current(SnapshotReadingBudget::process());
    const std::uint64_t readingCount = reading ? reading->held() : 0;
    // The comparison keeps the unsigned subtraction from wrapping round. With 900 counted and 600
    // held, 300 are spare: a copy of 250 asks for nothing more, one of 400 asks for 100.
    const std::uint64_t spare = readingCount > whole.heldBytes() ? readingCount - whole.heldBytes() : 0;
    std::optional<Snapshot> cut;
    {
        // The whole and the copy stand side by side only until the whole goes, which it does before the
        // copy's room is given back (destroyed in reverse order).
        const SnapshotReadingBudget::Turn::Step copying;
        cut = whole.subtree(relativePath, spare);
        // `whole` is only a reference, and the caller's object would keep its columns until later.
        // Moved into a local, they are freed at the closing brace, and that also happens when
        // subtree() found no room.
        const Snapshot gone = std::move(whole);
    }
    return cut;
}

// Works in two passes: the first finds where the folder's rows end and adds up the length of their
// names, the second copies them into columns reserved at that size. The budget is asked in
// between, before the large columns are made.
std::optional<Snapshot> Snapshot::subtree(std::string_view relativePath, std::uint64_t counted) const {
    const std::optional<std::int32_t> found = node(relativePath);
    if (!found || !isFolderLike(f_.kinds[static_cast<std::size_t>(*found)])) return std::nullopt;
    const std::int32_t top = *found;
    if (top == 0) {
        if (!SnapshotReadingBudget::process().growHere(copyBytes(f_.parents.size()))) return std::nullopt;
        return *this;
    }

    const std::size_t n = f_.parents.size();
    // Old index -> new index for the nodes taken; -1 for every other node.
    std::vector<std::int32_t> newIndex(n, -1);
    newIndex[static_cast<std::size_t>(top)] = 0;
    std::size_t end = static_cast<std::size_t>(top) + 1;
    std::size_t nameBytes = f_.names[static_cast<std::size_t>(top)].size();
    // Descendants follow their folder without a gap, so the first row whose parent was not taken
    // ends the folder. With parents {-1, 0, 1, 1, 0} and top 1, rows 2 and 3 become 1 and 2, and
    // row 4 stops the walk: end is 4 and three rows are taken.
    while (end < n) {
        WorkStop::checkpointAt(end);
        const std::int32_t parent = f_.parents[end];
        if (parent < 0 || newIndex[static_cast<std::size_t>(parent)] < 0) break;
        newIndex[end] = static_cast<std::int32_t>(end) - top;
        nameBytes += f_.names[end].size();
        ++end;
    }
    const auto first = static_cast<std::size_t>(top);
    const std::size_t count = end - first;
    // The index table has an entry for each row of the whole, not just the rows taken, and stands
    // beside the copy, so it is counted with it.
    const std::uint64_t copy = copyBytes(count) + n * sizeof(std::int32_t);
    if (copy > counted && !SnapshotReadingBudget::process().growHere(copy - counted)) return std::nullopt;

    Fields out;
    out.date = f_.date;
    out.detail = f_.detail;
    out.threshold = f_.threshold;
    out.rootPath = path(top);
    out.volume = f_.volume;
    out.hasColors = f_.hasColors;
    out.countsFolderBlocks = f_.countsFolderBlocks;
    // The names' room exactly: grown name by name, a large folder's would take up to twice its characters.
    out.names.reserve(count, nameBytes);
    out.parents.reserve(count);
    // The rests of a large folder run to millions of parts: grown part by part they would be copied over
    // and over into fresh pages.
    const auto& rests = f_.restContent.starts;
    // Neighbouring starts bound the parts of one node: with starts {0, 2, 2, 5}, rows 1 and 2 own
    // 5 - 2 = 3 parts. The minimum keeps the index on the last start at most.
    const std::size_t restsEnd = std::min(end, rests.size() - 1);
    out.restContent.starts.reserve(count + 1);
    if (first < restsEnd) out.restContent.values.reserve(static_cast<std::size_t>(rests[restsEnd] - rests[first]));
    for (std::size_t i = first; i < end; ++i) {
        WorkStop::checkpointAt(i - first);
        out.names.append(f_.names[i]);
        // The top's parent lies outside the copy; -1 makes it the root that the constructor
        // demands.
        out.parents.push_back(i == first ? -1 : newIndex[static_cast<std::size_t>(f_.parents[i])]);
        out.restContent.append(f_.restContent.parts(static_cast<std::int64_t>(i)));
    }
    const auto slice = [first, end](const auto& column) {
        using Column = std::decay_t<decltype(column)>;
        return Column(column.begin() + static_cast<std::ptrdiff_t>(first), column.begin() + static_cast<std::ptrdiff_t>(end));
    };
    out.kinds = slice(f_.kinds);
    out.flags = slice(f_.flags);
    out.allocated = slice(f_.allocated);
    out.lastChangeDays = slice(f_.lastChangeDays);
    out.oldestItemDays = slice(f_.oldestItemDays);
    // Timestamps may be absent even with colours, and slicing an empty column would reach past its
    // end.
    if (!f_.timestamps.empty()) out.timestamps = slice(f_.timestamps);
    if (f_.hasColors) {
        out.preciseAllocated = slice(f_.preciseAllocated);
        out.logical = slice(f_.logical);
        out.hidden = slice(f_.hidden);
        // The map is ordered by node, so the folder's days lie together. With top 10 and end 14,
        // keys 9 and 14 are left out and key 11 becomes 1.
        for (auto it = f_.ownCreationDays.lower_bound(top); it != f_.ownCreationDays.end(); ++it) {
            if (static_cast<std::size_t>(it->first) >= end) break;
            out.ownCreationDays.emplace(it->first - top, it->second);
        }
    }
    // The parameter hides the method of the same name, hence `this->`. The path is built anew from
    // the node, so it has none of the empty pieces the caller's text may hold.
    out.coverage = ScanCoverage{ScanCoverage::adding(this->relativePath(top), f_.coverage.roots)};
    return Snapshot(std::move(out));
}

Expected<std::vector<std::uint8_t>, Snapshot::EncodingError> Snapshot::encode(std::optional<bool> withColors) const {
    return SnapshotFileFormat::encode(*this, withColors.value_or(f_.hasColors));
}

Expected<Snapshot, Snapshot::DecodingError> Snapshot::decode(std::span<const std::uint8_t> data, Columns columns) {
    return SnapshotFileFormat::decode(data, SnapshotFileFormat::maximumPayloadBytes, columns);
}

}  // namespace sablemere
