#include "SablemereCore/Maps/RestBuckets.hpp"

#include <algorithm>
#include <array>
#include <bit>
#include <limits>
#include <optional>
#include <unordered_map>

#include "SablemereCore/Maps/ContentMap.hpp"
#include "SablemereCore/Maps/ContentShare.hpp"
#include "SablemereCore/Maps/DateGroup.hpp"
#include "SablemereCore/Platform/Calendar.hpp"
#include "SablemereCore/Platform/HugePages.hpp"
#include "SablemereCore/Platform/Saturating.hpp"
#include "SablemereCore/Scan/ScanTree.hpp"
#include "SablemereCore/Scan/TreeBuilder.hpp"

namespace sablemere {

namespace {

constexpr std::int64_t kMegabyte = 1'000'000;
constexpr std::int32_t kUnassigned = -1;
constexpr std::int32_t kExcluded = -2;
/// The date group of a date key that has no date.
constexpr std::int64_t kNoDateGroup = 5;

/// Rests are kept in whole megabytes, halves rounded up.
std::int64_t roundedToMegabytes(std::int64_t bytes) {
    std::int64_t megabytes = bytes / kMegabyte;
    if (bytes % kMegabyte >= kMegabyte / 2) ++megabytes;
    return saturatingMultiply(megabytes, kMegabyte);
}

/// Adds the parts of `parts` that belong to `mode` by bucket, sorted by bucket, into `out`.
template <class BucketOf>
void sharesOfEntry(std::span<const RestPart> parts, RestMode mode, const BucketOf& bucketOf, std::vector<BucketShare>& out) {
    out.clear();
    for (const RestPart& part : parts) {
        if (part.mode != mode) continue;
        const std::int64_t bucket = bucketOf(part.key);
        const auto found = std::find_if(out.begin(), out.end(), [bucket](const BucketShare& s) { return s.bucket == bucket; });
        if (found == out.end()) {
            out.push_back(BucketShare{bucket, part.bytes});
        } else {
            found->bytes = saturatingAdd(found->bytes, part.bytes);
        }
    }
    std::sort(out.begin(), out.end(), [](const BucketShare& a, const BucketShare& b) { return a.bucket < b.bucket; });
}

template <class BucketOf>
RestShares sharesOfAll(const RestBuckets& rests, RestMode mode, const BucketOf& bucketOf) {
    RestShares result;
    // No entry has more shares than parts.
    result.reserve(static_cast<std::size_t>(rests.entryCount()), rests.values.size());
    std::vector<BucketShare> entryShares;
    for (std::int64_t entry = 0; entry < rests.entryCount(); ++entry) {
        sharesOfEntry(rests.parts(entry), mode, bucketOf, entryShares);
        result.append(static_cast<std::int32_t>(entry), entryShares);
    }
    return result;
}

/// Spreads `own` bytes over `shares` in proportion, the last share taking what remains so that nothing is
/// lost to rounding (100 over three equal shares gives 33, 33 and 34), and hands each part to `add`.
template <class Add>
void spread(std::int64_t own, std::span<const BucketShare> shares, std::int64_t total, Add&& add) {
    std::int64_t remaining = own;
    for (std::size_t i = 0; i + 1 < shares.size(); ++i) {
        const std::int64_t portion = std::min(
            remaining,
            clampedInt64(static_cast<double>(own) * static_cast<double>(shares[i].bytes) / static_cast<double>(total)));
        add(shares[i].bucket, portion);
        remaining = saturatingSubtract(remaining, portion);
    }
    add(shares.back().bucket, remaining);
}

std::int64_t saturatingTotal(std::span<const BucketShare> shares) {
    std::int64_t total = 0;
    for (const BucketShare& share : shares) total = saturatingAdd(total, share.bytes);
    return total;
}

/// Counters of which only the touched ones are visited and cleared: an entry's rest fills few of them.
class SparseCounters {
public:
    explicit SparseCounters(std::size_t size) : values_(size, 0), touched_((size + 63) / 64, 0) {}

    std::size_t size() const { return values_.size(); }

    std::int64_t& operator[](std::size_t index) {
        touched_[index / 64] |= std::uint64_t{1} << (index % 64);
        return values_[index];
    }

