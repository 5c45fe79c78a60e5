#include "SablemereCore/Scan/TreeBuilder.hpp"

#include <algorithm>
#include <atomic>
#include <bit>
#include <cmath>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <latch>
#include <limits>
#include <span>
#include <utility>

#include "SablemereCore/Platform/HugePages.hpp"
#include "SablemereCore/Platform/Text.hpp"
#include "SablemereCore/Platform/WorkStop.hpp"
#include "SablemereCore/Scan/ParallelPass.hpp"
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

template <class T> void release(std::vector<T>& column) { std::vector<T>().swap(column); }

template <class T> void trimExcess(std::vector<T>& column) {
    if (column.capacity() / 4 > column.size()) column.shrink_to_fit();
}

/// Grows prepared room to `rows` entries, reserving it the first time for as many rows as the builder
/// has room for.
template <class T> void growPrepared(std::vector<T>& column, std::size_t rows, std::size_t rowCapacity) {
    if (column.size() >= rows) return;
    if (column.capacity() == 0) reserveGrowing(column, std::max(rows, rowCapacity));
    reserveAhead(column, rows - column.size());
    column.resize(rows);
}

/// A column of `count` entries for `finish`, in the room prepared for it where there is enough (the
/// values are left to the caller either way).
template <class T> std::vector<T> preparedColumn(std::vector<T>& prepared, std::size_t count) {
    std::vector<T> column = std::move(prepared);
    prepared = std::vector<T>();
    if (column.capacity() < count) {
        std::vector<T>().swap(column);
        reserveFresh(column, count);
    } else {
        trimExcess(column);
    }
    column.resize(count);
    return column;
}

inline bool isASCIIByte(char c) { return static_cast<unsigned char>(c) < 0x80; }

/// Canonical order, and between names that differ only in normalisation (two names on Linux) their bytes,
/// so that the order of names alone is total.
inline int composedThenBytes(std::string_view a, std::string_view b) {
    if (const int order = compareComposed(a, b); order != 0) return order;
    const int bytes = a.compare(b);
    return bytes < 0 ? -1 : (bytes > 0 ? 1 : 0);
}

/// `composedThenBytes` with a shortcut for the usual case: when the first differing bytes are ASCII and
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
        return composedThenBytes(a, b);
    }
    if (isASCIIByte(a[i]) && isASCIIByte(b[i]) && (i + 1 >= a.size() || isASCIIByte(a[i + 1])) &&
        (i + 1 >= b.size() || isASCIIByte(b[i + 1]))) {
        return static_cast<unsigned char>(a[i]) < static_cast<unsigned char>(b[i]) ? -1 : 1;
    }
    return composedThenBytes(a, b);
}

/// A child as the sort sees it, 24 bytes: its total at hand, and `head`, the name's first eight bytes
/// (zeros after a shorter name) in an order where comparing the numbers compares the bytes. `plainHead`
/// tells that the name's first nine bytes are all ASCII. Two such heads that differ decide exactly as
/// `compareNames` would: their first difference lies at an ASCII byte followed by an ASCII byte or the end
/// (or is one name ending where the other goes on in ASCII). Only equal heads read the names again.
struct SortEntry {
    std::int64_t allocated;
    std::uint64_t head;
    std::int32_t row;
    bool plainHead;
};

SortEntry sortEntry(std::int32_t row, std::int64_t allocated, std::string_view name) {
    // The first nine bytes, zeros after a shorter name, read at once: the first eight, taken as a
    // big-endian number, are the head.
    unsigned char bytes[16] = {};
    std::memcpy(bytes, name.data(), std::min<std::size_t>(name.size(), 9));
    std::uint64_t word = 0;
    std::memcpy(&word, bytes, 8);
    const bool plain = (word & 0x8080808080808080ull) == 0 && bytes[8] < 0x80;
    if constexpr (std::endian::native == std::endian::little) word = __builtin_bswap64(word);
    return SortEntry{allocated, word, row, plain};
}

/// The child order: allocated total descending, then name by composed code points and then bytes, then row.
struct ChildOrder {
    const NameColumn& names;

