#include "SablemereCore/Maps/RestBuckets.hpp"

#include <algorithm>
#include <unordered_map>

#include "SablemereCore/Maps/ContentMap.hpp"
#include "SablemereCore/Maps/ContentShare.hpp"
#include "SablemereCore/Maps/DateGroup.hpp"
#include "SablemereCore/Platform/Calendar.hpp"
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
    std::vector<BucketShare> entryShares;
    for (std::int64_t entry = 0; entry < rests.entryCount(); ++entry) {
        sharesOfEntry(rests.parts(entry), mode, bucketOf, entryShares);
        if (!entryShares.empty()) result.emplace(static_cast<std::int32_t>(entry), entryShares);
    }
    return result;
}

/// Spreads `own` bytes over the slots of `shares` in proportion, the last share taking what remains so
/// that nothing is lost to rounding (100 over three equal shares gives 33, 33 and 34).
void spread(std::int64_t own, const std::vector<BucketShare>& shares, std::int64_t total, std::int64_t* counters) {
    std::int64_t remaining = own;
    for (std::size_t i = 0; i + 1 < shares.size(); ++i) {
        const std::int64_t portion = std::min(
            remaining,
            clampedInt64(static_cast<double>(own) * static_cast<double>(shares[i].bytes) / static_cast<double>(total)));
        counters[shares[i].bucket] = saturatingAdd(counters[shares[i].bucket], portion);
        remaining -= portion;
    }
    counters[shares.back().bucket] = saturatingAdd(counters[shares.back().bucket], remaining);
}

std::int64_t saturatingTotal(const std::vector<BucketShare>& shares) {
    std::int64_t total = 0;
    for (const BucketShare& share : shares) total = saturatingAdd(total, share.bytes);
    return total;
}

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
    const auto rowWidth = static_cast<std::size_t>(2 * slotsPerDate + 2);
    std::vector<std::int64_t> counters(entryTotal * rowWidth, 0);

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
    std::vector<std::int32_t> marks(nodeCount, kUnassigned);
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
    const std::vector<std::int32_t>& parents = tree.parents();
    for (std::size_t row = 1; row < nodeCount; ++row) {
        if (marks[row] == kUnassigned) marks[row] = marks[static_cast<std::size_t>(parents[row])];
    }

    const std::vector<std::int64_t>& allocated = tree.allocated();
    const std::vector<NodeKind>& kinds = tree.kinds();
    const std::vector<std::int32_t>& modified = tree.modifiedSeconds();
    const std::vector<std::int32_t>& created = tree.createdSeconds();
    const std::vector<std::uint8_t>& hidden = tree.finderHidden();
    const auto hiddenFlag = [&](std::size_t row) -> std::int64_t {
        return row < hidden.size() && (hidden[row] & 2) != 0 ? 1 : 0;
    };
    const auto addShares = [&](const RestShares& shares, std::size_t row, std::int64_t own, std::int64_t ownSlot,
                               std::int64_t* block) {
        const auto found = shares.find(static_cast<std::int32_t>(row));
        if (found != shares.end() && !found->second.empty()) {
            if (const std::int64_t total = saturatingTotal(found->second); total >= 1) {
                spread(own, found->second, total, block);
                return;
            }
        }
        block[ownSlot] = saturatingAdd(block[ownSlot], own);
    };

    for (std::size_t row = 0; row < nodeCount; ++row) {
        const std::int32_t mark = marks[row];
        if (mark < 0) continue;
        const bool folderLike = isFolderLike(kinds[row]);
        std::int64_t own = allocated[row];
        if (folderLike) {
            std::int64_t children = 0;
            for (const std::int32_t child : tree.childSlice(NodeID{static_cast<std::int32_t>(row)})) {
                children = saturatingAdd(children, allocated[static_cast<std::size_t>(child)]);
            }
            own = saturatingSubtract(own, children);
        }
        if (own < 1) continue;

        const std::int64_t modifiedSlot =
            DateGroupBoundaries::slot(row < modified.size() ? modified[row] : noReferenceDate, cuts.seconds);
        const std::int64_t createdSlot =
            DateGroupBoundaries::slot(row < created.size() ? created[row] : noReferenceDate, cuts.seconds);
        std::int64_t* entryCounters = counters.data() + static_cast<std::size_t>(mark) * rowWidth;
        if (treeHasRests && folderLike) {
            addShares(modifiedShares, row, own, modifiedSlot, entryCounters);
            addShares(createdShares, row, own, createdSlot, entryCounters + createdBase);
            addShares(hiddenShares, row, own, hiddenFlag(row), entryCounters + hiddenBase);
        } else {
            entryCounters[modifiedSlot] = saturatingAdd(entryCounters[modifiedSlot], own);
            entryCounters[createdBase + createdSlot] = saturatingAdd(entryCounters[createdBase + createdSlot], own);
            const std::int64_t h = hiddenBase + hiddenFlag(row);
            entryCounters[h] = saturatingAdd(entryCounters[h], own);
        }
    }

    // A slot is keyed by the day of the cut that opens it; the slot before the first cut by the day before.
    const auto keyOfSlot = [&](std::int64_t slot) -> std::int32_t {
        if (slot == noDateSlot) return kNoLocalDay;
        if (slot == 0) return cuts.days.front() - 1;
        return cuts.days[static_cast<std::size_t>(slot - 1)];
    };

    starts.reserve(entryTotal + 1);
    std::vector<RestPart> entryParts;
    for (std::size_t j = 0; j < entryTotal; ++j) {
        entryParts.clear();
        for (const BucketShare& share : content.map().shares(entries[j], keptOf(j), tree)) {
            entryParts.push_back(RestPart{RestMode::content, static_cast<std::int32_t>(share.bucket), share.bytes});
        }
        const std::int64_t* entryCounters = counters.data() + j * rowWidth;
        for (const auto& [mode, base] : {std::pair{RestMode::modified, std::int64_t{0}}, std::pair{RestMode::created, createdBase}}) {
            for (std::int64_t slot = 0; slot < slotsPerDate; ++slot) {
                if (const std::int64_t bytes = entryCounters[base + slot]; bytes >= 1) {
                    entryParts.push_back(RestPart{mode, keyOfSlot(slot), bytes});
                }
            }
        }
        std::size_t hiddenParts = 0;
        for (std::int32_t flag = 0; flag < 2; ++flag) {
            if (const std::int64_t bytes = entryCounters[hiddenBase + flag]; bytes >= 1) {
                entryParts.push_back(RestPart{RestMode::hidden, flag, bytes});
                ++hiddenParts;
            }
        }
        // A rest that is hidden exactly as its folder is says nothing the folder's own flag does not.
        if (hiddenParts == 1 &&
            entryParts.back().key == hiddenFlag(static_cast<std::size_t>(entries[j].rawValue))) {
            entryParts.pop_back();
        }
        for (RestPart& part : entryParts) part.bytes = roundedToMegabytes(part.bytes);
        append(entryParts);
    }
}

}  // namespace sablemere