    /// Calls `visit(index, value)` for every touched counter, by index ascending.
    template <class Visit>
    void forEach(Visit&& visit) const {
        for (std::size_t word = 0; word < touched_.size(); ++word) {
            for (std::uint64_t bits = touched_[word]; bits != 0; bits &= bits - 1) {
                const std::size_t index = word * 64 + static_cast<std::size_t>(std::countr_zero(bits));
                visit(index, values_[index]);
            }
        }
    }

    void clear() {
        forEach([this](std::size_t index, std::int64_t) { values_[index] = 0; });
        std::fill(touched_.begin(), touched_.end(), 0);
    }

private:
    std::vector<std::int64_t> values_;
    std::vector<std::uint64_t> touched_;
};

/// Whether the absolute sizes of all rows add up to less than 2^61. A node's own bytes are at most its size
/// plus its children's, so then no sum of own bytes, in any order, comes near the limits of 64 bits.
bool bytesCannotOverflow(const std::vector<std::int64_t>& allocated) {
    constexpr std::uint64_t bound = std::uint64_t{1} << 61;
    std::uint64_t sum = 0;
    for (const std::int64_t bytes : allocated) {
        sum += bytes < 0 ? 0 - static_cast<std::uint64_t>(bytes) : static_cast<std::uint64_t>(bytes);
        if (sum >= bound) return false;
    }
    return true;
}

bool partsAreNonNegative(std::span<const RestPart> parts) {
    return std::all_of(parts.begin(), parts.end(), [](const RestPart& part) { return part.bytes >= 0; });
}

/// The content part of each entry's rest: the content map's totals of the entry less those of its kept
/// nodes. When the entries form a tree of their own (every kept node is an entry and a child of the entry
/// that keeps it, as in a snapshot) and no total can overflow, that difference is exactly the content of
/// the nodes the entry owns, which the walk over them gathers here as the map itself would add them up;
/// otherwise the map is asked, one entry at a time.
class ContentRests {
public:
    ContentRests(const ScanTree& tree, const BucketMap& map, std::span<const NodeID> entries,
                 const std::vector<std::vector<NodeID>>& keptChildren, const std::vector<std::int32_t>& marks,
                 bool orderFree)
        : tree_(tree), map_(map), entries_(entries), keptChildren_(keptChildren),
          totals_(static_cast<std::size_t>(std::max<std::int64_t>(map.width(), 1))) {
        gathering_ = orderFree && canGather(marks);
    }

    void begin() {
        if (!gathering_) return;
        totals_.clear();
        entryGathered_ = true;
    }

    /// One node of the entry, with its own bytes (a folder's less its children's).
    void add(std::size_t row, bool folderLike, std::int64_t own) {
        if (!gathering_) return;
        if (!folderLike) {
            addTo(map_.categories()[row], own);
        } else if (own >= 1) {
            if (const std::span<const BucketShare> shares = usableRests(row); !shares.empty()) {
                spread(own, shares, shareTotal(shares), [&](std::int64_t bucket, std::int64_t part) { addTo(bucket, part); });
            } else {
                addTo(map_.fallbacks()[row], own);
            }
        }
    }

