#pragma once
#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "SablemereCore/Maps/RestBuckets.hpp"
#include "SablemereCore/Maps/VolumeCapacity.hpp"
#include "SablemereCore/Platform/Date.hpp"
#include "SablemereCore/Platform/Expected.hpp"
#include "SablemereCore/Scan/NameColumn.hpp"
#include "SablemereCore/Scan/NodeID.hpp"
#include "SablemereCore/Scan/NodeFlags.hpp"
#include "SablemereCore/Scan/NodeKind.hpp"
#include "SablemereCore/Scan/ScanCoverage.hpp"

namespace sablemere {

class Calendar;
class ContentMap;
class ScanTree;

/// How much of a scan a snapshot keeps; coded as its raw value.
enum class SnapshotDetail : std::uint8_t {
    folders = 1,
};

/// The saved form of one scan: the root and every kept folder in preorder (node 0 is the root, every
/// parent index is smaller than its child's, and a node's descendants follow it without a gap), with
/// their sizes, dates and the bytes of the small items inside them.
///
/// A snapshot made from a scan has colours (exact sizes to 100000 bytes, logical sizes, hidden bits,
/// creation days, timestamps and rests by every mode); one read from a day-form file has none and keeps
/// rests by content only. Day numbers are local day numbers of the calendar the snapshot was made with,
/// `kNoLocalDay` meaning none. Immutable once made.
class Snapshot {
public:
    /// Folders below this many allocated bytes are not kept.
    static constexpr std::int64_t defaultThreshold = 10'000'000;
    /// The version byte written into every file.
    static constexpr std::uint8_t formatVersion = 6;

    /// Exact dates of a node in whole seconds since 2001-01-01 UTC; INT32_MIN means none.
    struct Timestamps {
        std::int32_t modified = INT32_MIN;
        std::int32_t oldest = INT32_MIN;
        std::int32_t created = INT32_MIN;
        friend bool operator==(const Timestamps&, const Timestamps&) = default;
    };

    /// The JSON header of a snapshot file.
    struct Header {
        Date date;
        SnapshotDetail detail = SnapshotDetail::folders;
        std::int64_t threshold = defaultThreshold;
        std::string rootPath;
        std::optional<std::int64_t> volumeTotal;
        std::optional<std::int64_t> volumeAvailable;
        std::int64_t nodeCount = 0;
        std::int32_t dayOrigin = 0;
        bool hasColors = false;
        std::optional<std::vector<std::int32_t>> restDays;
        std::optional<std::vector<std::string>> coverage;
        std::optional<std::vector<Timestamps>> timestamps;
        /// "folderBlocks": the sizes count each folder's own blocks. Written only when true: files made before
        /// folders were counted so lack it and read as false.
        bool countsFolderBlocks = false;
        friend bool operator==(const Header&, const Header&) = default;
    };

    /// Why bytes could not be read as a snapshot.
    struct DecodingError {
        /// `noRoom`: the file may be sound, but reading it would not fit in the memory that snapshot readings
        /// may take beside what is held now (`SnapshotReadingBudget`); it may read later. `stopped`: the reading
        /// was given up midway because the process quits (`SnapshotReadingBudget::close`); it says nothing of the
        /// file, and no answer is made of it.
        enum class Kind : std::uint8_t { unsupportedVersion, notASnapshot, damaged, noRoom, stopped };
        Kind kind = Kind::damaged;
        /// The version byte found, for `unsupportedVersion`.
        std::uint8_t version = 0;

        static DecodingError unsupportedVersion(std::uint8_t v) { return {Kind::unsupportedVersion, v}; }
        static DecodingError notASnapshot() { return {Kind::notASnapshot, 0}; }
        static DecodingError damaged() { return {Kind::damaged, 0}; }
        static DecodingError noRoom() { return {Kind::noRoom, 0}; }
        static DecodingError stopped() { return {Kind::stopped, 0}; }
        friend bool operator==(const DecodingError&, const DecodingError&) = default;
    };

    /// Why a snapshot could not be written: the JSON header cannot hold a date that is not finite, and a
    /// payload beyond what readers accept would make a file no one can read.
    enum class EncodingError : std::uint8_t { dateNotFinite, tooLarge };

    struct Encoded;

    /// What a decode keeps of a file: everything, or only what the sizes of places and their comparison
    /// read (the tree, names, kinds, flags and allocated sizes, and the header's date, threshold, volume and
    /// coverage), as a snapshot without colours whose days are none and whose rests are empty. Both read and
    /// check the whole file alike: a file that one refuses, the other refuses too.
    enum class Columns : std::uint8_t { all, sizes };

    /// All twenty-one fields, in order. `names` holds one name per node.
    struct Fields {
        Date date;
        SnapshotDetail detail = SnapshotDetail::folders;
        std::int64_t threshold = defaultThreshold;
        std::string rootPath;
        std::optional<VolumeCapacity> volume;
        NameColumn names;
        std::vector<std::int32_t> parents;
        std::vector<NodeKind> kinds;
        std::vector<NodeFlags> flags;
        std::vector<std::int64_t> allocated;
        bool hasColors = false;
        std::vector<std::int64_t> preciseAllocated;
        std::vector<std::int64_t> logical;
        std::vector<bool> hidden;
        std::vector<std::int32_t> lastChangeDays;
        std::vector<std::int32_t> oldestItemDays;
        std::map<std::int32_t, std::int32_t> ownCreationDays;
        std::vector<Timestamps> timestamps;
        RestBuckets restContent;
        ScanCoverage coverage;
        /// The sizes count each folder's own blocks, as every snapshot of a scan since they were counted does.
        /// An older one's sizes leave them out: compared with a newer one, its folders read smaller by them.
        bool countsFolderBlocks = false;
        friend bool operator==(const Fields&, const Fields&) = default;
    };

