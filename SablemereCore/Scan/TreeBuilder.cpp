#include "SablemereCore/Scan/TreeBuilder.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <span>

#include "SablemereCore/Platform/Text.hpp"
#include "SablemereCore/Scan/ScanTree.hpp"

namespace sablemere {

namespace {

constexpr std::int32_t noDate = std::numeric_limits<std::int32_t>::min();
constexpr std::int64_t largestSize = std::numeric_limits<std::int64_t>::max();

[[noreturn]] void failBuilder(const char* function, const char* what) {
    std::fprintf(stderr, "%s: %s\n", function, what);
    std::fflush(stderr);
    std::abort();
}

/// The sum held at the nearest end of the range; `overflowed` tells whether it had to be.
inline std::int64_t addHeld(std::int64_t a, std::int64_t b, bool& overflowed) {
    std::int64_t sum = 0;
    overflowed = __builtin_add_overflow(a, b, &sum);
    if (overflowed) return b > 0 ? largestSize : std::numeric_limits<std::int64_t>::min();
    return sum;
}

template <class T> void shrink(std::vector<T>& column) { column.shrink_to_fit(); }
template <class T> void release(std::vector<T>& column) { std::vector<T>().swap(column); }

inline bool isASCIIByte(char c) { return static_cast<unsigned char>(c) < 0x80; }

/// `compareComposed` with a shortcut for the usual case: when the first differing bytes are ASCII and
/// neither is followed by a non-ASCII byte, composition cannot change them (no ASCII character composes
/// with what precedes it, and nothing after them reaches back), so they decide. Sorting millions of names
/// spends its time here.
inline int compareNames(std::string_view a, std::string_view b) {
    const std::size_t common = std::min(a.size(), b.size());
    std::size_t i = 0;
    while (i < common && a[i] == b[i]) ++i;
    if (i == common) {
        if (a.size() == b.size()) return 0;
        const std::string_view& longer = a.size() > b.size() ? a : b;
        if (isASCIIByte(longer[common])) return a.size() < b.size() ? -1 : 1;
        return compareComposed(a, b);
    }
    if (isASCIIByte(a[i]) && isASCIIByte(b[i]) && (i + 1 >= a.size() || isASCIIByte(a[i + 1])) &&
        (i + 1 >= b.size() || isASCIIByte(b[i + 1]))) {
        return static_cast<unsigned char>(a[i]) < static_cast<unsigned char>(b[i]) ? -1 : 1;
    }
    return compareComposed(a, b);
}

/// The child order: allocated total descending, then name by composed code points, then row.
struct ChildOrder {
    const std::vector<std::int64_t>& allocated;
    const NameColumn& names;