    bool operator()(const SortEntry& a, const SortEntry& b) const {
        if (a.allocated != b.allocated) return a.allocated > b.allocated;
        if (a.head != b.head && a.plainHead && b.plainHead) return a.head < b.head;
        const int byName =
            compareNames(names[static_cast<std::size_t>(a.row)], names[static_cast<std::size_t>(b.row)]);
        if (byName != 0) return byName < 0;
        return a.row < b.row;
    }
};

/// `ChildOrder` for entries whose heads are all plain, as those of most folders are.
struct PlainChildOrder {
    const NameColumn& names;

    bool operator()(const SortEntry& a, const SortEntry& b) const {
        if (a.allocated != b.allocated) return a.allocated > b.allocated;
        if (a.head != b.head) return a.head < b.head;
        const int byName =
            compareNames(names[static_cast<std::size_t>(a.row)], names[static_cast<std::size_t>(b.row)]);
        if (byName != 0) return byName < 0;
        return a.row < b.row;
    }
};

template <class Order> void sortEntries(std::vector<SortEntry>& entries, Order order) {
    if (entries.size() <= 16) {
        // Most folders hold few children; insertion sort beats the general sort there.
        for (std::size_t i = 1; i < entries.size(); ++i) {
            const SortEntry entry = entries[i];
            std::size_t j = i;
            while (j > 0 && order(entry, entries[j - 1])) {
                entries[j] = entries[j - 1];
                --j;
            }
            entries[j] = entry;
        }
    } else {
        std::sort(entries.begin(), entries.end(), order);
    }
}

/// Sorts one folder's children. `scratch` is the caller's, reused from group to group.
void sortGroup(std::span<std::int32_t> group, const std::vector<std::int64_t>& allocated,
               const NameColumn& names, std::vector<SortEntry>& scratch) {
    scratch.resize(group.size());
    bool allPlain = true;
    for (std::size_t k = 0; k < group.size(); ++k) {
        const auto row = static_cast<std::size_t>(group[k]);
        scratch[k] = sortEntry(group[k], allocated[row], names[row]);
        allPlain = allPlain && scratch[k].plainHead;
    }
    if (allPlain) {
        sortEntries(scratch, PlainChildOrder{names});
    } else {
        sortEntries(scratch, ChildOrder{names});
    }
    for (std::size_t k = 0; k < group.size(); ++k) group[k] = scratch[k].row;
}

/// Columns that one task of a pass makes for the tasks beside it. A task only ever waits for a task of
/// lower index, which was taken before it and so is running or done: the wait ends even when the pass has
/// a single thread.
class Ready {
public:
    /// Ready once `announcers` tasks have announced.
    explicit Ready(std::ptrdiff_t announcers = 1) : done_(announcers) {}

    /// Wakes the waiters once every announcer has announced; `made` false tells them that the columns
    /// could not be made (the pass then throws the failure once every task has ended).
    void announce(bool made) {
        if (!made) failed_.store(true, std::memory_order_relaxed);
        done_.count_down();
    }
    /// Answers whether the columns were made.
    bool wait() {
        done_.wait();
        return !failed_.load(std::memory_order_relaxed);
    }

private:
    std::latch done_;
    std::atomic<bool> failed_{false};
};

/// Announces on every way out of the task that makes the columns, a throw included.
class Announcing {
public:
    explicit Announcing(Ready& ready) : ready_(ready) {}
    ~Announcing() { ready_.announce(made_); }
    Announcing(const Announcing&) = delete;
    Announcing& operator=(const Announcing&) = delete;
    void made() { made_ = true; }

private:
    Ready& ready_;
    bool made_ = false;
};

/// Whether the finishing gives up, looked at by each task of its pass between blocks of rows. The first task
/// told so tells the others, which then give up at their next look without asking again.
class GiveUp {
public:
    /// About how many rows a task works through between two looks, as every long step's looks are spaced.
    static constexpr std::size_t rowsBetweenLooks = WorkStop::rowsBetweenLooks;

    explicit GiveUp(const std::function<bool()>& requested) : requested_(requested ? &requested : nullptr) {}

