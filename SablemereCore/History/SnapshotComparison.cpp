#include "SablemereCore/History/SnapshotComparison.hpp"

#include <algorithm>
#include <cstring>
#include <functional>
#include <limits>
#include <unordered_map>

#include "SablemereCore/History/Snapshot.hpp"
#include "SablemereCore/History/SnapshotReadingBudget.hpp"
#include "SablemereCore/History/SnapshotReadingRefused.hpp"
#include "SablemereCore/History/ThresholdCrossing.hpp"
#include "SablemereCore/Platform/Saturating.hpp"
#include "SablemereCore/Platform/WorkStop.hpp"

namespace sablemere {

namespace {

constexpr NodeFlags kContentsUnread = NodeFlags::contentsUnread;

/// A quick hash of bytes, eight at a time.
std::uint32_t bytesHash(std::string_view bytes) {
    std::uint64_t hash = 0x9E3779B97F4A7C15ULL ^ bytes.size();
    std::size_t i = 0;
    for (; i + 8 <= bytes.size(); i += 8) {
        std::uint64_t word;
        std::memcpy(&word, bytes.data() + i, 8);
        hash = (hash ^ word) * 0xFF51AFD7ED558CCDULL;
        hash ^= hash >> 32;
    }
    std::uint64_t tail = 0;
    if (i < bytes.size()) std::memcpy(&tail, bytes.data() + i, bytes.size() - i);
    hash = (hash ^ tail) * 0xC4CEB9FE1A85EC53ULL;
    hash ^= hash >> 29;
    return static_cast<std::uint32_t>(hash ^ (hash >> 32));
}

/// The children of every node of the earlier snapshot, ordered by a quick hash of their names and then by
/// the names themselves, so that a child is found by (parent, name) with a short binary search inside its
/// parent's slice. Names that share a hash (anyone can make such names in a folder they may write to) cost
/// a comparison of their bytes, not a walk along all of them. Slices are built folder by folder, which keeps
/// the memory touched close together, unlike one table over all nodes.
///
/// Names match by their stored bytes, as the disk compares them: "é" precomposed and "e" with a combining
/// accent are two folders on Linux, and merging them would give one the other's figures.
class SiblingIndex {
public:
    explicit SiblingIndex(const Snapshot& snapshot) : snapshot_(snapshot) {
        const auto n = static_cast<std::size_t>(snapshot.nodeCount());
        const auto& parents = snapshot.parents();
        marks_.assign(n, 0);
        // A counting sort by parent: start_[p] first counts, then serves as the fill cursor of p's slice,
        // and is moved back to the slice's beginning at the end.
        start_.assign(n + 1, 0);
        for (std::size_t i = 1; i < n; ++i) ++start_[static_cast<std::size_t>(parents[i]) + 1];
        for (std::size_t p = 1; p <= n; ++p) start_[p] += start_[p - 1];
        entries_.resize(n > 0 ? n - 1 : 0);
        for (std::size_t i = 1; i < n; ++i) {
            const std::uint32_t hash = bytesHash(snapshot.names()[i]);
            entries_[start_[static_cast<std::size_t>(parents[i])]++] = Entry{hash, static_cast<std::int32_t>(i)};
        }
        for (std::size_t p = n; p > 0; --p) start_[p] = start_[p - 1];
        if (n > 0) start_[0] = 0;
        const auto before = [this](const Entry& a, const Entry& b) {
            if (a.hash != b.hash) return a.hash < b.hash;
            if (const int order = key(a.node).compare(key(b.node)); order != 0) return order < 0;
            return a.node < b.node;
        };
        for (std::size_t p = 0; p < n; ++p) {
            const auto first = entries_.begin() + start_[p];
            const auto last = entries_.begin() + start_[p + 1];
            if (last - first < 2) continue;
            std::sort(first, last, before);
            // Snapshots written before names kept their bytes hold invalid bytes replaced, so two siblings can
            // be stored alike. Such siblings are paired in order between snapshots.
            for (auto it = first; it != last;) {
                auto end = it + 1;
                while (end != last && end->hash == it->hash && key(end->node) == key(it->node)) ++end;
                if (end - it > 1) {
                    for (auto sibling = it; sibling != end; ++sibling) marks_[static_cast<std::size_t>(sibling->node)] |= twin;
                }
                it = end;
            }
        }
        nextUntaken_.resize(entries_.size() + 1);
        for (std::size_t i = 0; i < nextUntaken_.size(); ++i) nextUntaken_[i] = static_cast<std::uint32_t>(i);
    }

