#include "SablemereCore/History/SnapshotComparison.hpp"

#include <algorithm>
#include <bit>
#include <functional>
#include <limits>

#include "SablemereCore/History/Snapshot.hpp"
#include "SablemereCore/Platform/Saturating.hpp"
#include "SablemereCore/Platform/Text.hpp"

namespace sablemere {

namespace {

constexpr NodeFlags kContentsUnread = NodeFlags::contentsUnread;

bool isASCII(std::string_view text) {
    return std::all_of(text.begin(), text.end(), [](char c) { return (static_cast<unsigned char>(c) & 0x80) == 0; });
}

/// Names match by canonical equivalence, so the hash is taken of the composed form; plain ASCII is
/// its own composed form and needs no copy.
std::size_t nameHash(std::string_view name) {
    if (isASCII(name)) return std::hash<std::string_view>{}(name);
    return std::hash<std::string>{}(composedForm(name));
}

std::size_t keyHash(std::int32_t parent, std::string_view name) {
    const std::size_t h = nameHash(name);
    return h ^ (static_cast<std::size_t>(static_cast<std::uint32_t>(parent)) * 0x9E3779B97F4A7C15ULL + (h << 6) + (h >> 2));
}

/// The nodes of the earlier snapshot by (parent index, name): open addressing over node indexes, sized
/// once for the snapshot, so filling it allocates nothing per node.
class KeyTable {
public:
    explicit KeyTable(const Snapshot& snapshot) : snapshot_(snapshot) {
        const auto n = static_cast<std::size_t>(snapshot.nodeCount());
        const std::size_t capacity = std::bit_ceil(std::max<std::size_t>(16, n * 2));
        mask_ = capacity - 1;
        slots_.assign(capacity, -1);
        hashes_.resize(capacity);
        for (std::int32_t node = 0; node < snapshot.nodeCount(); ++node) insert(node);
    }

    std::int32_t find(std::int32_t parent, std::string_view name) const {
        const std::size_t hash = keyHash(parent, name);
        for (std::size_t slot = hash & mask_;; slot = (slot + 1) & mask_) {
            const std::int32_t node = slots_[slot];
            if (node < 0) return -1;
            if (hashes_[slot] == hash && matches(node, parent, name)) return node;
        }
    }

private:
    void insert(std::int32_t node) {
        const std::int32_t parent = snapshot_.parents()[static_cast<std::size_t>(node)];
        const std::string_view name = snapshot_.names()[static_cast<std::size_t>(node)];
        const std::size_t hash = keyHash(parent, name);
        for (std::size_t slot = hash & mask_;; slot = (slot + 1) & mask_) {
            const std::int32_t existing = slots_[slot];
            // A later node under the same key replaces the earlier one.
            if (existing < 0 || (hashes_[slot] == hash && matches(existing, parent, name))) {
                slots_[slot] = node;
                hashes_[slot] = hash;
                return;
            }
        }
    }

    bool matches(std::int32_t node, std::int32_t parent, std::string_view name) const {
        return snapshot_.parents()[static_cast<std::size_t>(node)] == parent &&
               equalComposed(snapshot_.names()[static_cast<std::size_t>(node)], name);
    }

