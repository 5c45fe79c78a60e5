#pragma once
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "SablemereCore/History/HistoryPeriod.hpp"
#include "SablemereCore/History/HistoryReader.hpp"

namespace sablemere {

class HistoryStore;
class ParallelPass;

/// The history as a reading copy of the store shows it, each stored file decoded at most once however many
/// questions read it: the snapshots several questions share (a disk's current one and yesterday's) are
/// decoded once for all of them. What it decoded lives as long as the reader: it is made for one round of
/// questions and dropped after it.
///
/// Thread-safe: several threads may ask at once; the first one to need a file decodes it, the others wait
/// for that decode.
class SharedDecodeReader final : public HistoryReader {
public:
    /// A stored current file whose snapshot the caller holds in memory already, read from there instead
    /// while the store's current entry of the source is still the one with this id.
    struct KnownFile {
        HistorySource source;
        std::int64_t entryID = 0;
        std::shared_ptr<const Snapshot> snapshot;
    };

    /// A place and what will be asked of it, for `decodeAhead`.
    struct Question {
        HistorySource place;
        /// The period whose snapshot is compared with the current one, if any.
        std::optional<HistoryPeriod> period;
    };

    /// Stored files are decoded with `columns`; a known file is read as it is held.
    explicit SharedDecodeReader(std::shared_ptr<const HistoryStore> store, std::vector<KnownFile> known = {},
                                Snapshot::Columns columns = Snapshot::Columns::all);

    std::optional<Snapshot> currentSnapshot(const HistorySource& place) const override;
    std::optional<Snapshot> snapshot(const HistorySource& place, HistoryPeriod period, Date reference) const override;
    std::vector<HistorySource> sourcesCovering(const HistorySource& place) const override;
    std::vector<HistoryEntry> entries(const HistorySource& source) const override;
    std::optional<Snapshot> snapshot(const HistorySource& source, const HistoryEntry& entry) const override;
    std::vector<VolumeMeasurement> volumeMeasurements(std::string_view volumeKey) const override;

    /// `currentSnapshot` and the period's `snapshot` without a copy where none is needed: a place that is
    /// the whole of a stored snapshot is handed out as it was decoded, shared.
    std::shared_ptr<const Snapshot> sharedCurrentSnapshot(const HistorySource& place) const;
    std::shared_ptr<const Snapshot> sharedSnapshot(const HistorySource& place, HistoryPeriod period, Date reference) const;
    /// `snapshot` of an entry without a copy: the whole file as it was decoded, or held; null when it cannot
    /// be read.
    std::shared_ptr<const Snapshot> sharedFile(const HistorySource& source, const HistoryEntry& entry) const {
        return file(source, entry);
    }

    /// The entry's file as this reader holds it already (known, or decoded for an earlier question), without
    /// decoding it otherwise: null when it holds none. For a caller that keeps only a part of a file and
    /// drops it before reading the next, where keeping the whole file here would only add to what is held.
    std::shared_ptr<const Snapshot> heldFile(const HistorySource& source, const HistoryEntry& entry) const;

    /// Decodes, on the pass's threads, the files that the questions will read first: each place's current
    /// file and the file its period picks before that file's date. Answers change nothing by it; a file
    /// that turns out not to hold the place is passed over as it would be anyway.
    /// Files not begun once `stop` is requested are left for later.
    void decodeAhead(const std::vector<Question>& questions, ParallelPass& pass, std::stop_token stop = {}) const;

    /// How many files `decodeAhead` would decode for the questions: those not decoded yet nor known.
    std::size_t filesToDecode(const std::vector<Question>& questions) const;

    /// Stored files decoded so far, failed ones included; the known files never count.
    std::size_t decodedCount() const;

private:
    struct File {
        std::once_flag once;
        /// Null when the file could not be read or decoded.
        std::shared_ptr<const Snapshot> snapshot;
    };
    /// A file is its source's folder and its name there.
    struct FileKey {
        HistorySource source;
        std::string name;
        friend bool operator==(const FileKey&, const FileKey&) = default;
    };
    struct FileKeyHash {
        std::size_t operator()(const FileKey& key) const;
    };

    /// A stored file and the entry that names it.
    struct Entry {
        HistorySource source;
        HistoryEntry entry;
    };
    /// The distinct files that the questions read first, in the order first asked.
    std::vector<Entry> firstFiles(const std::vector<Question>& questions) const;
    bool isHeld(const Entry& file) const;

    /// The whole snapshot of the entry's file, decoded on first use; null when it cannot be read.
    std::shared_ptr<const Snapshot> file(const HistorySource& source, const HistoryEntry& entry) const;

    std::shared_ptr<const HistoryStore> store_;
    Snapshot::Columns columns_;
    mutable std::mutex mutex_;
    mutable std::unordered_map<FileKey, std::shared_ptr<File>, FileKeyHash> files_;
    mutable std::size_t decoded_ = 0;
};

}  // namespace sablemere