    /// The first child of `parent` named `name` that `find` has not given and `taken` does not hold; -1 when
    /// there is none. Asked for the children of a folder in their order, siblings of one name are paired the
    /// first with the first.
    template <typename Taken>
    std::int32_t find(std::int32_t parent, std::string_view childName, const Taken& taken) const {
        const std::uint32_t hash = bytesHash(childName);
        const std::string_view childKey = childName;
        const auto first = entries_.begin() + start_[static_cast<std::size_t>(parent)];
        const auto last = entries_.begin() + start_[static_cast<std::size_t>(parent) + 1];
        const auto end = static_cast<std::size_t>(last - entries_.begin());
        const auto found = std::lower_bound(first, last, childKey, [&](const Entry& entry, std::string_view wanted) {
            return entry.hash != hash ? entry.hash < hash : key(entry.node) < wanted;
        });
        // Entries of one name are in node order; those given already are skipped in one step.
        for (auto i = untaken(static_cast<std::size_t>(found - entries_.begin()));
             i < end && entries_[i].hash == hash && key(entries_[i].node) == childKey; i = untaken(i + 1)) {
            const std::int32_t node = entries_[i].node;
            nextUntaken_[i] = static_cast<std::uint32_t>(i + 1);
            if (!taken(node)) return node;
        }
        return -1;
    }

    /// No sibling has the same name, so a node found by other means is the one `find` would give.
    bool isOnlyOfItsName(std::int32_t node) const { return (marks_[static_cast<std::size_t>(node)] & twin) == 0; }

private:
    struct Entry {
        std::uint32_t hash;
        std::int32_t node;
    };
    enum : std::uint8_t { twin = 1 };

    std::string_view key(std::int32_t node) const { return snapshot_.names()[static_cast<std::size_t>(node)]; }

    /// The first entry from `i` on that `find` has not given, the chains it walks shortened behind it.
    std::size_t untaken(std::size_t i) const {
        std::size_t found = i;
        while (nextUntaken_[found] != found) found = nextUntaken_[found];
        while (nextUntaken_[i] != found) {
            const std::size_t next = nextUntaken_[i];
            nextUntaken_[i] = static_cast<std::uint32_t>(found);
            i = next;
        }
        return found;
    }

    const Snapshot& snapshot_;
    std::vector<std::uint32_t> start_;
    std::vector<Entry> entries_;
    std::vector<std::uint8_t> marks_;
    /// Entries that `find` gave point past themselves.
    mutable std::vector<std::uint32_t> nextUntaken_;
};

std::int64_t comparedSize(std::int64_t allocated, std::int64_t threshold) {
    const std::int64_t size = std::max<std::int64_t>(allocated, 0);
    return threshold >= 1 ? size / threshold * threshold : size;
}

std::int64_t magnitude(std::int64_t value) {
    return value == std::numeric_limits<std::int64_t>::min() ? std::numeric_limits<std::int64_t>::max()
                                                            : (value < 0 ? -value : value);
}

/// `path` equals `folder` or lies below it (whole components: "Music" holds "Music/a", not "Musical").
bool isAtOrInside(std::string_view path, std::string_view folder) {
    if (folder.empty()) return true;
    return path.size() >= folder.size() && path.substr(0, folder.size()) == folder &&
           (path.size() == folder.size() || path[folder.size()] == '/');
}

bool isStrictlyInside(std::string_view path, std::string_view folder) {
    return path.size() > folder.size() + 1 && path.substr(0, folder.size()) == folder && path[folder.size()] == '/';
}

/// Relative and full paths of a snapshot's nodes, built in buffers that are reused from node to node.
class PathBuilder {
public:
    explicit PathBuilder(const Snapshot& snapshot) : snapshot_(snapshot) {}

    std::string relativePath(std::int32_t node) {
        chain_.clear();
        std::size_t length = 0;
        for (std::int32_t i = node; i >= 1; i = snapshot_.parents()[static_cast<std::size_t>(i)]) {
            chain_.push_back(i);
            length += snapshot_.names()[static_cast<std::size_t>(i)].size() + 1;
        }
        std::string result;
        result.reserve(length);
        for (auto it = chain_.rbegin(); it != chain_.rend(); ++it) {
            if (it != chain_.rbegin()) result.push_back('/');
            result.append(snapshot_.names()[static_cast<std::size_t>(*it)]);
        }
        return result;
    }