    const Snapshot& snapshot_;
    std::size_t mask_ = 0;
    std::vector<std::int32_t> slots_;
    std::vector<std::size_t> hashes_;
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

/// Whether the path is a covered root or lies above one. The coverage's own `reaches` leaves out a root
/// equal to the path; here such a root must count too, since a folder that both scans were asked to read
/// (and the compared root) is compared, never set apart as read by one scan.
bool holdsOrReachesRoot(const ScanCoverage& coverage, std::string_view relativePath) {
    if (coverage.roots.empty()) return false;
    if (relativePath.empty() || coverage.reaches(relativePath)) return true;
    return std::any_of(coverage.roots.begin(), coverage.roots.end(),
                       [&](const std::string& root) { return equalComposed(root, relativePath); });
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
    const Snapshot* operator->() const { return view_; }

private:
    std::optional<Snapshot> copy_;
    const Snapshot* view_ = nullptr;
};

}  // namespace

SnapshotComparison::SnapshotComparison(const Snapshot& from, const Snapshot& to)
    : coverage_(ScanCoverage::overlap(to.coverage(), from.coverage())) {
    const Restricted f(from, coverage_);
    const Restricted t(to, coverage_);
    compare(*f, *t);
}

void SnapshotComparison::compare(const Snapshot& F, const Snapshot& T) {
    const std::int64_t threshold = std::max(F.threshold(), T.threshold());
    from_ = F.date();
    to_ = T.date();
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

    // Matching: a parent is always matched before its children, so nothing below an unmatched
    // folder is matched and identity is the relative path.
    std::vector<std::int32_t> match(nT, -1);
    std::vector<bool> matchedF(nF, false);
    if (nT > 0 && nF > 0) {
        const KeyTable table(F);
        match[0] = 0;
        matchedF[0] = true;
        for (std::size_t j = 1; j < nT; ++j) {
            const std::int32_t parentMatch = match[static_cast<std::size_t>(parentsT[j])];
            if (parentMatch < 0) continue;
            const std::int32_t m = table.find(parentMatch, T.names()[j]);
            match[j] = m;
            if (m >= 0) matchedF[static_cast<std::size_t>(m)] = true;
        }
    }

    std::vector<std::int64_t> sizeF(nF);
    std::vector<std::int64_t> sizeT(nT);
    for (std::size_t i = 0; i < nF; ++i) sizeF[i] = comparedSize(F.allocated()[i], threshold);
    for (std::size_t j = 0; j < nT; ++j) sizeT[j] = comparedSize(T.allocated()[j], threshold);

    // Places read by one scan: a folder whose contents one scan read and the other did not cannot be
    // compared, and its size is taken out of everything above it on both sides.
    std::vector<bool> placeT(nT, false);
    std::vector<bool> underT(nT, false);
    std::vector<bool> aboveT(nT, false);
    std::vector<bool> placeF(nF, false);
    for (std::size_t j = 0; j < nT; ++j) {
        if (j > 0) {
            const auto parent = static_cast<std::size_t>(parentsT[j]);
            underT[j] = placeT[parent] || underT[parent];
        }
        const std::int32_t m = match[j];
        if (underT[j] || m < 0) continue;
        const auto mi = static_cast<std::size_t>(m);
        if (flagsT[j].intersects(kContentsUnread) == flagsF[mi].intersects(kContentsUnread)) continue;
        const std::int64_t bytes = std::max(sizeT[j], sizeF[mi]);
        if (bytes < 1) continue;
        std::string relativePath = T.relativePath(static_cast<std::int32_t>(j));
        if (holdsOrReachesRoot(coverage_, relativePath)) continue;

        placeT[j] = true;
        placeF[mi] = true;
        const std::int64_t takenT = sizeT[j];
        for (std::int32_t a = parentsT[j]; a >= 0; a = parentsT[static_cast<std::size_t>(a)]) {
            sizeT[static_cast<std::size_t>(a)] = saturatingSubtract(sizeT[static_cast<std::size_t>(a)], takenT);
            aboveT[static_cast<std::size_t>(a)] = true;
        }
        const std::int64_t takenF = sizeF[mi];
        for (std::int32_t a = parentsF[mi]; a >= 0; a = parentsF[static_cast<std::size_t>(a)]) {
            sizeF[static_cast<std::size_t>(a)] = saturatingSubtract(sizeF[static_cast<std::size_t>(a)], takenF);
        }
        placesReadByOneScan_.push_back(ReadByOneScan{std::move(relativePath), T.path(static_cast<std::int32_t>(j)),
                                                     bytes, flagsT[j].intersects(kContentsUnread)});
    }
    std::vector<bool> underF(nF, false);
    for (std::size_t i = 0; i < nF; ++i) {
        underF[i] = placeF[i] || (i > 0 && (placeF[static_cast<std::size_t>(parentsF[i])] ||
                                            underF[static_cast<std::size_t>(parentsF[i])]));
    }
    std::stable_sort(placesReadByOneScan_.begin(), placesReadByOneScan_.end(),
                     [](const ReadByOneScan& a, const ReadByOneScan& b) { return a.bytes > b.bytes; });

    totalBefore_ = nF > 0 ? sizeF[0] : 0;
    totalAfter_ = nT > 0 ? sizeT[0] : 0;
    isUncertain_ = (nF > 0 && F.isUncertain(0)) || (nT > 0 && T.isUncertain(0)) || !placesReadByOneScan_.empty();

    for (std::size_t i = 0; i < nF; ++i) {
        if (F.isUncertain(static_cast<std::int32_t>(i))) uncertainPaths_.insert(F.relativePath(static_cast<std::int32_t>(i)));
    }
    for (std::size_t j = 0; j < nT; ++j) {
        if (aboveT[j] || T.isUncertain(static_cast<std::int32_t>(j))) {
            uncertainPaths_.insert(T.relativePath(static_cast<std::int32_t>(j)));
        }
    }

    const auto record = [&](SnapshotChange::Kind kind, const Snapshot& side, std::size_t node,
                            std::optional<std::int64_t> before, std::optional<std::int64_t> after, bool uncertain) {
        const auto index = static_cast<std::int32_t>(node);
        changes_.push_back(SnapshotChange{kind, side.relativePath(index), side.path(index),
                                          !isFolderLike(side.kinds()[node]), before, after, uncertain});
    };
    for (std::size_t j = 0; j < nT; ++j) {
        if (placeT[j] || underT[j]) continue;
        const std::int32_t m = match[j];
        if (m < 0) {
            // Only the topmost item of a new branch is listed.
            if (sizeT[j] >= 1 && (j == 0 || match[static_cast<std::size_t>(parentsT[j])] >= 0)) {
                record(SnapshotChange::Kind::appeared, T, j, std::nullopt, sizeT[j],
                       T.isUncertain(static_cast<std::int32_t>(j)));
            }
            continue;
        }
        const auto mi = static_cast<std::size_t>(m);
        if (sizeT[j] == sizeF[mi]) continue;
        record(sizeT[j] > sizeF[mi] ? SnapshotChange::Kind::grew : SnapshotChange::Kind::shrank, T, j, sizeF[mi],
               sizeT[j], T.isUncertain(static_cast<std::int32_t>(j)) || F.isUncertain(m) || aboveT[j]);
    }
    for (std::size_t i = 0; i < nF; ++i) {
        if (matchedF[i] || underF[i]) continue;
        if (sizeF[i] >= 1 && (i == 0 || matchedF[static_cast<std::size_t>(parentsF[i])])) {
            record(SnapshotChange::Kind::disappeared, F, i, sizeF[i], std::nullopt,
                   F.isUncertain(static_cast<std::int32_t>(i)));
        }
    }
    std::stable_sort(changes_.begin(), changes_.end(), [](const SnapshotChange& a, const SnapshotChange& b) {
        if (a.isUncertain != b.isUncertain) return !a.isUncertain;
        return magnitude(a.difference()) > magnitude(b.difference());
    });

    changeIndex_.reserve(changes_.size());
    for (std::size_t k = 0; k < changes_.size(); ++k) {
        const std::string& path = changes_[k].relativePath;
        const std::size_t hash = std::hash<std::string_view>{}(path);
        const auto [first, last] = changeIndex_.equal_range(hash);
        const bool seen = std::any_of(first, last, [&](const auto& entry) { return changes_[entry.second].relativePath == path; });
        if (!seen) changeIndex_.emplace(hash, k);
    }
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
    if (!coverage_.covers(relativePath) && !coverage_.reaches(relativePath)) {
        result.unknown = PlaceChange::Unknown::outsideCoverage;
        return result;
    }
    const auto [first, last] = changeIndex_.equal_range(std::hash<std::string_view>{}(relativePath));
    for (auto it = first; it != last; ++it) {
        const SnapshotChange& listed = changes_[it->second];
        if (listed.relativePath != relativePath) continue;
        result.kind = static_cast<PlaceChange::Kind>(listed.kind);
        result.bytes = listed.difference();
        result.isUncertain = listed.isUncertain;
        return result;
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

std::optional<std::int64_t> SnapshotComparison::change(std::string_view relativePath, const Snapshot& from,
                                                       const Snapshot& to) {
    const PlaceChange result = SnapshotComparison(from, to).change(relativePath);
    if (result.unknown) return std::nullopt;
    return result.bytes;
}

bool operator==(const SnapshotComparison& a, const SnapshotComparison& b) {
    return a.from_ == b.from_ && a.to_ == b.to_ && a.totalBefore_ == b.totalBefore_ &&
           a.totalAfter_ == b.totalAfter_ && a.isUncertain_ == b.isUncertain_ && a.usedChange_ == b.usedChange_ &&
           a.changes_ == b.changes_ && a.uncertainPaths_ == b.uncertainPaths_ && a.coverage_ == b.coverage_ &&
           a.placesReadByOneScan_ == b.placesReadByOneScan_;
}

}  // namespace sablemere
