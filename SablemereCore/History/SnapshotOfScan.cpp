// Making a snapshot from a finished scan, and its two files.
#include <cstdio>
#include <cstdlib>
#include <utility>

#include "SablemereCore/History/Snapshot.hpp"
#include "SablemereCore/Maps/ContentMap.hpp"
#include "SablemereCore/Maps/DateGroup.hpp"
#include "SablemereCore/Maps/RestBuckets.hpp"
#include "SablemereCore/Platform/Calendar.hpp"
#include "SablemereCore/Platform/LocalDayCounter.hpp"
#include "SablemereCore/Platform/HugePages.hpp"
#include "SablemereCore/Platform/ReferenceDate.hpp"
#include "SablemereCore/Scan/ScanTree.hpp"

namespace sablemere {

namespace {

constexpr std::int64_t kPreciseUnit = 100'000;

std::int32_t dayOfSeconds(std::int32_t seconds, LocalDayCounter& days) {
    if (seconds == noReferenceDate) return kNoLocalDay;
    return days.dayNumber(seconds);
}

std::int32_t at(const std::vector<std::int32_t>& column, std::size_t row) {
    return row < column.size() ? column[row] : noReferenceDate;
}

}  // namespace

Snapshot Snapshot::ofScan(const ScanTree& tree, const ContentMap* content, std::int64_t threshold, Date date,
                          std::optional<VolumeCapacity> volume, const Calendar& calendar, NodeID top) {
    std::optional<ContentMap> ownContent;
    // A content map made for another tree (an earlier scan of the same place, as many rows) is not taken.
    if (!content || !content->isFor(tree)) {
        // Whatever the snapshot threshold, the content map keeps totals from the standard storage threshold.
        ownContent.emplace(tree, ContentMap::kDefaultThreshold);
        content = &*ownContent;
    }

    const auto& kinds = tree.kinds();
    const auto& nodeFlags = tree.nodeFlags();
    const auto& allocatedColumn = tree.allocated();
    const auto& logicalColumn = tree.logical();
    const auto& modified = tree.modifiedSeconds();
    const auto& oldest = tree.oldestSeconds();
    const auto& created = tree.createdSeconds();
    const auto& finderHidden = tree.finderHidden();

    // First the order: which tree rows become nodes, under which parent, with which kept children. Only
    // folder-like rows become nodes: the columns are reserved for all of them at once, as columns grown on
    // the way are copied into fresh memory at every step.
    std::size_t folderRows = 0;
    for (const NodeKind kind : kinds) folderRows += isFolderLike(kind) ? 1 : 0;
    std::vector<NodeID> entries;
    std::vector<std::int32_t> parentIndices;
    std::vector<std::vector<NodeID>> keptChildren;
    reserveFresh(entries, folderRows);
    reserveFresh(parentIndices, folderRows);
    reserveFresh(keptChildren, folderRows);
    std::size_t nameBytes = 0;
    std::vector<std::pair<std::int32_t, std::int32_t>> stack{{top.rawValue, -1}};  // (tree row, snapshot parent)
    std::vector<NodeID> kept;
    while (!stack.empty()) {
        const auto [t, parent] = stack.back();
        stack.pop_back();
        const auto index = static_cast<std::int32_t>(entries.size());
        entries.push_back(NodeID{t});
        parentIndices.push_back(parent);
        nameBytes += tree.names()[static_cast<std::size_t>(t)].size();
        kept.clear();
        // Packages are kept whole: nothing inside one gets a node of its own.
        if (kinds[static_cast<std::size_t>(t)] == NodeKind::directory) {
            for (const std::int32_t child : tree.childSlice(NodeID{t})) {
                const auto c = static_cast<std::size_t>(child);
                if (!isFolderLike(kinds[c])) continue;
                if (allocatedColumn[c] >= threshold || nodeFlags[c].contains(NodeFlags::allocatedLowerBound)) {
                    kept.push_back(NodeID{child});
                }
            }
        }
        keptChildren.emplace_back(kept);
        for (auto it = kept.rbegin(); it != kept.rend(); ++it) stack.emplace_back(it->rawValue, index);
    }

    const std::size_t n = entries.size();
    Fields f;
    f.date = date;
    f.detail = SnapshotDetail::folders;
    f.threshold = threshold;
    f.rootPath = top == NodeID::root ? tree.rootURL().fileSystemPath() : tree.path(top);
    f.volume = volume;
    f.hasColors = true;
    // The scanner counts each folder's own blocks in its size.
    f.countsFolderBlocks = true;
    // Below the root, what the scan read of that folder, relative to it.
    f.coverage = top == NodeID::root ? tree.coverage()
                                     : ScanCoverage{ScanCoverage::adding(tree.relativePath(top), tree.coverage().roots)};
    f.names.reserveAhead(n, nameBytes);
    f.parents = std::move(parentIndices);
    reserveFresh(f.kinds, n);
    reserveFresh(f.flags, n);
    reserveFresh(f.allocated, n);
    reserveFresh(f.preciseAllocated, n);
    reserveFresh(f.logical, n);
    f.hidden.reserve(n);
    reserveFresh(f.lastChangeDays, n);
    reserveFresh(f.oldestItemDays, n);
    reserveFresh(f.timestamps, n);

    LocalDayCounter days(calendar);
    for (std::size_t index = 0; index < n; ++index) {
        const auto row = static_cast<std::size_t>(entries[index].rawValue);
        const NodeKind kind = kinds[row];
        const std::int64_t a = std::max<std::int64_t>(allocatedColumn[row], 0);
        const std::int64_t precise = index == 0 ? a : a / kPreciseUnit * kPreciseUnit;
        // The tree's names are valid UTF-8 already.
        f.names.appendValid(tree.names()[row]);
        f.kinds.push_back(kind);
        f.flags.push_back(nodeFlags[row]);
        f.allocated.push_back(threshold > 0 ? a / threshold * threshold : a);
        f.preciseAllocated.push_back(precise);
        f.logical.push_back(logicalColumn[row]);
        f.hidden.push_back(row < finderHidden.size() && (finderHidden[row] & 2) != 0);
        const std::int32_t modifiedSeconds = at(modified, row);
        const std::int32_t oldestSeconds = at(oldest, row);
        const std::int32_t createdSeconds = at(created, row);
        f.lastChangeDays.push_back(dayOfSeconds(modifiedSeconds, days));
        f.oldestItemDays.push_back(dayOfSeconds(oldestSeconds, days));
        f.timestamps.push_back(Timestamps{modifiedSeconds, oldestSeconds, createdSeconds});
        if (isFolderLike(kind) && (kind == NodeKind::package || precise == 0)) {
            if (const std::int32_t day = dayOfSeconds(createdSeconds, days); day != kNoLocalDay) {
                f.ownCreationDays.emplace_hint(f.ownCreationDays.end(), static_cast<std::int32_t>(index), day);
            }
        }
    }

    f.restContent = RestBuckets(tree, *content, entries, keptChildren, date, calendar);
    return Snapshot(std::move(f));
}

Expected<Snapshot::Encoded, Snapshot::EncodingError> Snapshot::Encoded::make(Snapshot snapshot) {
    if (!snapshot.hasColors() || snapshot.threshold() < 1) {
        std::fprintf(stderr, "Snapshot::Encoded::make: the snapshot needs colours and a threshold of at least 1\n");
        std::fflush(stderr);
        std::abort();
    }
    auto current = snapshot.encode();
    if (!current) return Unexpected{current.error()};
    auto day = snapshot.encode(false);
    if (!day) return Unexpected{day.error()};
    return Encoded{std::move(snapshot), std::move(*current), std::move(*day)};
}

}  // namespace sablemere