    /// As `Snapshot::path`, from a relative path made already.
    std::string path(std::string_view relativePath) const {
        const std::string& root = snapshot_.rootPath();
        if (relativePath.empty()) return root;
        std::string result;
        result.reserve(root.size() + 1 + relativePath.size());
        if (root != "/") result.append(root);
        result.push_back('/');
        result.append(relativePath);
        return result;
    }

private:
    const Snapshot& snapshot_;
    std::vector<std::int32_t> chain_;
};

/// What the allocator gives a string of `length` characters besides the string itself: nothing while they fit
/// within it, else a block of them and their end with the allocator's word of bookkeeping, in steps of 16.
std::uint64_t stringHeapBytes(std::size_t length) {
    static const std::size_t inPlace = std::string().capacity();
    if (length <= inPlace) return 0;
    return std::max<std::uint64_t>(32, (std::uint64_t{length} + 1 + 8 + 15) / 16 * 16);
}

/// The length of a node's relative path, without spelling it out.
std::size_t relativePathLength(const Snapshot& snapshot, std::int32_t node) {
    std::size_t length = 0;
    for (std::int32_t i = node; i >= 1; i = snapshot.parents()[static_cast<std::size_t>(i)]) {
        length += snapshot.names()[static_cast<std::size_t>(i)].size() + 1;
    }
    return length > 0 ? length - 1 : 0;
}

/// The length of the full path of a relative path of `relative` characters, as `PathBuilder::path` makes it.
std::size_t fullPathLength(const Snapshot& snapshot, std::size_t relative) {
    const std::string& root = snapshot.rootPath();
    if (relative == 0) return root.size();
    return (root == "/" ? 0 : root.size()) + 1 + relative;
}

/// What the comparison's set of uncertain paths takes for one: the tree's node holding the string, and the
/// string's characters, reserved a byte longer as `PathBuilder` reserves them.
std::uint64_t uncertainPathBytes(std::size_t relative) {
    constexpr std::uint64_t setNode = 80;
    return setNode + stringHeapBytes(relative + 1);
}

/// The snapshot itself when the restriction would leave it unchanged, so that the common case copies nothing.
class Restricted {
public:
    Restricted(const Snapshot& snapshot, const ScanCoverage& coverage) {
        if (coverage.roots == snapshot.coverage().roots || snapshot.nodeCount() == 0) {
            view_ = &snapshot;
        } else {
            copy_ = snapshot.restricted(coverage.roots);
            view_ = &*copy_;
        }
    }
    const Snapshot& operator*() const { return *view_; }

private:
    std::optional<Snapshot> copy_;
    const Snapshot* view_ = nullptr;
};

}  // namespace

SnapshotComparison::SnapshotComparison(const Snapshot& from, const Snapshot& to)
    : coverage_(ScanCoverage::overlap(to.coverage(), from.coverage())), coverageLookup_(coverage_) {
    const Restricted f(from, coverage_);
    const Restricted t(to, coverage_);
    compare(*f, *t);
}

void SnapshotComparison::compare(const Snapshot& F, const Snapshot& T) {
    const std::int64_t threshold = std::max(F.threshold(), T.threshold());
    from_ = F.date();
    to_ = T.date();
    countsFolderBlocksInOneOnly_ = F.countsFolderBlocks() != T.countsFolderBlocks();
    if (F.volume() && T.volume()) {
        const std::int64_t usedBefore = saturatingSubtract(F.volume()->total, F.volume()->available);
        const std::int64_t usedAfter = saturatingSubtract(T.volume()->total, T.volume()->available);
        usedChange_ = saturatingSubtract(usedAfter, usedBefore);
    }

    const auto nF = static_cast<std::size_t>(F.nodeCount());
    const auto nT = static_cast<std::size_t>(T.nodeCount());
    const auto& parentsF = F.parents();
    const auto& parentsT = T.parents();
    const auto& flagsF = F.flags();
    const auto& flagsT = T.flags();
    constexpr NodeFlags uncertainFlags = NodeFlags::allocatedUnknown | NodeFlags::allocatedLowerBound | kContentsUnread;

    // One byte of marks per node and side, so that the walks below read few columns.
    enum : std::uint8_t { matched = 1, place = 2, underPlace = 4, abovePlace = 8 };
    std::vector<std::uint8_t> marksF(nF, 0);
    std::vector<std::uint8_t> marksT(nT, 0);

    // Matching: a parent is always matched before its children, so nothing below an unmatched
    // folder is matched and identity is the relative path.
    std::vector<std::int32_t> match(nT, -1);
    if (nT > 0 && nF > 0) {
        const SiblingIndex siblings(F);
        match[0] = 0;
        marksF[0] = matched;
        WorkStop::checkpoint();
        for (std::size_t j = 1; j < nT; ++j) {
            WorkStop::checkpointAt(j);
            const std::int32_t parentMatch = match[static_cast<std::size_t>(parentsT[j])];
            if (parentMatch < 0) continue;
            const std::string_view name = T.names()[j];
            // Where both scans saw the same items, the node after the previous one's match is this one's
            // match too (both are in preorder); trying it first keeps the lookups next to each other and
            // leaves the index for the places where the trees differ.
            std::int32_t m = -1;
            const std::int32_t guess = match[j - 1] + 1;
            if (match[j - 1] >= 0 && static_cast<std::size_t>(guess) < nF &&
                parentsF[static_cast<std::size_t>(guess)] == parentMatch && siblings.isOnlyOfItsName(guess) &&
                (marksF[static_cast<std::size_t>(guess)] & matched) == 0 &&
                F.names()[static_cast<std::size_t>(guess)] == name) {
                m = guess;
            } else {
                m = siblings.find(parentMatch, name,
                                  [&marksF](std::int32_t node) { return (marksF[static_cast<std::size_t>(node)] & matched) != 0; });
            }
            match[j] = m;
            if (m >= 0) marksF[static_cast<std::size_t>(m)] |= matched;
        }
    }
    // Compared sizes are worked out from the allocated sizes as they are needed; only the subtractions
    // of places read by one scan need them kept, and then both sides are filled in once.
    std::vector<std::int64_t> adjustedF;
    std::vector<std::int64_t> adjustedT;
    const auto sizeF = [&](std::size_t i) {
        return adjustedF.empty() ? comparedSize(F.allocated()[i], threshold) : adjustedF[i];
    };
    const auto sizeT = [&](std::size_t j) {
        return adjustedT.empty() ? comparedSize(T.allocated()[j], threshold) : adjustedT[j];
    };

    // Places read by one scan: a folder whose contents one scan read and the other did not cannot be
    // compared, and its size is taken out of everything above it on both sides.
    for (std::size_t j = 0; j < nT; ++j) {
        if (j > 0 && (marksT[static_cast<std::size_t>(parentsT[j])] & (place | underPlace)) != 0) {
            marksT[j] |= underPlace;
            continue;
        }
        const std::int32_t m = match[j];
        if (m < 0) continue;
        const auto mi = static_cast<std::size_t>(m);
        if (flagsT[j].intersects(kContentsUnread) == flagsF[mi].intersects(kContentsUnread)) continue;
        const std::int64_t bytes = std::max(sizeT(j), sizeF(mi));
        if (bytes < 1) continue;
        std::string relativePath = T.relativePath(static_cast<std::int32_t>(j));
        // A folder that both scans were asked to read (a covered root), or that leads to one (the compared
        // root among them), is compared, never set apart as read by one scan.
        if (coverageLookup_.holdsRoot(relativePath)) continue;

        if (adjustedF.empty()) {
            adjustedF.resize(nF);
            adjustedT.resize(nT);
            for (std::size_t i = 0; i < nF; ++i) adjustedF[i] = comparedSize(F.allocated()[i], threshold);
            for (std::size_t k = 0; k < nT; ++k) adjustedT[k] = comparedSize(T.allocated()[k], threshold);
        }
        marksT[j] |= place;
        marksF[mi] |= place;
        const std::int64_t takenT = adjustedT[j];
        for (std::int32_t a = parentsT[j]; a >= 0; a = parentsT[static_cast<std::size_t>(a)]) {
            adjustedT[static_cast<std::size_t>(a)] = saturatingSubtract(adjustedT[static_cast<std::size_t>(a)], takenT);
            marksT[static_cast<std::size_t>(a)] |= abovePlace;
        }
        const std::int64_t takenF = adjustedF[mi];
        for (std::int32_t a = parentsF[mi]; a >= 0; a = parentsF[static_cast<std::size_t>(a)]) {
            adjustedF[static_cast<std::size_t>(a)] = saturatingSubtract(adjustedF[static_cast<std::size_t>(a)], takenF);
        }
        placesReadByOneScan_.push_back(ReadByOneScan{std::move(relativePath), T.path(static_cast<std::int32_t>(j)),
                                                     bytes, flagsT[j].intersects(kContentsUnread)});
    }
    if (!placesReadByOneScan_.empty()) {
        for (std::size_t i = 1; i < nF; ++i) {
            if ((marksF[static_cast<std::size_t>(parentsF[i])] & (place | underPlace)) != 0) marksF[i] |= underPlace;
        }
    }
    std::stable_sort(placesReadByOneScan_.begin(), placesReadByOneScan_.end(),
                     [](const ReadByOneScan& a, const ReadByOneScan& b) { return a.bytes > b.bytes; });

    totalBefore_ = nF > 0 ? sizeF(0) : 0;
    totalAfter_ = nT > 0 ? sizeT(0) : 0;
    isTotalBeforeLowerBound_ = nF > 0 && flagsF[0].intersects(uncertainFlags);
    isTotalAfterLowerBound_ = nT > 0 && flagsT[0].intersects(uncertainFlags);
    isUncertain_ = isTotalBeforeLowerBound_ || isTotalAfterLowerBound_ || !placesReadByOneScan_.empty();

    // A folder the earlier snapshot lacks was made after it when the later one says so: it is new, not one that
    // grew past the earlier snapshot's threshold.
    const auto createdAfterEarlier = [&](std::size_t j) {
        if (T.timestamps().size() != nT) return false;
        const std::int32_t created = T.timestamps()[j].created;
        return created != INT32_MIN && F.date() < Date{static_cast<double>(created)};
    };
    // Changes are noted as small records, ordered, and only then given their paths.
    struct Record {
        SnapshotChange::Kind kind;
        bool inEarlier;
        bool isUncertain;
        std::int32_t node;
        std::optional<std::int64_t> before;
        std::optional<std::int64_t> after;
        bool mayHaveCrossedThreshold = false;
        std::int64_t difference() const { return saturatingSubtract(after.value_or(0), before.value_or(0)); }
    };
    // What a change takes while the comparison is made: its record and place in the order, its relative path
    // (reserved a byte longer) in the list that builds them and the side's map from node to record, the change
    // itself with its full path, and its entry in the index.
    const auto changeBytes = [](std::size_t relative, std::size_t full) -> std::uint64_t {
        constexpr std::uint64_t mapEntry = 48;
        return sizeof(Record) + sizeof(std::uint32_t) + sizeof(std::string) + mapEntry + sizeof(SnapshotChange) +
               sizeof(std::pair<std::size_t, std::size_t>) + stringHeapBytes(relative + 1) + stringHeapBytes(full);
    };
    // The records are found twice: counted first, with the paths each would spell out, so that the room for
    // the changes is had before any of it is taken (`SnapshotReadingBudget::growHere`); how many places
    // changed, which the readings' cost cannot know, is what a comparison's memory follows.
    const auto noteChanges = [&](auto&& record, auto&& uncertain) {
        for (std::size_t j = 0; j < nT; ++j) {
            WorkStop::checkpointAt(j);
            const bool uncertainHere = flagsT[j].intersects(uncertainFlags);
            if (uncertainHere || (marksT[j] & abovePlace) != 0) uncertain(false, static_cast<std::int32_t>(j));
            if ((marksT[j] & (place | underPlace)) != 0) continue;
            const auto node = static_cast<std::int32_t>(j);
            const std::int32_t m = match[j];
            if (m < 0) {
                // Only the topmost item of a new branch is listed.
                const std::int64_t after = sizeT(j);
                if (after >= 1 && (j == 0 || match[static_cast<std::size_t>(parentsT[j])] >= 0)) {
                    record(Record{SnapshotChange::Kind::appeared, false, uncertainHere, node, std::nullopt, after,
                                  j > 0 && F.threshold() >= 1 && !createdAfterEarlier(j)});
                }
                continue;
            }
            const auto mi = static_cast<std::size_t>(m);
            const std::int64_t before = sizeF(mi);
            const std::int64_t after = sizeT(j);
            if (after == before) continue;
            record(Record{after > before ? SnapshotChange::Kind::grew : SnapshotChange::Kind::shrank, false,
                          uncertainHere || flagsF[mi].intersects(uncertainFlags) || (marksT[j] & abovePlace) != 0,
                          node, before, after});
        }
        for (std::size_t i = 0; i < nF; ++i) {
            WorkStop::checkpointAt(i);
            const bool uncertainHere = flagsF[i].intersects(uncertainFlags);
            if (uncertainHere) uncertain(true, static_cast<std::int32_t>(i));
            if ((marksF[i] & (matched | underPlace)) != 0) continue;
            const std::int64_t before = sizeF(i);
            if (before >= 1 && (i == 0 || (marksF[static_cast<std::size_t>(parentsF[i])] & matched) != 0)) {
                record(Record{SnapshotChange::Kind::disappeared, true, uncertainHere, static_cast<std::int32_t>(i),
                              before, std::nullopt, i > 0 && T.threshold() >= 1});
            }
        }
    };
    std::uint64_t needed = 0;
    std::size_t recordCount = 0;
    noteChanges(
        [&](const Record& record) {
            const Snapshot& side = record.inEarlier ? F : T;
            const std::size_t relative = relativePathLength(side, record.node);
            needed += changeBytes(relative, fullPathLength(side, relative));
            ++recordCount;
        },
        [&](bool inEarlier, std::int32_t node) {
            needed += uncertainPathBytes(relativePathLength(inEarlier ? F : T, node));
        });
    if (!SnapshotReadingBudget::process().growHere(needed)) throw SnapshotReadingRefused();

    std::vector<Record> records;
    records.reserve(recordCount);
    PathBuilder pathsF(F);
    PathBuilder pathsT(T);
    noteChanges([&records](const Record& record) { records.push_back(record); },
                [&](bool inEarlier, std::int32_t node) {
                    uncertainPaths_.insert((inEarlier ? pathsF : pathsT).relativePath(node));
                });
    // Certain changes first, then the larger difference; equal keys keep the order noted. Sorting
    // positions rather than records keeps the moves small.
    std::vector<std::uint32_t> order(records.size());
    for (std::size_t k = 0; k < order.size(); ++k) order[k] = static_cast<std::uint32_t>(k);
    std::sort(order.begin(), order.end(), [&](std::uint32_t a, std::uint32_t b) {
        const Record& x = records[a];
        const Record& y = records[b];
        if (x.isUncertain != y.isUncertain) return !x.isUncertain;
        const std::int64_t mx = magnitude(x.difference());
        const std::int64_t my = magnitude(y.difference());
        return mx != my ? mx > my : a < b;
    });

    // Relative paths in the order noted, where a parent is noted before its children: most changes lie
    // below another change (a folder above a change changes too), whose path is then extended.
    std::vector<std::string> relativePaths(records.size());
    std::unordered_map<std::int32_t, std::size_t> notedT;
    std::unordered_map<std::int32_t, std::size_t> notedF;
    for (std::size_t k = 0; k < records.size(); ++k) {
        const Record& record = records[k];
        const Snapshot& side = record.inEarlier ? F : T;
        auto& noted = record.inEarlier ? notedF : notedT;
        const std::int32_t parent = side.parents()[static_cast<std::size_t>(record.node)];
        const auto parentRecord = parent > 0 ? noted.find(parent) : noted.end();
        if (parentRecord != noted.end()) {
            const std::string& parentPath = relativePaths[parentRecord->second];
            const std::string_view name = side.names()[static_cast<std::size_t>(record.node)];
            relativePaths[k].reserve(parentPath.size() + 1 + name.size());
            relativePaths[k].append(parentPath).append("/").append(name);
        } else {
            relativePaths[k] = (record.inEarlier ? pathsF : pathsT).relativePath(record.node);
        }
        noted.emplace(record.node, k);
    }
    changes_.reserve(records.size());
    for (const std::uint32_t position : order) {
        const Record& record = records[position];
        const Snapshot& side = record.inEarlier ? F : T;
        std::string path = (record.inEarlier ? pathsF : pathsT).path(relativePaths[position]);
        changes_.push_back(SnapshotChange{record.kind, std::move(relativePaths[position]), std::move(path),
                                          !isFolderLike(side.kinds()[static_cast<std::size_t>(record.node)]),
                                          record.before, record.after, record.isUncertain,
                                          record.mayHaveCrossedThreshold});
    }

    // The first change of each path by the hash of the path; equal hashes keep the changes' order.
    changeIndex_.reserve(changes_.size());
    for (std::size_t k = 0; k < changes_.size(); ++k) {
        changeIndex_.emplace_back(std::hash<std::string_view>{}(changes_[k].relativePath), k);
    }
    std::sort(changeIndex_.begin(), changeIndex_.end());
}

void SnapshotComparison::settleThresholdCrossings(const DirectoryLister& lister) {
    for (SnapshotChange& change : changes_) ThresholdCrossing::settle(change, lister);
}

const SnapshotChange* SnapshotComparison::firstChange(std::string_view relativePath) const {
    const std::size_t hash = std::hash<std::string_view>{}(relativePath);
    auto it = std::lower_bound(changeIndex_.begin(), changeIndex_.end(), std::pair<std::size_t, std::size_t>{hash, 0});
    for (; it != changeIndex_.end() && it->first == hash; ++it) {
        if (changes_[it->second].relativePath == relativePath) return &changes_[it->second];
    }
    return nullptr;
}

bool SnapshotComparison::liesInPlaceReadByOneScan(std::string_view relativePath) const {
    return std::any_of(placesReadByOneScan_.begin(), placesReadByOneScan_.end(),
                       [&](const ReadByOneScan& place) { return isAtOrInside(relativePath, place.relativePath); });
}

PlaceChange SnapshotComparison::change(std::string_view relativePath) const {
    PlaceChange result;
    result.since = from_;
    result.until = to_;
    if (liesInPlaceReadByOneScan(relativePath)) {
        result.unknown = PlaceChange::Unknown::readByOneScan;
        return result;
    }
    if (relativePath.empty()) {
        result.bytes = saturatingSubtract(totalAfter_, totalBefore_);
        result.kind = result.bytes > 0   ? PlaceChange::Kind::grew
                      : result.bytes < 0 ? PlaceChange::Kind::shrank
                                         : PlaceChange::Kind::unchanged;
        result.isUncertain = isUncertain_;
        return result;
    }
    if (!coverageLookup_.covers(relativePath) && !coverageLookup_.reaches(relativePath)) {
        result.unknown = PlaceChange::Unknown::outsideCoverage;
        return result;
    }
    if (const SnapshotChange* listed = firstChange(relativePath)) {
        result.kind = static_cast<PlaceChange::Kind>(listed->kind);
        result.bytes = listed->difference();
        result.isUncertain = listed->isUncertain;
        result.mayHaveCrossedThreshold = listed->mayHaveCrossedThreshold;
        return result;
    }
    // Only the outermost folder that appeared or vanished is listed: what lies in it is as new, or as gone, as
    // it is. The comparison keeps no size of it; the caller gives one.
    for (std::string_view above = relativePath; above.rfind('/') != std::string_view::npos;) {
        above = above.substr(0, above.rfind('/'));
        const SnapshotChange* listed = firstChange(above);
        if (!listed) continue;
        if (listed->kind == SnapshotChange::Kind::appeared || listed->kind == SnapshotChange::Kind::disappeared) {
            result.kind = static_cast<PlaceChange::Kind>(listed->kind);
            result.isUncertain = listed->isUncertain;
            result.mayHaveCrossedThreshold = listed->mayHaveCrossedThreshold;
            return result;
        }
    }
    result.isUncertain = uncertainPaths_.contains(std::string(relativePath));
    return result;
}

std::vector<SnapshotChange> SnapshotComparison::changes(std::string_view directlyInside) const {
    std::vector<SnapshotChange> result;
    for (const SnapshotChange& change : changes_) {
        if (!change.relativePath.empty() && change.parentRelativePath() == directlyInside) result.push_back(change);
    }
    return result;
}

std::vector<SnapshotComparison::ReadByOneScan> SnapshotComparison::placesReadByOneScan(std::string_view inside) const {
    std::vector<ReadByOneScan> result;
    for (const ReadByOneScan& place : placesReadByOneScan_) {
        if (isAtOrInside(place.relativePath, inside)) result.push_back(place);
    }
    return result;
}

std::int64_t SnapshotComparison::unlistedChange(std::string_view relativePath) const {
    const PlaceChange own = change(relativePath);
    if (own.unknown) return 0;
    bool any = false;
    std::int64_t listed = 0;
    for (const SnapshotChange& change : changes_) {
        if (change.relativePath.empty() || change.parentRelativePath() != relativePath) continue;
        any = true;
        listed = saturatingAdd(listed, change.difference());
    }
    return any ? saturatingSubtract(own.bytes, listed) : 0;
}

std::vector<SnapshotChange> SnapshotComparison::grewMost(std::string_view inside, std::int64_t limit) const {
    std::vector<const SnapshotChange*> candidates;
    for (const SnapshotChange& change : changes_) {
        if (change.isUncertain || change.difference() < 1 || change.relativePath.empty()) continue;
        if (!inside.empty() && !isStrictlyInside(change.relativePath, inside)) continue;
        candidates.push_back(&change);
    }
    std::unordered_map<std::string_view, std::int64_t> largestChild;
    for (const SnapshotChange* candidate : candidates) {
        std::int64_t& largest = largestChild[candidate->parentRelativePath()];
        largest = std::max(largest, candidate->difference());
    }
    std::vector<SnapshotChange> selected;
    for (const SnapshotChange* candidate : candidates) {
        if (static_cast<std::int64_t>(selected.size()) >= limit) break;
        const auto child = largestChild.find(candidate->relativePath);
        const std::int64_t childGrowth = child == largestChild.end() ? 0 : child->second;
        // A child that explains at least half of the growth is the better answer.
        if (saturatingMultiply(childGrowth, 2) >= candidate->difference()) continue;
        const bool overlaps = std::any_of(selected.begin(), selected.end(), [&](const SnapshotChange& chosen) {
            return isStrictlyInside(chosen.relativePath, candidate->relativePath) ||
                   isStrictlyInside(candidate->relativePath, chosen.relativePath);
        });
        if (!overlaps) selected.push_back(*candidate);
    }
    return selected;
}

std::optional<SnapshotChange> SnapshotComparison::largestChange(std::string_view inside) const {
    const SnapshotChange* best = nullptr;
    for (const SnapshotChange& change : changes_) {
        if (change.relativePath.empty() || change.parentRelativePath() != inside) continue;
        if (!best || magnitude(change.difference()) > magnitude(best->difference())) best = &change;
    }
    if (!best) return std::nullopt;
    return *best;
}

bool SnapshotComparison::isUncertain(std::string_view relativePath) const {
    return uncertainPaths_.contains(std::string(relativePath));
}

bool SnapshotComparison::hasPlacesUnreadNow() const {
    return std::any_of(placesReadByOneScan_.begin(), placesReadByOneScan_.end(),
                       [](const ReadByOneScan& place) { return place.isUnreadNow; });
}

std::optional<std::int64_t> SnapshotComparison::changeOutside() const {
    if (!placesReadByOneScan_.empty() || !usedChange_) return std::nullopt;
    return saturatingSubtract(*usedChange_, saturatingSubtract(totalAfter_, totalBefore_));
}

std::optional<SnapshotComparison> SnapshotComparison::withinBudget(const Snapshot& from, const Snapshot& to) {
    try {
        return SnapshotComparison(from, to);
    } catch (const SnapshotReadingRefused&) {
        return std::nullopt;
    }
}

std::optional<std::int64_t> SnapshotComparison::change(std::string_view relativePath, const Snapshot& from,
                                                       const Snapshot& to) {
    // The comparison is let go of here, and the room it took with it.
    const SnapshotReadingBudget::Turn::Step step;
    const std::optional<SnapshotComparison> comparison = withinBudget(from, to);
    if (!comparison) return std::nullopt;
    const PlaceChange result = comparison->change(relativePath);
    if (result.unknown) return std::nullopt;
    return result.bytes;
}

bool operator==(const SnapshotComparison& a, const SnapshotComparison& b) {
    return a.from_ == b.from_ && a.to_ == b.to_ && a.totalBefore_ == b.totalBefore_ &&
           a.totalAfter_ == b.totalAfter_ && a.isUncertain_ == b.isUncertain_ &&
           a.countsFolderBlocksInOneOnly_ == b.countsFolderBlocksInOneOnly_ &&
           a.isTotalBeforeLowerBound_ == b.isTotalBeforeLowerBound_ &&
           a.isTotalAfterLowerBound_ == b.isTotalAfterLowerBound_ && a.usedChange_ == b.usedChange_ &&
           a.changes_ == b.changes_ && a.uncertainPaths_ == b.uncertainPaths_ && a.coverage_ == b.coverage_ &&
           a.placesReadByOneScan_ == b.placesReadByOneScan_;
}

}  // namespace sablemere
