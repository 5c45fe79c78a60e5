// Cutting a snapshot down to the parts a coverage read, so that two scans that read different parts of
// a place can be compared without a skipped folder looking vanished.
#include <algorithm>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "SablemereCore/History/Snapshot.hpp"
#include "SablemereCore/History/SnapshotReadingBudget.hpp"
#include "SablemereCore/History/SnapshotReadingRefused.hpp"
#include "SablemereCore/Maps/DateGroup.hpp"
#include "SablemereCore/Platform/Saturating.hpp"
#include "SablemereCore/Platform/Text.hpp"
#include "SablemereCore/Platform/WorkStop.hpp"

namespace sablemere {

namespace {

/// The flags of a node kept only because covered roots lie below it: its size is a lower bound and
/// its contents were not all read.
constexpr NodeFlags kPartialFlags = NodeFlags::allocatedLowerBound | NodeFlags::contentsUnread;

enum Mark : std::uint8_t { leftOut = 0, kept = 1, partial = 2 };

}  // namespace

Snapshot Snapshot::restricted(const std::vector<std::string>& roots) const {
    // The copy, and a mark a row beside it, may stand beside the snapshot while it is made.
    const auto rows = static_cast<std::size_t>(nodeCount());
    if (!SnapshotReadingBudget::process().growHere(copyBytes(rows) + rows)) throw SnapshotReadingRefused();
    if (roots == f_.coverage.roots || nodeCount() == 0) return *this;

    // A coverage of many roots is asked about every node kept, so the roots are looked up in byte order
    // rather than tried one by one: a path is covered when it or a folder above it is a root (roots do not
    // nest once normalised), and reaches a root when some root begins with the path and a slash.
    const std::vector<std::string> sorted = ScanCoverage::normalizedRoots(roots);
    const bool whole = sorted.size() == 1 && sorted.front().empty();
    const auto isRoot = [&sorted](std::string_view path) {
        return std::binary_search(sorted.begin(), sorted.end(), path, std::less<>{});
    };
    const auto covers = [&](std::string_view path) {
        if (whole || isRoot(path)) return true;
        for (std::size_t slash = path.find('/'); slash != std::string_view::npos; slash = path.find('/', slash + 1)) {
            if (isRoot(path.substr(0, slash))) return true;
        }
        return false;
    };
    std::string below;
    const auto reaches = [&](std::string_view path) {
        if (path.empty()) return !sorted.empty();  // a damaged file's empty name; every root lies below
        below.assign(path).push_back('/');
        const auto next = std::lower_bound(sorted.begin(), sorted.end(), below, std::less<>{});
        return next != sorted.end() && next->starts_with(below);
    };
    const auto n = static_cast<std::size_t>(nodeCount());
    std::vector<Mark> marks(n, leftOut);
    marks[0] = whole ? kept : partial;
    // A path made for every node: on millions of them, seconds of work.
    for (std::size_t i = 1; i < n; ++i) {
        WorkStop::checkpointAt(i);
        if (marks[static_cast<std::size_t>(f_.parents[i])] == leftOut) continue;
        const std::string path = relativePath(static_cast<std::int32_t>(i));
        if (covers(path)) {
            marks[i] = kept;
        } else if (reaches(path)) {
            marks[i] = partial;
        }
    }

    // Partial sizes count their kept children only; children follow their parents, so one backward pass
    // completes every partial total before it is added to its own parent.
    std::vector<std::int64_t> allocated = f_.allocated;
    std::vector<std::int64_t> precise = f_.preciseAllocated;
    std::vector<std::int64_t> logical = f_.logical;
    for (std::size_t i = 0; i < n; ++i) {
        if (marks[i] != partial) continue;
        allocated[i] = 0;
        if (f_.hasColors) precise[i] = logical[i] = 0;
    }
    for (std::size_t i = n; i-- > 1;) {
        const auto p = static_cast<std::size_t>(f_.parents[i]);
        if (marks[i] == leftOut || marks[p] != partial) continue;
        allocated[p] = saturatingAdd(allocated[p], allocated[i]);
        if (f_.hasColors) {
            precise[p] = saturatingAdd(precise[p], precise[i]);
            logical[p] = saturatingAdd(logical[p], logical[i]);
        }
    }

    std::size_t keptCount = 0;
    for (const Mark mark : marks) keptCount += mark != leftOut;
    std::vector<std::int32_t> newIndex(n, -1);

    Fields out;
    out.date = f_.date;
    out.detail = f_.detail;
    out.threshold = f_.threshold;
    out.rootPath = f_.rootPath;
    out.volume = f_.volume;
    out.hasColors = f_.hasColors;
    out.countsFolderBlocks = f_.countsFolderBlocks;
    out.coverage = ScanCoverage{roots};
    out.names.reserve(keptCount);
    out.parents.reserve(keptCount);
    out.kinds.reserve(keptCount);
    out.flags.reserve(keptCount);
    out.allocated.reserve(keptCount);
    out.lastChangeDays.reserve(keptCount);
    out.oldestItemDays.reserve(keptCount);
    out.restContent.starts.reserve(keptCount + 1);
    const bool hasTimestamps = !f_.timestamps.empty();
    if (hasTimestamps) out.timestamps.reserve(keptCount);
    if (f_.hasColors) {
        out.preciseAllocated.reserve(keptCount);
        out.logical.reserve(keptCount);
        out.hidden.reserve(keptCount);
    }

    for (std::size_t i = 0; i < n; ++i) {
        WorkStop::checkpointAt(i);
        if (marks[i] == leftOut) continue;
        const bool isPartial = marks[i] == partial;
        const auto index = static_cast<std::int32_t>(out.parents.size());
        newIndex[i] = index;
        out.names.append(f_.names[i]);
        out.parents.push_back(i == 0 ? -1 : newIndex[static_cast<std::size_t>(f_.parents[i])]);
        out.kinds.push_back(f_.kinds[i]);
        out.flags.push_back(isPartial ? kPartialFlags : f_.flags[i]);
        out.allocated.push_back(allocated[i]);
        out.lastChangeDays.push_back(isPartial ? kNoLocalDay : f_.lastChangeDays[i]);
        out.oldestItemDays.push_back(isPartial ? kNoLocalDay : f_.oldestItemDays[i]);
        if (hasTimestamps) out.timestamps.push_back(isPartial ? Timestamps{} : f_.timestamps[i]);
        if (f_.hasColors) {
            out.preciseAllocated.push_back(precise[i]);
            out.logical.push_back(logical[i]);
            out.hidden.push_back(f_.hidden[i]);
        }
        if (const auto day = f_.ownCreationDays.find(static_cast<std::int32_t>(i)); day != f_.ownCreationDays.end()) {
            out.ownCreationDays.emplace_hint(out.ownCreationDays.end(), index, day->second);
        }
        if (isPartial) {
            out.restContent.append({});
        } else {
            out.restContent.append(f_.restContent.parts(static_cast<std::int64_t>(i)));
        }
    }
    return Snapshot(std::move(out));
}

}  // namespace sablemere
