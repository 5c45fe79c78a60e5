#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "SablemereCore/History/HistoryPeriod.hpp"
#include "SablemereCore/History/HistorySource.hpp"
#include "SablemereCore/History/PlaceChange.hpp"
#include "SablemereCore/History/SnapshotChange.hpp"
#include "SablemereCore/History/SnapshotComparison.hpp"
#include "SablemereCore/History/VolumeMeasurement.hpp"
#include "SablemereCore/Maps/ContentCategory.hpp"
#include "SablemereCore/Platform/Date.hpp"

namespace sablemere {

class Calendar;
class DirectoryLister;
class HistoryReader;
class HistoryStore;

/// The key of a content category in agent answers ("photos_and_design", "ai_and_agents", ...).
std::string_view jsonKey(ContentCategory category);

/// Read-only questions over the history store that commands and alert rules ask without a scan in
/// memory. Each takes the store (or any `HistoryReader`) and changes nothing.
namespace HistoryQueries {

/// The change of one content category.
struct TypeChange {
    ContentCategory category = ContentCategory::other;
    std::int64_t before = 0;
    std::int64_t after = 0;

    std::int64_t difference() const;
    friend bool operator==(const TypeChange&, const TypeChange&) = default;
};

/// How a place changed between the snapshot a period names and its current one.
struct Changes {
    Date from;
    Date to;
    /// The place as a whole.
    PlaceChange change;
    std::int64_t sizeBefore = 0;
    std::int64_t sizeAfter = 0;
    /// Each size is a lower bound: its scan did not read the place fully.
    bool sizeBeforeIsLowerBound = false;
    bool sizeAfterIsLowerBound = false;
    /// The first changes directly inside the place, certain ones first, then the largest.
    std::vector<SnapshotChange> inside;
    /// How many changes directly inside were left out of `inside`.
    std::int64_t moreInside = 0;
    /// The place's change that the changes directly inside it do not account for.
    std::int64_t rest = 0;
    /// The places anywhere inside that grew most.
    std::vector<SnapshotChange> grewMost;
    /// The content categories whose bytes changed; empty when some place was read by one scan.
    std::vector<TypeChange> byType;
    std::vector<SnapshotComparison::ReadByOneScan> readByOneScan;
    /// One of the two snapshots was made before folders' own blocks were counted
    /// (`SnapshotComparison::countsFolderBlocksInOneOnly`).
    bool countsFolderBlocksInOneOnly = false;

    /// Tells apart, by the disk as it is now, whether the place and the items listed came or went, or only
    /// crossed the threshold for kept folders (`ThresholdCrossing`); `placePath` is the place's full path.
    void settleThresholdCrossings(const std::string& placePath, const DirectoryLister& lister);

    friend bool operator==(const Changes&, const Changes&) = default;
};

/// Whether `changes` works out the content categories, which rebuilds two trees; alert checks need
/// only the place's own change.
enum class TypeBreakdown : std::uint8_t { include, skip };

/// The stored snapshot of the place dated latest after `after`, cut out to the place. A scan made while the
/// clock read earlier than it did for stored snapshots leaves a current snapshot older than they are; ordered by
/// date, the newest of them is the later side of a comparison. None when no stored snapshot is dated after.
std::optional<Snapshot> newestStoredAfter(const HistorySource& place, const HistoryReader& history, Date after);
std::optional<Snapshot> newestStoredAfter(const HistorySource& place, const HistoryStore& store, Date after);

/// The later side is the snapshot dated latest, the current one unless a scan made while the clock read earlier
/// left it older than stored ones. None when the place has no current snapshot, or no snapshot for the period
/// older than the later side.
std::optional<Changes> changes(const HistorySource& place, HistoryPeriod period, const HistoryReader& history,
                               std::int64_t limit, TypeBreakdown types = TypeBreakdown::include);
std::optional<Changes> changes(const HistorySource& place, HistoryPeriod period, const HistoryStore& store,
                               std::int64_t limit, TypeBreakdown types = TypeBreakdown::include);

/// The size of a place at one stored snapshot.
struct SizePoint {
    Date date;
    std::int64_t bytes = 0;
    /// The place was not read whole at this point (or, for a past point, by one of the two scans its size
    /// is measured from): `bytes` is at least what it held. With 0 bytes nothing of it is known.
    bool isLowerBound = false;
    /// Of the two snapshots this size is measured from, one counts the folders' own blocks and the other does
    /// not: the size differs from the latest's by those blocks too.
    bool countsFolderBlocksInOneOnly = false;
    friend bool operator==(const SizePoint&, const SizePoint&) = default;
};

/// The place's size at its current snapshot and at every older dated snapshot that holds it, oldest
/// first. Past sizes are the current size minus the change a comparison measures, so they count only what
/// both scans read and move in whole thresholds. Empty without a current snapshot.
std::vector<SizePoint> sizeHistory(const HistorySource& place, const HistoryReader& history);
std::vector<SizePoint> sizeHistory(const HistorySource& place, const HistoryStore& store);

/// The content categories of a place's current snapshot with their largest folders.
struct ContentTypes {
    struct Folder {
        std::string path;
        /// The folder's bytes of the entry's category.
        std::int64_t bytes = 0;
        friend bool operator==(const Folder&, const Folder&) = default;
    };
    struct Entry {
        ContentCategory category = ContentCategory::other;
        std::int64_t bytes = 0;
        /// Largest first.
        std::vector<Folder> largestFolders;
        friend bool operator==(const Entry&, const Entry&) = default;
    };

    Date date;
    /// The sum of the 13 category totals, held at the largest 64-bit value.
    std::int64_t total = 0;
    /// The categories holding bytes, largest first.
    std::vector<Entry> entries;

    friend bool operator==(const ContentTypes&, const ContentTypes&) = default;
};

/// At most `limit` largest folders per category. None without a current snapshot.
std::optional<ContentTypes> contentTypes(const HistorySource& place, const HistoryReader& history, std::int64_t limit);
std::optional<ContentTypes> contentTypes(const HistorySource& place, const HistoryStore& store, std::int64_t limit);

/// The volume's last reading of each calendar day, oldest day first.
std::vector<VolumeMeasurement> diskHistory(std::string_view volumeKey, const HistoryReader& history,
                                           const Calendar& calendar);
std::vector<VolumeMeasurement> diskHistory(std::string_view volumeKey, const HistoryStore& store,
                                           const Calendar& calendar);

}  // namespace HistoryQueries

}  // namespace sablemere