    bool operator()(std::int32_t a, std::int32_t b) const {
        const auto ia = static_cast<std::size_t>(a);
        const auto ib = static_cast<std::size_t>(b);
        if (allocated[ia] != allocated[ib]) return allocated[ia] > allocated[ib];
        const int byName = compareNames(names[ia], names[ib]);
        if (byName != 0) return byName < 0;
        return a < b;
    }
};

void sortGroup(std::span<std::int32_t> group, const ChildOrder& order) {
    if (group.size() <= 16) {
        // Most folders hold few children; insertion sort beats the general sort there.
        for (std::size_t i = 1; i < group.size(); ++i) {
            const std::int32_t row = group[i];
            std::size_t j = i;
            while (j > 0 && order(row, group[j - 1])) {
                group[j] = group[j - 1];
                --j;
            }
            group[j] = row;
        }
        return;
    }
    std::sort(group.begin(), group.end(), order);
}

}  // namespace

std::int32_t referenceSecondsFrom(std::optional<Date> date) {
    if (!date) return noDate;
    const double t = std::floor(date->secondsSinceReferenceDate);
    if (!std::isfinite(t) || t <= static_cast<double>(noDate) || t > static_cast<double>(INT32_MAX)) return noDate;
    return static_cast<std::int32_t>(t);
}

TreeBuilder::TreeBuilder(std::string_view rootName, NodeKind rootKind, std::optional<std::uint64_t> rootFileID,
                         std::int64_t capacity) {
    if (capacity >= 1) {
        const auto rows = static_cast<std::size_t>(std::min<std::int64_t>(capacity, maximumRows));
        names.reserve(rows);
        parents.reserve(rows);
        kinds.reserve(rows);
        nodeFlags.reserve(rows);
        allocated.reserve(rows);
        logical.reserve(rows);
        fileIDs.reserve(rows);
        modified.reserve(rows);
        created.reserve(rows);
        hidden.reserve(rows);
    }
    names.append(rootName);
    parents.push_back(-1);
    kinds.push_back(rootKind);
    nodeFlags.push_back(NodeFlags{});
    allocated.push_back(0);
    logical.push_back(0);
    fileIDs.push_back(rootFileID.value_or(0));
    modified.push_back(noDate);
    created.push_back(noDate);
    hidden.push_back(0);
}

NodeID TreeBuilder::append(NodeID parent, std::string_view name, NodeKind kind,
                           std::optional<std::int64_t> allocatedSize, std::optional<std::int64_t> logicalSize,
                           std::optional<std::uint64_t> fileID, std::optional<Date> modifiedDate,
                           std::optional<Date> createdDate, bool isHidden) {
    checkNode(parent, count(), "TreeBuilder::append");
    if (isFull()) failBuilder("TreeBuilder::append", "the tree already holds the largest number of rows");
    const NodeID row{count()};
    NodeFlags flags;
    std::int64_t ownAllocated = 0;
    std::int64_t ownLogical = 0;
    if (isLeafKind(kind)) {
        if (allocatedSize) {
            ownAllocated = std::max<std::int64_t>(*allocatedSize, 0);
        } else {
            flags.insert(NodeFlags::allocatedUnknown);
        }
        if (logicalSize) {
            ownLogical = std::max<std::int64_t>(*logicalSize, 0);
        } else {
            flags.insert(NodeFlags::logicalUnknown);
        }
    }
    names.append(name);
    parents.push_back(parent.rawValue);
    kinds.push_back(kind);
    nodeFlags.push_back(flags);
    allocated.push_back(ownAllocated);
    logical.push_back(ownLogical);
    fileIDs.push_back(fileID.value_or(0));
    modified.push_back(referenceSecondsFrom(modifiedDate));
    created.push_back(referenceSecondsFrom(createdDate));
    hidden.push_back(isHidden ? 1 : 0);
    return row;
}

void TreeBuilder::setDetails(NodeID node, std::optional<Date> modifiedDate, std::optional<Date> createdDate,
                             bool isHidden) {
    checkNode(node, count(), "TreeBuilder::setDetails");
    const auto row = static_cast<std::size_t>(node.rawValue);
    modified[row] = referenceSecondsFrom(modifiedDate);
    created[row] = referenceSecondsFrom(createdDate);
    hidden[row] = isHidden ? 1 : 0;
}

void TreeBuilder::setOldestDate(std::optional<Date> date, NodeID node) {
    checkNode(node, count(), "TreeBuilder::setOldestDate");
    const std::int32_t seconds = referenceSecondsFrom(date);
    if (seconds != noDate) oldestWithoutNodes[node.rawValue] = seconds;
}

void TreeBuilder::addSizes(NodeID node, std::int64_t allocatedAmount, std::int64_t logicalAmount, bool lowerBound) {
    checkNode(node, count(), "TreeBuilder::addSizes");
    const auto row = static_cast<std::size_t>(node.rawValue);
    bool allocatedOverflowed = false;
    bool logicalOverflowed = false;
    allocated[row] = addHeld(allocated[row], allocatedAmount, allocatedOverflowed);
    logical[row] = addHeld(logical[row], logicalAmount, logicalOverflowed);
    NodeFlags& flags = nodeFlags[row];
    if (lowerBound || allocatedOverflowed) flags.insert(NodeFlags::allocatedLowerBound);
    if (lowerBound || logicalOverflowed) flags.insert(NodeFlags::logicalLowerBound);
    if (allocatedOverflowed || logicalOverflowed) flags.insert(NodeFlags::overflowed);
}

void TreeBuilder::markContentsUnread(NodeID node) {
    checkNode(node, count(), "TreeBuilder::markContentsUnread");
    nodeFlags[static_cast<std::size_t>(node.rawValue)].insert(NodeFlags::contentsUnread);
}

void TreeBuilder::markStillScanning(NodeID node) {
    checkNode(node, count(), "TreeBuilder::markStillScanning");
    nodeFlags[static_cast<std::size_t>(node.rawValue)].insert(NodeFlags::stillScanning);
}

void TreeBuilder::recordIssue(NodeID node, IssueKind kind, std::int64_t code, std::string message) {
    checkNode(node, count(), "TreeBuilder::recordIssue");
    nodeFlags[static_cast<std::size_t>(node.rawValue)].insert(NodeFlags::readFailed);
    // The tree indexes issues with signed 32-bit values; past that the flag still tells the row failed.
    if (issues.size() >= static_cast<std::size_t>(INT32_MAX)) return;
    issues.push_back(ScanIssue{node, kind, code, std::move(message)});
}

std::string_view TreeBuilder::name(NodeID node) const {
    checkNode(node, count(), "TreeBuilder::name");
    return names[static_cast<std::size_t>(node.rawValue)];
}

NodeKind TreeBuilder::kind(NodeID node) const {
    checkNode(node, count(), "TreeBuilder::kind");
    return kinds[static_cast<std::size_t>(node.rawValue)];
}

std::shared_ptr<const ScanTree> TreeBuilder::finish(FileURL rootURL, ScanCoverage coverage, bool keepDetails,
                                                    std::shared_ptr<const RestBuckets> rests) {
    const std::size_t n = parents.size();
    if (n == 0) failBuilder("TreeBuilder::finish", "the builder was already finished");
    if (names.size() != n || kinds.size() != n || nodeFlags.size() != n || allocated.size() != n ||
        logical.size() != n || fileIDs.size() != n || modified.size() != n || created.size() != n ||
        hidden.size() != n) {
        failBuilder("TreeBuilder::finish", "the columns do not all hold one entry per row");
    }
    if (parents[0] != -1) failBuilder("TreeBuilder::finish", "row 0 must be the root");
    for (std::size_t i = 1; i < n; ++i) {
        if (parents[i] < 0 || static_cast<std::size_t>(parents[i]) >= i) {
            failBuilder("TreeBuilder::finish", "a row's parent must be a smaller row");
        }
    }

    // Tight columns keep the finished tree small; each shrink copies one column at a time.
    names.shrinkToFit();
    shrink(parents);
    shrink(kinds);
    shrink(nodeFlags);
    shrink(allocated);
    shrink(logical);
    shrink(fileIDs);
    if (keepDetails) {
        shrink(modified);
        shrink(created);
        shrink(hidden);
    } else {
        release(modified);
        release(created);
        release(hidden);
    }

    // Leaf marks and oldest dates: needed only for the detail columns.
    std::vector<std::uint8_t> leaf;
    std::vector<std::int32_t> oldest;
    if (keepDetails) {
        leaf.resize(n);
        for (std::size_t i = 0; i < n; ++i) leaf[i] = isLeafKind(kinds[i]) ? 1 : 0;
        oldest = created;
        for (const auto& [row, seconds] : oldestWithoutNodes) {
            if (row < 0 || static_cast<std::size_t>(row) >= n) continue;
            oldest[static_cast<std::size_t>(row)] = seconds;
            leaf[static_cast<std::size_t>(row)] = 1;
        }
        for (std::size_t i = 0; i < n; ++i) {
            if (!leaf[i]) oldest[i] = noDate;
            std::uint8_t h = hidden[i];
            // The root's own name never hides it: a scan of "~/.config" still shows its contents.
            const bool inherited =
                i > 0 && (names[i].starts_with('.') || (hidden[static_cast<std::size_t>(parents[i])] & 2) != 0);
            if ((h & 1) != 0 || inherited) h |= 2;
            hidden[i] = h;
        }
    }
    std::unordered_map<std::int32_t, std::int32_t>().swap(oldestWithoutNodes);

    for (std::size_t i = 0; i < n; ++i) {
        NodeFlags& f = nodeFlags[i];
        if (f.intersects(NodeFlags::contentsUnread | NodeFlags::stillScanning)) {
            f.insert(NodeFlags::allocatedLowerBound | NodeFlags::logicalLowerBound);
        } else {
            if (f.contains(NodeFlags::allocatedUnknown)) f.insert(NodeFlags::allocatedLowerBound);
            if (f.contains(NodeFlags::logicalUnknown)) f.insert(NodeFlags::logicalLowerBound);
        }
    }

    // Every parent is a smaller row, so walking down the rows folds each row into its parent only after
    // all of its own descendants were folded into it.
    for (std::size_t i = n - 1; i >= 1; --i) {
        const auto p = static_cast<std::size_t>(parents[i]);
        if (keepDetails) {
            if (modified[i] > modified[p]) modified[p] = modified[i];
            if (leaf[i]) {
                leaf[p] = 1;
                if (oldest[i] != noDate && (oldest[p] == noDate || oldest[i] < oldest[p])) oldest[p] = oldest[i];
            }
        }
        bool allocatedOverflowed = false;
        bool logicalOverflowed = false;
        allocated[p] = addHeld(allocated[p], allocated[i], allocatedOverflowed);
        logical[p] = addHeld(logical[p], logical[i], logicalOverflowed);
        const NodeFlags f = nodeFlags[i];
        NodeFlags gained;
        if (allocatedOverflowed || f.contains(NodeFlags::allocatedLowerBound)) gained.insert(NodeFlags::allocatedLowerBound);
        if (logicalOverflowed || f.contains(NodeFlags::logicalLowerBound)) gained.insert(NodeFlags::logicalLowerBound);
        if (allocatedOverflowed || logicalOverflowed) gained.insert(NodeFlags::overflowed);
        if (f.contains(NodeFlags::stillScanning)) gained.insert(NodeFlags::stillScanning);
        nodeFlags[p].insert(gained);
    }

    if (keepDetails) {
        for (std::size_t i = 0; i < n; ++i) {
            if (!leaf[i]) oldest[i] = created[i];
        }
        release(leaf);
    }

    std::vector<std::int32_t> childCounts(n, 0);
    for (std::size_t i = 1; i < n; ++i) ++childCounts[static_cast<std::size_t>(parents[i])];
    std::vector<std::int32_t> childStart(n, 0);
    std::int32_t running = 0;
    for (std::size_t i = 0; i < n; ++i) {
        childStart[i] = running;
        running += childCounts[i];
    }
    // The counts serve as fill cursors and come out equal to themselves again.
    std::fill(childCounts.begin(), childCounts.end(), 0);
    std::vector<std::int32_t> orderedChildren(n - 1);
    for (std::size_t i = 1; i < n; ++i) {
        const auto p = static_cast<std::size_t>(parents[i]);
        orderedChildren[static_cast<std::size_t>(childStart[p] + childCounts[p]++)] = static_cast<std::int32_t>(i);
    }
    const ChildOrder order{allocated, names};
    for (std::size_t i = 0; i < n; ++i) {
        if (childCounts[i] < 2) continue;
        sortGroup(std::span<std::int32_t>(orderedChildren)
                      .subspan(static_cast<std::size_t>(childStart[i]), static_cast<std::size_t>(childCounts[i])),
                  order);
    }

    std::unordered_map<std::int32_t, std::int32_t> firstIssueByNode;
    for (std::size_t k = 0; k < issues.size(); ++k) {
        firstIssueByNode.try_emplace(issues[k].node.rawValue, static_cast<std::int32_t>(k));
    }

    ScanTree::Columns columns;
    columns.rootURL = std::move(rootURL);
    columns.issues = std::move(issues);
    columns.rests = std::move(rests);
    columns.coverage = std::move(coverage);
    columns.names = std::move(names);
    columns.parents = std::move(parents);
    columns.kinds = std::move(kinds);
    columns.nodeFlags = std::move(nodeFlags);
    columns.allocated = std::move(allocated);
    columns.logical = std::move(logical);
    if (keepDetails) {
        columns.modifiedSeconds = std::move(modified);
        columns.createdSeconds = std::move(created);
        columns.oldestSeconds = std::move(oldest);
        columns.finderHidden = std::move(hidden);
    }
    columns.fileIDs = std::move(fileIDs);
    columns.childStart = std::move(childStart);
    columns.childCounts = std::move(childCounts);
    columns.orderedChildren = std::move(orderedChildren);
    columns.firstIssueByNode = std::move(firstIssueByNode);

    // Leave the builder empty rather than holding moved-from columns of different lengths.
    names.clear();
    release(parents);
    release(kinds);
    release(nodeFlags);
    release(allocated);
    release(logical);
    release(fileIDs);
    release(modified);
    release(created);
    release(hidden);
    issues.clear();
    return std::make_shared<const ScanTree>(std::move(columns));
}

}  // namespace sablemere