    /// Appends the entry's content parts, by category.
    void finish(std::size_t entry, std::vector<RestPart>& out) const {
        if (gathering_ && entryGathered_) {
            totals_.forEach([&out](std::size_t bucket, std::int64_t bytes) {
                if (bytes >= 1) out.push_back(RestPart{RestMode::content, static_cast<std::int32_t>(bucket), bytes});
            });
            return;
        }
        const std::span<const NodeID> kept =
            entry < keptChildren_.size() ? std::span<const NodeID>(keptChildren_[entry]) : std::span<const NodeID>{};
        for (const BucketShare& share : map_.shares(entries_[entry], kept, tree_)) {
            out.push_back(RestPart{RestMode::content, static_cast<std::int32_t>(share.bucket), share.bytes});
        }
    }

private:
    bool canGather(const std::vector<std::int32_t>& marks) const {
        const auto nodeCount = static_cast<std::size_t>(tree_.nodeCount());
        if (map_.isDynamic() || !map_.isFor(tree_) || map_.categories().size() != nodeCount ||
            map_.fallbacks().size() != nodeCount) {
            return false;
        }
        // The map gives nothing below a row that is no folder.
        const std::vector<NodeKind>& kinds = tree_.kinds();
        for (std::size_t row = 0; row < nodeCount; ++row) {
            if (!isFolderLike(kinds[row]) && tree_.childCountAt(row) != 0) return false;
        }
        for (const BucketShare& share : map_.rests().all()) {
            if (share.bytes < 0) return false;
        }
        if (entries_.empty()) return true;
        if (marks[static_cast<std::size_t>(entries_.front().rawValue)] != 0) return false;
        const std::vector<std::int32_t>& parents = tree_.parents();
        std::vector<bool> listed(entries_.size(), false);
        std::size_t listings = 0;
        for (std::size_t j = 0; j < entries_.size() && j < keptChildren_.size(); ++j) {
            for (const NodeID kept : keptChildren_[j]) {
                const std::int32_t index = marks[static_cast<std::size_t>(kept.rawValue)];
                if (index <= 0 || parents[static_cast<std::size_t>(kept.rawValue)] != entries_[j].rawValue) return false;
                if (listed[static_cast<std::size_t>(index)]) return false;
                listed[static_cast<std::size_t>(index)] = true;
                ++listings;
            }
        }
        return listings + 1 == entries_.size();
    }

    std::span<const BucketShare> usableRests(std::size_t row) const {
        const std::span<const BucketShare> shares = map_.rests().of(static_cast<std::int32_t>(row));
        if (shares.empty() || shareTotal(shares) < 1) return {};
        return shares;
    }

    static std::int64_t shareTotal(std::span<const BucketShare> shares) {
        std::int64_t total = 0;
        for (const BucketShare& share : shares) total = addToTotal(total, share.bytes);
        return total;
    }

    void addTo(std::int64_t bucket, std::int64_t bytes) {
        // The map refuses buckets beyond its width when it is built; should one get here all the same, the
        // entry is left to the map.
        if (bucket < 0 || bucket >= static_cast<std::int64_t>(totals_.size())) {
            entryGathered_ = false;
            return;
        }
        std::int64_t& total = totals_[static_cast<std::size_t>(bucket)];
        total = addToTotal(total, bytes);
    }