    /// Whether anything is asked at all: a finishing that cannot be given up runs its loops as they are.
    bool asks() const { return requested_ != nullptr; }
    bool now() {
        if (requested_ == nullptr) return false;
        if (given_.load(std::memory_order_relaxed)) return true;
        if (!(*requested_)()) return false;
        given_.store(true, std::memory_order_relaxed);
        return true;
    }
    /// Counts `rows` more worked through into the calling task's own `sinceLook`, and looks once a block's
    /// worth has passed.
    bool nowAfter(std::size_t rows, std::size_t& sinceLook) {
        if (requested_ == nullptr) return false;
        sinceLook += rows;
        if (sinceLook < rowsBetweenLooks) return false;
        sinceLook = 0;
        return now();
    }
    /// Whether some look was told to give up.
    bool given() const { return given_.load(std::memory_order_relaxed); }

private:
    const std::function<bool()>* requested_;
    std::atomic<bool> given_{false};
};

/// `body(i)` for the rows [begin, end), looking at `giveUp` before each block of them; false once it gave up.
template <class Body> bool forRows(GiveUp& giveUp, std::size_t begin, std::size_t end, const Body& body) {
    if (!giveUp.asks()) {
        for (std::size_t i = begin; i < end; ++i) body(i);
        return true;
    }
    while (begin < end) {
        if (giveUp.now()) return false;
        const std::size_t blockEnd = end - begin > GiveUp::rowsBetweenLooks ? begin + GiveUp::rowsBetweenLooks : end;
        for (std::size_t i = begin; i < blockEnd; ++i) body(i);
        begin = blockEnd;
    }
    return true;
}

/// Lets go of everything a builder holds, as a finishing given up midway leaves it: columns moved from or
/// half worked out, which nothing may read as a tree.
void empty(TreeBuilder& b) {
    b.names.clear();
    release(b.parents);
    release(b.kinds);
    release(b.nodeFlags);
    release(b.allocated);
    release(b.logical);
    release(b.fileIDs);
    release(b.modified);
    release(b.created);
    release(b.hidden);
    release(b.oldestWithoutNodes);
    b.issues.clear();
    release(b.preparedChildStart);
    release(b.preparedChildCounts);
    release(b.preparedOrderedChildren);
    release(b.preparedOldest);
    release(b.preparedLeaf);
}

}  // namespace

std::int32_t referenceSecondsFrom(std::optional<Date> date) {
    if (!date) return noDate;
    const double t = std::floor(date->secondsSinceReferenceDate);
    if (!std::isfinite(t) || t <= static_cast<double>(noDate) || t > static_cast<double>(INT32_MAX)) return noDate;
    return static_cast<std::int32_t>(t);
}

std::int32_t birthSecondsFrom(std::optional<Date> date) {
    const std::int32_t seconds = referenceSecondsFrom(date);
    return isKnownBirth(seconds) ? seconds : noDate;
}