    /// An empty snapshot (no nodes) of the whole source.
    Snapshot();
    /// Checks the invariants of the columns' lengths and of the node order; a violation is a programming
    /// error of the maker and stops the process.
    explicit Snapshot(Fields fields);

    /// The snapshot of a finished scan (see SnapshotOfScan.cpp). Without a content map of this very tree
    /// one is made from it. A threshold of 0 or less keeps every folder reached through directories. From
    /// `top`, the folder at that node as a snapshot of its own: what a scan read of one folder, kept whatever
    /// its size.
    static Snapshot ofScan(const ScanTree& tree, const ContentMap* content, std::int64_t threshold, Date date,
                           std::optional<VolumeCapacity> volume, const Calendar& calendar, NodeID top = NodeID::root);

    /// The file form (see SnapshotFileFormat). Absent: the current form when the snapshot has colours,
    /// else the day form. The current form requires colours and the day form a threshold of at least 1.
    Expected<std::vector<std::uint8_t>, EncodingError> encode(std::optional<bool> withColors = std::nullopt) const;
    static Expected<Snapshot, DecodingError> decode(std::span<const std::uint8_t> data, Columns columns = Columns::all);

    Date date() const { return f_.date; }
    SnapshotDetail detail() const { return f_.detail; }
    std::int64_t threshold() const { return f_.threshold; }
    const std::string& rootPath() const { return f_.rootPath; }
    const std::optional<VolumeCapacity>& volume() const { return f_.volume; }
    const NameColumn& names() const { return f_.names; }
    const std::vector<std::int32_t>& parents() const { return f_.parents; }
    const std::vector<NodeKind>& kinds() const { return f_.kinds; }
    const std::vector<NodeFlags>& flags() const { return f_.flags; }
    const std::vector<std::int64_t>& allocated() const { return f_.allocated; }
    bool hasColors() const { return f_.hasColors; }
    const std::vector<std::int64_t>& preciseAllocated() const { return f_.preciseAllocated; }
    const std::vector<std::int64_t>& logical() const { return f_.logical; }
    const std::vector<bool>& hidden() const { return f_.hidden; }
    const std::vector<std::int32_t>& lastChangeDays() const { return f_.lastChangeDays; }
    const std::vector<std::int32_t>& oldestItemDays() const { return f_.oldestItemDays; }
    const std::map<std::int32_t, std::int32_t>& ownCreationDays() const { return f_.ownCreationDays; }
    const std::vector<Timestamps>& timestamps() const { return f_.timestamps; }
    const RestBuckets& restContent() const { return f_.restContent; }
    const ScanCoverage& coverage() const { return f_.coverage; }
    bool countsFolderBlocks() const { return f_.countsFolderBlocks; }
    const Fields& fields() const { return f_; }

    std::int32_t nodeCount() const { return static_cast<std::int32_t>(f_.parents.size()); }
    std::string_view name(std::int32_t node) const;
    /// `allocated` of the root, 0 without nodes: always a whole multiple of the threshold.
    std::int64_t total() const;
    /// Whether the node's size or contents are not fully known (flags 1, 4 or 16).
    bool isUncertain(std::int32_t node) const;
    /// The names below the root joined with "/"; "" for the root.
    std::string relativePath(std::int32_t node) const;
    std::string path(std::int32_t node) const;
    /// Empty pieces of the path are ignored; names compare by their bytes.
    std::optional<std::int32_t> node(std::string_view relativePath) const;
    /// The folder at the path as a snapshot of its own; none for no node or one that is not folder-like, and
    /// none when the reading budget has no room for the copy (the turn it is cut within then says why).
    /// `counted`: room for the copy that the work's count holds already, beside the snapshot itself.
    std::optional<Snapshot> subtree(std::string_view relativePath, std::uint64_t counted = 0) const;
    /// `subtree` of a snapshot read for that folder alone: the snapshot itself where the folder is its root,
    /// otherwise the copy, whose room is given back once `whole` is let go here, the whole's reading holding
    /// the folder from then on.
    static std::optional<Snapshot> cutOut(Snapshot&& whole, std::string_view relativePath);
    /// What the snapshot takes in memory as it is held: its columns, names, rests and header strings, without
    /// what decoding it took on the way.
    std::uint64_t heldBytes() const;
    /// The nodes covered by `roots` (relative to the root), their ancestors as partial nodes whose sizes
    /// count only the covered parts below them (see SnapshotRestriction.cpp). Throws `SnapshotReadingRefused`
    /// when the reading budget has no room for the copy.
    Snapshot restricted(const std::vector<std::string>& roots) const;

    friend bool operator==(const Snapshot&, const Snapshot&) = default;

private:
    void checkNodeIndex(std::int32_t node, const char* function) const;
    /// What a copy of `rows` of its rows takes, at its own bytes a row: columns, names and rests. A copy is
    /// made only once the reading budget has room for it (`SnapshotReadingBudget::growHere`): it may stand
    /// beside the snapshot it is cut from for as long as it takes to make.
    std::uint64_t copyBytes(std::size_t rows) const;

    Fields f_;
};

/// A snapshot with its two files, made together after a scan.
struct Snapshot::Encoded {
    Snapshot snapshot;
    std::vector<std::uint8_t> current;
    std::vector<std::uint8_t> day;

    /// The snapshot must have colours and a threshold of at least 1.
    static Expected<Encoded, EncodingError> make(Snapshot snapshot);

    friend bool operator==(const Encoded&, const Encoded&) = default;
};

}  // namespace sablemere
