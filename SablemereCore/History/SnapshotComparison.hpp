#pragma once
#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "SablemereCore/History/PlaceChange.hpp"
#include "SablemereCore/History/SnapshotChange.hpp"
#include "SablemereCore/Platform/Date.hpp"
#include "SablemereCore/Scan/ScanCoverage.hpp"
#include "SablemereCore/Scan/ScanCoverageLookup.hpp"

namespace sablemere {

class DirectoryLister;
class Snapshot;

/// The difference of two snapshots of one place, an earlier (`from`) and a later one (`to`).
///
/// Items are matched by relative path. Only what both scans read is compared; a folder that one scan
/// read and the other failed to read is set apart as a place read by one scan and taken out of every
/// folder above it. Every size is rounded down to a whole multiple of the larger of the two thresholds,
/// so a change smaller than the threshold can show as no change. Immutable once made.
class SnapshotComparison {
public:
    /// A place that one scan read and the other failed to read.
    struct ReadByOneScan {
        /// Taken from the later snapshot.
        std::string relativePath;
        std::string path;
        /// The larger of the two compared sizes.
        std::int64_t bytes = 0;
        /// The later scan failed to read it; false: the earlier one did.
        bool isUnreadNow = false;
        friend bool operator==(const ReadByOneScan&, const ReadByOneScan&) = default;
    };

    /// Throws `SnapshotReadingRefused` when the work's turn of the reading budget has no room for the changes
    /// found (`SnapshotReadingBudget::growHere`).
    SnapshotComparison(const Snapshot& from, const Snapshot& to);
    /// None when the budget has no room for the changes; the turn the work reads within then says why.
    static std::optional<SnapshotComparison> withinBudget(const Snapshot& from, const Snapshot& to);
    /// What a comparison takes for each node of its later snapshot while it is made: the node's marks, its
    /// match and its size with the places read by one scan taken out. The earlier snapshot's side (its index by
    /// name) is counted with that snapshot's reading.
    static constexpr std::uint64_t bytesPerLaterNode = sizeof(std::uint8_t) + sizeof(std::int32_t) + sizeof(std::int64_t);

    /// Tells apart, by the disk as it is now, the places that one snapshot lacks (`ThresholdCrossing::settle`).
    /// Called by the comparison's maker before the comparison is shared; only the marks change.
    void settleThresholdCrossings(const DirectoryLister& lister);

    Date from() const { return from_; }
    Date to() const { return to_; }
    /// The compared size of the root in each snapshot, after the places read by one scan are taken out.
    std::int64_t totalBefore() const { return totalBefore_; }
    std::int64_t totalAfter() const { return totalAfter_; }
    /// The root was not read fully by the earlier scan, or by the later one: its total is a lower bound.
    bool isTotalBeforeLowerBound() const { return isTotalBeforeLowerBound_; }
    bool isTotalAfterLowerBound() const { return isTotalAfterLowerBound_; }
    /// Either root is uncertain, or some place was read by only one scan.
    bool isUncertain() const { return isUncertain_; }
    /// One snapshot counts the folders' own blocks and the other, made before they were counted, does not:
    /// each folder's change then includes the blocks of the folders in it, which no file took.
    bool countsFolderBlocksInOneOnly() const { return countsFolderBlocksInOneOnly_; }
    /// The change of the volume's used space; absent when either snapshot has no volume reading.
    std::optional<std::int64_t> usedChange() const { return usedChange_; }
    /// Certain changes first, then by the size of the difference, largest first.
    const std::vector<SnapshotChange>& changes() const { return changes_; }
    /// The relative paths whose change may be wrong.
    const std::set<std::string>& uncertainPaths() const { return uncertainPaths_; }
    /// What both scans read.
    const ScanCoverage& coverage() const { return coverage_; }
    /// Largest first.
    const std::vector<ReadByOneScan>& placesReadByOneScan() const { return placesReadByOneScan_; }

    /// How the place at a relative path changed ("" is the compared root). A place inside a folder that
    /// appeared or vanished is new or gone with 0 bytes: the comparison keeps no size of it.
    PlaceChange change(std::string_view relativePath) const;

    // Queries over the result.

    /// The changes whose parent is the given folder; never the root's own change.
    std::vector<SnapshotChange> changes(std::string_view directlyInside) const;
    /// The places read by one scan at or inside the folder.
    std::vector<ReadByOneScan> placesReadByOneScan(std::string_view inside) const;
    /// The part of a folder's change that the changes directly inside it do not list.
    std::int64_t unlistedChange(std::string_view relativePath) const;
    /// Up to `limit` places strictly inside the folder that explain most of its growth, largest first.
    std::vector<SnapshotChange> grewMost(std::string_view inside, std::int64_t limit) const;
    /// The change directly inside the folder with the largest absolute difference.
    std::optional<SnapshotChange> largestChange(std::string_view inside) const;
    bool isUncertain(std::string_view relativePath) const;
    /// Whether the later scan failed to read something that the earlier one read.
    bool hasPlacesUnreadNow() const;
    /// The change of the used space that the compared place does not account for.
    std::optional<std::int64_t> changeOutside() const;

    /// The bytes of the change at a path between two snapshots; absent when it cannot be told, or when the
    /// budget has no room to compare them.
    static std::optional<std::int64_t> change(std::string_view relativePath, const Snapshot& from, const Snapshot& to);

    friend bool operator==(const SnapshotComparison& a, const SnapshotComparison& b);

private:
    void compare(const Snapshot& f, const Snapshot& t);
    bool liesInPlaceReadByOneScan(std::string_view relativePath) const;
    const SnapshotChange* firstChange(std::string_view relativePath) const;

    Date from_;
    Date to_;
    std::int64_t totalBefore_ = 0;
    std::int64_t totalAfter_ = 0;
    bool isUncertain_ = false;
    bool countsFolderBlocksInOneOnly_ = false;
    bool isTotalBeforeLowerBound_ = false;
    bool isTotalAfterLowerBound_ = false;
    std::optional<std::int64_t> usedChange_;
    std::vector<SnapshotChange> changes_;
    std::set<std::string> uncertainPaths_;
    ScanCoverage coverage_;
    // Asked about every folder that one scan read and the other did not, and about every place asked for.
    ScanCoverageLookup coverageLookup_;
    std::vector<ReadByOneScan> placesReadByOneScan_;
    // (hash of a relative path, position in `changes_`), sorted, so that `change(at:)` is one search.
    // Numbers only, so copies and moves of the comparison stay valid.
    std::vector<std::pair<std::size_t, std::size_t>> changeIndex_;
};

}  // namespace sablemere