TreeBuilder::TreeBuilder(std::string_view rootName, NodeKind rootKind, std::optional<std::uint64_t> rootFileID,
                         std::int64_t capacity) {
    if (capacity >= 1) {
        const auto rows = static_cast<std::size_t>(std::min<std::int64_t>(capacity, maximumRows));
        names.reserve(rows);
        reserveGrowing(parents, rows);
        reserveGrowing(kinds, rows);
        reserveGrowing(nodeFlags, rows);
        reserveGrowing(allocated, rows);
        reserveGrowing(logical, rows);
        reserveGrowing(fileIDs, rows);
        reserveGrowing(modified, rows);
        reserveGrowing(created, rows);
        reserveGrowing(hidden, rows);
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
    created.push_back(birthSecondsFrom(createdDate));
    hidden.push_back(isHidden ? 1 : 0);
    return row;
}

void TreeBuilder::reserveAhead(std::size_t rows, std::size_t nameBytes) {
    names.reserveAhead(rows, nameBytes);
    sablemere::reserveAhead(parents, rows);
    sablemere::reserveAhead(kinds, rows);
    sablemere::reserveAhead(nodeFlags, rows);
    sablemere::reserveAhead(allocated, rows);
    sablemere::reserveAhead(logical, rows);
    sablemere::reserveAhead(fileIDs, rows);
    sablemere::reserveAhead(modified, rows);
    sablemere::reserveAhead(created, rows);
    sablemere::reserveAhead(hidden, rows);
}

void TreeBuilder::prepareFinish() {
    const std::size_t rows = parents.size();
    const std::size_t rowCapacity = parents.capacity();
    growPrepared(preparedChildStart, rows, rowCapacity);
    growPrepared(preparedChildCounts, rows, rowCapacity);
    growPrepared(preparedOrderedChildren, rows, rowCapacity);
    growPrepared(preparedOldest, rows, rowCapacity);
    growPrepared(preparedLeaf, rows, rowCapacity);
}

void TreeBuilder::setDetails(NodeID node, std::optional<Date> modifiedDate, std::optional<Date> createdDate,
                             bool isHidden) {
    checkNode(node, count(), "TreeBuilder::setDetails");
    const auto row = static_cast<std::size_t>(node.rawValue);
    modified[row] = referenceSecondsFrom(modifiedDate);
    created[row] = birthSecondsFrom(createdDate);
    hidden[row] = isHidden ? 1 : 0;
}

void TreeBuilder::setOldestDate(std::optional<Date> date, NodeID node) {
    checkNode(node, count(), "TreeBuilder::setOldestDate");
    const std::int32_t seconds = birthSecondsFrom(date);
    if (seconds != noDate) oldestWithoutNodes.emplace_back(node.rawValue, seconds);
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
    return finishUnlessStopped(std::move(rootURL), std::move(coverage), keepDetails, std::move(rests), {});
}

std::shared_ptr<const ScanTree> TreeBuilder::finishUnlessStopped(FileURL rootURL, ScanCoverage coverage,
                                                                 bool keepDetails,
                                                                 std::shared_ptr<const RestBuckets> rests,
                                                                 const std::function<bool()>& stopRequested) {
    const std::size_t n = parents.size();
    if (n == 0) failBuilder("TreeBuilder::finish", "the builder was already finished");
    if (names.size() != n || kinds.size() != n || nodeFlags.size() != n || allocated.size() != n ||
        logical.size() != n || fileIDs.size() != n || modified.size() != n || created.size() != n ||
        hidden.size() != n) {
        failBuilder("TreeBuilder::finish", "the columns do not all hold one entry per row");
    }
    if (parents[0] != -1) failBuilder("TreeBuilder::finish", "row 0 must be the root");
    GiveUp giveUp(stopRequested);
    const auto givenUp = [this] {
        empty(*this);
        return std::shared_ptr<const ScanTree>();
    };
    if (giveUp.now()) return givenUp();
    // Room reserved for rows that by far did not come (growing never leaves this much) is address space
    // the tree would keep for as long as it lives.
    if (names.memoryBytes() / 4 > names.characterBytes() + names.size() * sizeof(std::uint32_t)) names.shrinkToFit();
    trimExcess(parents);
    trimExcess(kinds);
    trimExcess(nodeFlags);
    trimExcess(allocated);
    trimExcess(logical);
    trimExcess(fileIDs);
    trimExcess(modified);
    trimExcess(created);
    trimExcess(hidden);

    // The scan is over by now and its workers are gone: the work below that splits into independent
    // pieces (slices of rows, walks over different columns, groups of children) shares the machine's
    // cores. Each piece writes only its own rows or columns, and reads what another piece wrote only once
    // that piece has ended.
    ParallelPass pass(finishThreads > 0 ? finishThreads : ParallelPass::threadsFor(n));

    std::atomic<bool> parentsInOrder{true};
    pass.runSlices(n, 16384, [&](std::size_t begin, std::size_t end) {
        for (std::size_t i = std::max<std::size_t>(begin, 1); i < end; ++i) {
            if (parents[i] < 0 || static_cast<std::size_t>(parents[i]) >= i) {
                parentsInOrder.store(false, std::memory_order_relaxed);
                return;
            }
        }
    });
    if (!parentsInOrder.load()) failBuilder("TreeBuilder::finish", "a row's parent must be a smaller row");
    // The tasks below trust the parents checked above: a stop is looked at only once they were.
    if (giveUp.now()) return givenUp();

    // The columns keep the capacity they grew to. The spare part of a column that grew by doubling is
    // hardly ever written, so it holds address space rather than memory; trimming it meant copying every
    // column into fresh pages, which cost more than the rest of finishing and raised the peak of resident
    // memory while both copies lived.
    //
    // The walks over the rows that touch different columns run side by side, beside the making of the new
    // columns (in the room a scanner prepared while its workers read; otherwise fresh pages, the larger part
    // of their cost). The sorting of each folder's children
    // follows them in pieces: a group whose children hold nothing (files, mostly) has its sizes already and
    // sorts as soon as the groups are laid out, while the folder totals are still being added up; the
    // other groups wait for the totals.
    if (!keepDetails) {
        release(modified);
        release(created);
        release(hidden);
        release(preparedOldest);
        release(preparedLeaf);
    }
    std::vector<std::uint8_t> leaf;
    std::vector<std::int32_t> oldest;
    std::vector<std::int32_t> childCounts;
    std::vector<std::int32_t> childStart;
    std::vector<std::int32_t> orderedChildren;
    std::unordered_map<std::int32_t, std::int32_t> firstIssueByNode;
    // The child groups are laid out on every thread there is: each piece of the rows counts its rows into
    // their parents' counts, one task turns the counts into group starts, and each piece then places its
    // rows in their groups. Where in its group a row lands depends on which piece gets there first: the
    // sort decides the order within a group whatever order it starts from.
    const std::size_t layoutPieces = std::max<std::size_t>(1, std::min<std::size_t>(n / 16384, 64));
    Ready groupColumns;
    Ready detailColumns;
    Ready countsCleared;
    Ready rowsCounted(static_cast<std::ptrdiff_t>(layoutPieces));
    Ready startsMade;
    Ready groupsFilled(static_cast<std::ptrdiff_t>(layoutPieces));
    Ready totalsAdded;
    // A folder's rows mostly come one after another (a listing is added whole): each such run within the
    // piece's rows is counted and placed at once. False once the finishing gives up.
    const auto forEachRun = [&](std::size_t piece, const auto& use) {
        const std::size_t begin = std::max<std::size_t>(1, n * piece / layoutPieces);
        const std::size_t end = n * (piece + 1) / layoutPieces;
        std::size_t sinceLook = 0;
        for (std::size_t i = begin; i < end;) {
            std::size_t j = i + 1;
            while (j < end && parents[j] == parents[i]) ++j;
            use(static_cast<std::size_t>(parents[i]), i, j);
            if (giveUp.nowAfter(j - i, sinceLook)) return false;
            i = j;
        }
        return true;
    };
    const auto countRows = [&](std::size_t piece) {
        Announcing announcing(rowsCounted);
        if (!countsCleared.wait()) return;
        const bool counted = forEachRun(piece, [&](std::size_t parent, std::size_t i, std::size_t j) {
            std::atomic_ref<std::int32_t>(childCounts[parent])
                .fetch_add(static_cast<std::int32_t>(j - i), std::memory_order_relaxed);
        });
        if (counted) announcing.made();
    };
    const auto makeStarts = [&] {
        Announcing announcing(startsMade);
        if (!rowsCounted.wait() || !groupColumns.wait()) return;
        // The counts serve as cursors for placing the rows, from 0, and come out equal to themselves again.
        std::int32_t running = 0;
        const bool made = forRows(giveUp, 0, n, [&](std::size_t i) {
            childStart[i] = running;
            running += std::exchange(childCounts[i], 0);
        });
        if (made) announcing.made();
    };
    const auto placeRows = [&](std::size_t piece) {
        Announcing announcing(groupsFilled);
        if (!startsMade.wait()) return;
        const bool placed = forEachRun(piece, [&](std::size_t parent, std::size_t i, std::size_t j) {
            const std::int32_t at = std::atomic_ref<std::int32_t>(childCounts[parent])
                                        .fetch_add(static_cast<std::int32_t>(j - i), std::memory_order_relaxed);
            auto position = static_cast<std::size_t>(childStart[parent] + at);
            for (std::size_t row = i; row < j; ++row) orderedChildren[position++] = static_cast<std::int32_t>(row);
        });
        if (placed) announcing.made();
    };
    // Each folder's children sort apart from every other folder's: the groups are cut into runs of about
    // equal length, one run per piece. Every run is sorted in two tasks: first its groups whose children
    // hold no rows (files, mostly: most of the children of a tree), which have their sizes already and
    // sort while the totals are still being added up; then, once they are, its other groups. A piece that
    // waited for the totals in between would hold its thread idle while the later pieces' settled groups,
    // which need nothing more, waited behind it.
    const std::size_t childTotal = n - 1;
    const std::size_t sortPieces = std::max<std::size_t>(1, std::min<std::size_t>(childTotal / 4096, 64));
    // The groups that each first task left for the second tasks, and whether it could hand them on.
    std::vector<std::vector<std::int32_t>> waitingGroups(sortPieces);
    const auto settledSorts = std::make_unique<Ready[]>(sortPieces);
    // The first folder whose group begins in the share `share` of the children (n past the last share).
    const auto folderAt = [&](std::size_t share) {
        if (share == 0) return std::size_t{0};
        if (share == sortPieces) return n;
        const auto position = static_cast<std::int32_t>(childTotal * share / sortPieces);
        return static_cast<std::size_t>(std::lower_bound(childStart.begin(), childStart.end(), position) -
                                        childStart.begin());
    };
    const auto sortChildren = [&](std::size_t folder, std::vector<SortEntry>& scratch) {
        sortGroup(std::span<std::int32_t>(orderedChildren)
                      .subspan(static_cast<std::size_t>(childStart[folder]),
                               static_cast<std::size_t>(childCounts[folder])),
                  allocated, names, scratch);
    };
    const auto sortSettledGroups = [&](std::size_t piece) {
        Announcing announcing(settledSorts[piece]);
        if (!groupsFilled.wait()) return;
        std::vector<SortEntry> scratch;
        std::vector<std::int32_t>& waiting = waitingGroups[piece];
        const std::size_t endFolder = folderAt(piece + 1);
        std::size_t sinceLook = 0;
        for (std::size_t folder = folderAt(piece); folder < endFolder; ++folder) {
            if (giveUp.nowAfter(1 + static_cast<std::size_t>(childCounts[folder]), sinceLook)) return;
            if (childCounts[folder] < 2) continue;
            // A child that holds no rows keeps its size through the adding up of totals.
            const auto group = std::span<const std::int32_t>(orderedChildren)
                                   .subspan(static_cast<std::size_t>(childStart[folder]),
                                            static_cast<std::size_t>(childCounts[folder]));
            const bool settled = std::all_of(group.begin(), group.end(), [&](std::int32_t child) {
                return childCounts[static_cast<std::size_t>(child)] == 0;
            });
            if (settled) {
                sortChildren(folder, scratch);
            } else {
                waiting.push_back(static_cast<std::int32_t>(folder));
            }
        }
        announcing.made();
    };
    // The waiting groups gather in a few pieces (the folders that hold folders are mostly the first rows a
    // scan makes), so the second tasks share all of them out anew, an equal count each.
    const auto sortWaitingGroups = [&](std::size_t piece) {
        std::size_t total = 0;
        for (std::size_t k = 0; k < sortPieces; ++k) {
            if (!settledSorts[k].wait()) return;
            total += waitingGroups[k].size();
        }
        const std::size_t begin = total * piece / sortPieces;
        const std::size_t end = total * (piece + 1) / sortPieces;
        if (begin == end || !totalsAdded.wait()) return;
        std::vector<SortEntry> scratch;
        std::size_t position = 0;
        std::size_t sinceLook = 0;
        for (const auto& groups : waitingGroups) {
            if (position >= end) break;
            const std::size_t from = std::max(begin, position) - position;
            const std::size_t to = std::min(end - position, groups.size());
            for (std::size_t k = from; k < to; ++k) {
                const auto folder = static_cast<std::size_t>(groups[k]);
                if (giveUp.nowAfter(static_cast<std::size_t>(childCounts[folder]), sinceLook)) return;
                sortChildren(folder, scratch);
            }
            position += groups.size();
        }
    };
    // The folder totals (sizes, their flags, latest dates, leaf marks and oldest dates), for the sorts that
    // wait for them. Answers false when the detail columns could not be made, or the finishing gives up.
    const auto addTotals = [&] {
        Announcing announcing(totalsAdded);
        const bool bounded = forRows(giveUp, 0, n, [&](std::size_t i) {
            NodeFlags& f = nodeFlags[i];
            if (f.intersects(NodeFlags::contentsUnread | NodeFlags::stillScanning)) {
                f.insert(NodeFlags::allocatedLowerBound | NodeFlags::logicalLowerBound);
            } else {
                if (f.contains(NodeFlags::allocatedUnknown)) f.insert(NodeFlags::allocatedLowerBound);
                if (f.contains(NodeFlags::logicalUnknown)) f.insert(NodeFlags::logicalLowerBound);
            }
        });
        if (!bounded || !detailColumns.wait()) return false;
        // Every parent is a smaller row, so walking down the rows folds each row into its parent only
        // after all of its own descendants were folded into it. While a run of one folder's rows lasts,
        // the folder's sums stay in registers rather than going through memory at every row.
        std::size_t sinceLook = 0;
        for (std::size_t i = n - 1; i >= 1;) {
            const std::size_t runEnd = i;
            const auto p = static_cast<std::size_t>(parents[i]);
            std::int64_t allocatedSum = allocated[p];
            std::int64_t logicalSum = logical[p];
            NodeFlags flags = nodeFlags[p];
            std::int32_t latest = keepDetails ? modified[p] : noDate;
            std::uint8_t holdsLeaf = keepDetails ? leaf[p] : 0;
            std::int32_t earliest = keepDetails ? oldest[p] : noDate;
            for (; i >= 1 && static_cast<std::size_t>(parents[i]) == p; --i) {
                if (keepDetails) {
                    if (modified[i] > latest) latest = modified[i];
                    if (leaf[i]) {
                        holdsLeaf = 1;
                        // Over the known birth times only: the columns may have been filled directly, by
                        // code that took a reported 0 at its word.
                        if (isKnownBirth(oldest[i]) && (earliest == noDate || oldest[i] < earliest))
                            earliest = oldest[i];
                    }
                }
                bool allocatedOverflowed = false;
                bool logicalOverflowed = false;
                allocatedSum = addHeld(allocatedSum, allocated[i], allocatedOverflowed);
                logicalSum = addHeld(logicalSum, logical[i], logicalOverflowed);
                const NodeFlags f = nodeFlags[i];
                if (allocatedOverflowed || f.contains(NodeFlags::allocatedLowerBound))
                    flags.insert(NodeFlags::allocatedLowerBound);
                if (logicalOverflowed || f.contains(NodeFlags::logicalLowerBound))
                    flags.insert(NodeFlags::logicalLowerBound);
                if (allocatedOverflowed || logicalOverflowed) flags.insert(NodeFlags::overflowed);
                if (f.contains(NodeFlags::stillScanning)) flags.insert(NodeFlags::stillScanning);
            }
            allocated[p] = allocatedSum;
            logical[p] = logicalSum;
            nodeFlags[p] = flags;
            if (keepDetails) {
                modified[p] = latest;
                leaf[p] = holdsLeaf;
                oldest[p] = earliest;
            }
            if (giveUp.nowAfter(runEnd - i, sinceLook)) return false;
        }
        announcing.made();
        return true;
    };
    // Tasks are taken in index order, so every task waits only for tasks taken before it: the walks, the
    // counting pieces, the group starts, the placing pieces, then the first sorting task of each piece, then
    // the second.
    constexpr std::size_t walkTasks = 6;
    const std::size_t layoutTasks = 2 * layoutPieces + 1;
    const std::size_t sortTasks = walkTasks + layoutTasks;
    pass.run(sortTasks + 2 * sortPieces, [&](std::size_t task) {
        if (task >= sortTasks + sortPieces) {
            sortWaitingGroups(task - sortTasks - sortPieces);
            return;
        }
        if (task >= sortTasks) {
            sortSettledGroups(task - sortTasks);
            return;
        }
        if (task >= walkTasks + layoutPieces + 1) {
            placeRows(task - walkTasks - layoutPieces - 1);
            return;
        }
        if (task == walkTasks + layoutPieces) {
            makeStarts();
            return;
        }
        if (task >= walkTasks) {
            countRows(task - walkTasks);
            return;
        }
        switch (task) {
        case 0: {
            Announcing announcing(groupColumns);
            childStart = preparedColumn(preparedChildStart, n);
            orderedChildren = preparedColumn(preparedOrderedChildren, n - 1);
            announcing.made();
            break;
        }
        case 1: {
            Announcing announcing(detailColumns);
            if (keepDetails) {
                // Leaf marks and oldest dates: needed only for the detail columns.
                oldest = preparedColumn(preparedOldest, n);
                leaf = preparedColumn(preparedLeaf, n);
                const bool marked = forRows(giveUp, 0, n, [&](std::size_t i) {
                    const bool isLeaf = isLeafKind(kinds[i]);
                    leaf[i] = isLeaf ? 1 : 0;
                    oldest[i] = isLeaf && isKnownBirth(created[i]) ? created[i] : noDate;
                });
                if (!marked) break;
                for (const auto& [row, seconds] : oldestWithoutNodes) {
                    if (row < 0 || static_cast<std::size_t>(row) >= n) continue;
                    oldest[static_cast<std::size_t>(row)] = seconds;
                    leaf[static_cast<std::size_t>(row)] = 1;
                }
            }
            announcing.made();
            break;
        }
        case 2: {
            Announcing announcing(countsCleared);
            childCounts = preparedColumn(preparedChildCounts, n);
            std::fill(childCounts.begin(), childCounts.end(), 0);
            announcing.made();
            break;
        }
        case 3: {
            if (!addTotals()) return;
            // The sorts wait for the sizes only: the oldest dates of the folders that hold no leaf follow.
            if (keepDetails) {
                if (!forRows(giveUp, 0, n, [&](std::size_t i) {
                        if (!leaf[i]) oldest[i] = isKnownBirth(created[i]) ? created[i] : noDate;
                    })) {
                    return;
                }
                release(leaf);
            }
            break;
        }
        case 4:
            if (!keepDetails) break;
            forRows(giveUp, 0, n, [&](std::size_t i) {
                std::uint8_t h = hidden[i];
                // The root's own name never hides it: a scan of "~/.config" still shows its contents.
                const bool inherited = i > 0 && (names[i].starts_with('.') ||
                                                 (hidden[static_cast<std::size_t>(parents[i])] & 2) != 0);
                if ((h & 1) != 0 || inherited) h |= 2;
                hidden[i] = h;
            });
            break;
        case 5:
            for (std::size_t k = 0; k < issues.size(); ++k) {
                firstIssueByNode.try_emplace(issues[k].node.rawValue, static_cast<std::int32_t>(k));
            }
            break;
        }
    });
    // Whatever a task left half done, none of it goes on as a tree.
    if (giveUp.given()) return givenUp();
    release(oldestWithoutNodes);

    // The columns are final: of the room they were not trimmed of, the part that shares a huge page with
    // their last entries would stay memory for the tree's whole life.
    names.releaseSpareRoom();
    releaseSpareRoom(parents);
    releaseSpareRoom(kinds);
    releaseSpareRoom(nodeFlags);
    releaseSpareRoom(allocated);
    releaseSpareRoom(logical);
    releaseSpareRoom(fileIDs);
    releaseSpareRoom(childStart);
    releaseSpareRoom(orderedChildren);
    if (keepDetails) {
        releaseSpareRoom(modified);
        releaseSpareRoom(created);
        releaseSpareRoom(oldest);
        releaseSpareRoom(hidden);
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
    // The counts served the layout and the sorts; the tree reads them off the starts.
    release(childCounts);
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