    const ScanTree& tree_;
    const BucketMap& map_;
    std::span<const NodeID> entries_;
    const std::vector<std::vector<NodeID>>& keptChildren_;
    bool gathering_ = false;
    bool entryGathered_ = false;
    SparseCounters totals_;
};

}  // namespace

std::span<const RestPart> RestBuckets::parts(std::int64_t entry) const {
    if (entry < 0 || entry >= entryCount()) return {};
    const std::int64_t begin = starts[static_cast<std::size_t>(entry)];
    const std::int64_t end = starts[static_cast<std::size_t>(entry) + 1];
    // Malformed boundaries read as an empty entry rather than as memory outside the parts.
    if (begin < 0 || end < begin || end > static_cast<std::int64_t>(values.size())) return {};
    return std::span<const RestPart>(values).subspan(static_cast<std::size_t>(begin), static_cast<std::size_t>(end - begin));
}

void RestBuckets::append(std::span<const RestPart> parts) {
    for (const RestPart& part : parts) {
        if (part.bytes >= 1) values.push_back(part);
    }
    starts.push_back(static_cast<std::int32_t>(values.size()));
}

RestShares RestBuckets::shares(RestMode mode) const {
    return sharesOfAll(*this, mode, [](std::int32_t key) { return static_cast<std::int64_t>(key); });
}

RestShares RestBuckets::shares(RestMode mode, const std::function<std::int64_t(std::int32_t)>& mappingKeys) const {
    return sharesOfAll(*this, mode, mappingKeys);
}

RestShares RestBuckets::dateGroupShares(RestMode mode, std::span<const std::int32_t> days) const {
    return sharesOfAll(*this, mode, [days](std::int32_t key) -> std::int64_t {
        if (key == kNoLocalDay) return kNoDateGroup;
        for (std::size_t j = 0; j < days.size(); ++j) {
            if (key >= days[j]) return std::min<std::int64_t>(static_cast<std::int64_t>(j), rawValue(DateGroup::older));
        }
        return rawValue(DateGroup::older);
    });
}

std::vector<std::int32_t> RestBuckets::dateKeys(std::span<const RestPart> values) {
    std::vector<std::int32_t> keys;
    for (const RestPart& part : values) {
        if (part.mode == RestMode::modified || part.mode == RestMode::created) keys.push_back(part.key);
    }
    std::sort(keys.begin(), keys.end());
    keys.erase(std::unique(keys.begin(), keys.end()), keys.end());
    return keys;
}

std::vector<ContentShare> RestBuckets::contentShares(std::int64_t entry) const {
    std::vector<ContentShare> result;
    for (const RestPart& part : parts(entry)) {
        if (part.mode != RestMode::content) continue;
        if (part.key < 0 || part.key > 255) continue;
        if (const auto category = contentCategory(static_cast<std::uint8_t>(part.key))) {
            result.push_back(ContentShare{*category, part.bytes});
        }
    }
    return result;
}

void RestBuckets::appendContentShares(std::span<const ContentShare> shares) {
    std::vector<RestPart> parts;
    parts.reserve(shares.size());
    for (const ContentShare& share : shares) parts.push_back(RestPart{RestMode::content, rawValue(share.category), share.bytes});
    append(parts);
}

RestBuckets::RestBuckets(const ScanTree& tree, const ContentMap& content, std::span<const NodeID> entries,
                         const std::vector<std::vector<NodeID>>& keptChildren, Date referenceDate,
                         const Calendar& calendar) {
    const std::size_t entryTotal = entries.size();
    const auto nodeCount = static_cast<std::size_t>(tree.nodeCount());
    const auto keptOf = [&](std::size_t j) -> std::span<const NodeID> {
        return j < keptChildren.size() ? std::span<const NodeID>(keptChildren[j]) : std::span<const NodeID>{};
    };

    const DateGroupBoundaries::RestCuts cuts = DateGroupBoundaries::restCuts(referenceDate, calendar);
    const auto cutCount = static_cast<std::int64_t>(cuts.seconds.size());
    const std::int64_t noDateSlot = cutCount + 1;
    const std::int64_t slotsPerDate = cutCount + 2;
    const std::int64_t createdBase = slotsPerDate;
    const std::int64_t hiddenBase = 2 * slotsPerDate;
    // One entry's counters at a time: its region is gathered whole before the next entry begins.
    SparseCounters counters(static_cast<std::size_t>(2 * slotsPerDate + 2));

    // A tree rebuilt from a snapshot carries the rests of its folders; their date keys are day numbers,
    // which are put back into the slots of these cuts through the local midnight of each day.
    const bool treeHasRests = tree.rests() != nullptr;
    RestShares modifiedShares, createdShares, hiddenShares;
    if (treeHasRests) {
        std::unordered_map<std::int32_t, std::int64_t> slotOfDay;
        const auto slotOfKey = [&](std::int32_t day) -> std::int64_t {
            const auto [found, inserted] = slotOfDay.try_emplace(day, 0);
            if (inserted) {
                // A day without a date reads as no date, the last slot.
                found->second = DateGroupBoundaries::slot(referenceSecondsFrom(dateOfLocalDay(day, calendar)), cuts.seconds);
            }
            return found->second;
        };
        modifiedShares = tree.rests()->shares(RestMode::modified, slotOfKey);
        createdShares = tree.rests()->shares(RestMode::created, slotOfKey);
        // Any key but 0 reads as hidden, so that a damaged key cannot reach past the two hidden counters.
        hiddenShares = tree.rests()->shares(RestMode::hidden, [](std::int32_t key) -> std::int64_t { return key == 0 ? 0 : 1; });
    }

    // Every node belongs to at most one entry: the nearest entry above it, unless a kept child lies between.
    // Only the entries and the kept nodes are marked; an entry's nodes are found by walking down from it
    // and stopping at marked nodes.
    std::vector<std::int32_t> marks;
    reserveFresh(marks, nodeCount);
    marks.assign(nodeCount, kUnassigned);
    for (std::size_t j = 0; j < entryTotal; ++j) {
        for (const NodeID kept : keptOf(j)) {
            checkNode(kept, tree.nodeCount(), "RestBuckets::RestBuckets");
            marks[static_cast<std::size_t>(kept.rawValue)] = kExcluded;
        }
    }
    for (std::size_t j = 0; j < entryTotal; ++j) {
        checkNode(entries[j], tree.nodeCount(), "RestBuckets::RestBuckets");
        marks[static_cast<std::size_t>(entries[j].rawValue)] = static_cast<std::int32_t>(j);
    }

    const std::vector<std::int64_t>& allocated = tree.allocated();
    const std::vector<NodeKind>& kinds = tree.kinds();
    const std::vector<std::int32_t>& childStart = tree.childStart();
    const std::vector<std::int32_t>& orderedChildren = tree.orderedChildren();
    const std::vector<std::int32_t>& modified = tree.modifiedSeconds();
    const std::vector<std::int32_t>& created = tree.createdSeconds();
    const std::vector<std::uint8_t>& hidden = tree.finderHidden();
    const auto childrenOf = [&](std::size_t row) {
        return std::span<const std::int32_t>(orderedChildren)
            .subspan(static_cast<std::size_t>(childStart[row]), static_cast<std::size_t>(tree.childCountAt(row)));
    };
    const auto hiddenFlag = [&](std::size_t row) -> std::int64_t {
        return row < hidden.size() && (hidden[row] & 2) != 0 ? 1 : 0;
    };

    // While no sum can reach the limits of 64 bits, the order in which a rest's bytes are added does not
    // matter; otherwise (sizes held at the largest value, negative stored parts) the nodes of an entry are
    // taken in row order, as a walk over all rows would take them.
    const bool orderFree = bytesCannotOverflow(allocated) && (!treeHasRests || partsAreNonNegative(tree.rests()->values));
    // Another tree's content map would be read by this tree's rows: it gets a map of its own instead.
    std::optional<ContentMap> ownContent;
    if (!content.isFor(tree)) ownContent.emplace(tree);
    const BucketMap& contentBuckets = (ownContent ? *ownContent : content).map();
    ContentRests contentRests(tree, contentBuckets, entries, keptChildren, marks, orderFree);

    const auto addAt = [&](std::int64_t index, std::int64_t bytes) {
        std::int64_t& counter = counters[static_cast<std::size_t>(index)];
        counter = saturatingAdd(counter, bytes);
    };
    // The slot as DateGroupBoundaries::slot finds it (the number of cuts at or before the date), counted
    // without branches over a fixed row of cuts: it runs twice per node, and a bisection over random dates
    // mispredicts. There are at most 8 cuts (4 boundaries of 2 days); the row is filled up with the largest
    // value, which only the largest date reaches, and the count is capped.
    std::array<ReferenceSeconds, 8> cutRow;
    cutRow.fill(std::numeric_limits<ReferenceSeconds>::max());
    const bool cutsFitTheRow = cuts.seconds.size() <= cutRow.size();
    if (cutsFitTheRow) std::copy(cuts.seconds.begin(), cuts.seconds.end(), cutRow.begin());
    const auto slotOf = [&](std::int32_t seconds) -> std::int64_t {
        if (!cutsFitTheRow) return DateGroupBoundaries::slot(seconds, cuts.seconds);
        std::int64_t slot = 0;
        for (const ReferenceSeconds cut : cutRow) slot += cut <= seconds ? 1 : 0;
        slot = std::min(slot, cutCount);
        return seconds == noReferenceDate ? noDateSlot : slot;
    };
    const auto addShares = [&](const RestShares& shares, std::size_t row, std::int64_t own, std::int64_t ownSlot,
                               std::int64_t base) {
        const std::span<const BucketShare> found = shares.of(static_cast<std::int32_t>(row));
        if (!found.empty()) {
            if (const std::int64_t total = saturatingTotal(found); total >= 1) {
                spread(own, found, total, [&](std::int64_t slot, std::int64_t part) { addAt(base + slot, part); });
                return;
            }
        }
        addAt(base + ownSlot, own);
    };
    const auto addNode = [&](std::size_t row) {
        const bool folderLike = isFolderLike(kinds[row]);
        std::int64_t own = allocated[row];
        if (folderLike) {
            std::int64_t children = 0;
            for (const std::int32_t child : childrenOf(row)) {
                children = saturatingAdd(children, allocated[static_cast<std::size_t>(child)]);
            }
            own = saturatingSubtract(own, children);
        }
        contentRests.add(row, folderLike, own);
        if (own < 1) return;

        const std::int64_t modifiedSlot = slotOf(row < modified.size() ? modified[row] : noReferenceDate);
        const std::int64_t createdSlot = slotOf(row < created.size() ? created[row] : noReferenceDate);
        if (treeHasRests && folderLike) {
            addShares(modifiedShares, row, own, modifiedSlot, 0);
            addShares(createdShares, row, own, createdSlot, createdBase);
            addShares(hiddenShares, row, own, hiddenFlag(row), hiddenBase);
        } else {
            addAt(modifiedSlot, own);
            addAt(createdBase + createdSlot, own);
            addAt(hiddenBase + hiddenFlag(row), own);
        }
    };

    // A slot is keyed by the day of the cut that opens it; the slot before the first cut by the day before.
    const auto keyOfSlot = [&](std::int64_t slot) -> std::int32_t {
        if (slot == noDateSlot) return kNoLocalDay;
        if (slot == 0) return cuts.days.front() - 1;
        return cuts.days[static_cast<std::size_t>(slot - 1)];
    };

    reserveFresh(starts, entryTotal + 1);
    // Parts run to several per entry and take tens of megabytes for a large tree: the column is faulted in
    // by huge pages where the system has them. Room for eight an entry leaves most trees' parts written in
    // place, as growing copies them all into fresh memory; what is not written is never faulted in.
    reserveFresh(values, entryTotal * 8);
    std::vector<std::int32_t> stack;
    std::vector<std::int32_t> region;
    std::vector<RestPart> entryParts;
    for (std::size_t j = 0; j < entryTotal; ++j) {
        counters.clear();
        contentRests.begin();
        const auto entryRow = static_cast<std::size_t>(entries[j].rawValue);
        // An entry named twice owns its nodes under its last index only.
        if (marks[entryRow] == static_cast<std::int32_t>(j)) {
            stack.assign(1, static_cast<std::int32_t>(entryRow));
            region.clear();
            while (!stack.empty()) {
                const auto row = static_cast<std::size_t>(stack.back());
                stack.pop_back();
                if (orderFree) {
                    addNode(row);
                } else {
                    region.push_back(static_cast<std::int32_t>(row));
                }
                // A node taken is marked as the entry's, so that even a damaged tree is walked once.
                for (const std::int32_t child : childrenOf(row)) {
                    std::int32_t& mark = marks[static_cast<std::size_t>(child)];
                    if (mark != kUnassigned) continue;
                    mark = static_cast<std::int32_t>(j);
                    stack.push_back(child);
                }
            }
            if (!orderFree) {
                std::sort(region.begin(), region.end());
                for (const std::int32_t row : region) addNode(static_cast<std::size_t>(row));
            }
        }

        entryParts.clear();
        contentRests.finish(j, entryParts);
        // The counters lie modified slots first, then created slots, then the two hidden states.
        std::size_t hiddenParts = 0;
        counters.forEach([&](std::size_t index, std::int64_t bytes) {
            if (bytes < 1) return;
            const auto at = static_cast<std::int64_t>(index);
            if (at < createdBase) {
                entryParts.push_back(RestPart{RestMode::modified, keyOfSlot(at), bytes});
            } else if (at < hiddenBase) {
                entryParts.push_back(RestPart{RestMode::created, keyOfSlot(at - createdBase), bytes});
            } else {
                entryParts.push_back(RestPart{RestMode::hidden, static_cast<std::int32_t>(at - hiddenBase), bytes});
                ++hiddenParts;
            }
        });
        // A rest that is hidden exactly as its folder is says nothing the folder's own flag does not.
        if (hiddenParts == 1 && entryParts.back().key == hiddenFlag(entryRow)) {
            entryParts.pop_back();
        }
        for (RestPart& part : entryParts) part.bytes = roundedToMegabytes(part.bytes);
        reserveAhead(values, entryParts.size());
        append(entryParts);
    }
}

}  // namespace sablemere
