#pragma once
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <QObject>

#include "Ferrowind/Model/BackgroundWork.hpp"
#include "SablemereCore/History/HistoryEntry.hpp"
#include "SablemereCore/History/HistorySource.hpp"
#include "SablemereCore/History/HistoryStore.hpp"
#include "SablemereCore/History/Snapshot.hpp"
#include "SablemereCore/Maps/VolumeCapacity.hpp"
#include "SablemereCore/Platform/Calendar.hpp"
#include "SablemereCore/Platform/Date.hpp"

namespace sablemere {
class ContentMap;
class HistoryStore;
class ScanTree;
}

namespace ferrowind {

/// The snapshots of finished scans on their way into the history, one write after the other in the order
/// they were asked for, whatever became of the one before. Each write builds and encodes its snapshot on
/// the utility pool; back on the GUI thread it is dropped when the store it was meant for was replaced or
/// cleared meanwhile. Otherwise a changing copy of the store records the volume's reading and saves the
/// snapshot on the utility pool too, since the disk syncs of a save take tens of milliseconds; back on the
/// GUI thread the store takes up the new index and posts its notices, then the write's callbacks run.
/// Failures are logged, and told to the request's `stored`, through which the owner shows them.
///
/// GUI thread only. The owner calls `finishAll()` before it goes away, so that no finished scan is lost
/// when the application quits.
class HistoryWriteQueue final : public QObject {
    Q_OBJECT

public:
    /// Everything one write needs, taken on the GUI thread when the write is asked for.
    struct Request {
        std::shared_ptr<const sablemere::ScanTree> tree;
        std::shared_ptr<const sablemere::ContentMap> content;
        /// The date of the snapshot and of the volume's reading.
        sablemere::Date date;
        /// The volume holding the scan root, read when the write was asked for.
        std::optional<sablemere::VolumeCapacity> capacity;
        std::int64_t threshold = sablemere::Snapshot::defaultThreshold;
        sablemere::Calendar calendar = sablemere::Calendar::utc();
        /// The home folder, which decides whether an unreadable item is one the user could open.
        std::string homePath;
        /// None: the snapshot is built and handed back, nothing is stored.
        std::shared_ptr<sablemere::HistoryStore> store;
        std::int64_t generation = 0;
        /// The whole disk's source. A scan that read the whole disk is saved under it; one that read only some
        /// folders is saved under each folder's own source instead, so that it never stands in for the disk.
        sablemere::HistorySource source;
        /// Called once the write has ended, with the snapshot it built. Not called by `finishAll()`.
        std::function<void(std::shared_ptr<const sablemere::Snapshot>)> completion;
        /// Called before the completion for every snapshot saved, with its source, the current entry that
        /// holds it and the snapshot stored there. Not called by `finishAll()`.
        std::function<void(const sablemere::HistorySource& source, const sablemere::HistoryEntry& current,
                           std::shared_ptr<const sablemere::Snapshot>)>
            saved;
        /// Called before `saved` and the completion once the write went to the store, with why some of it
        /// could not be kept (the volume's reading, a snapshot, or its encoding), or none when all of it was.
        /// Not called when nothing was to be stored (no store, or one replaced meanwhile), nor by `finishAll()`.
        std::function<void(const std::optional<sablemere::HistoryStore::Error>& failure)> stored;
    };

    /// One snapshot to save and the source it goes to.
    struct Save {
        sablemere::HistorySource source;
        std::shared_ptr<const sablemere::Snapshot::Encoded> encoded;
    };
    /// One saved snapshot: its source, its current entry and what it holds.
    struct Saved {
        sablemere::HistorySource source;
        sablemere::HistoryEntry current;
        std::shared_ptr<const sablemere::Snapshot> snapshot;
    };

    /// What a write makes off the GUI thread.
    struct Prepared {
        /// The snapshot of the whole scan, as the scan's tree shows it.
        std::shared_ptr<const sablemere::Snapshot> snapshot;
        /// Present when a store was given and every encoding succeeded: the whole disk's snapshot, or one per
        /// folder the scan read in full when it read only some.
        std::vector<Save> saves;
        std::optional<sablemere::Snapshot::EncodingError> encodingError;
        std::int64_t issueCount = 0;
        bool hasAllowableIssues = false;
    };

    /// Whether a write's store and generation are still the owner's.
    using IsCurrent = std::function<bool(const sablemere::HistoryStore* store, std::int64_t generation)>;

    explicit HistoryWriteQueue(IsCurrent isCurrent, QObject* parent = nullptr);
    ~HistoryWriteQueue() override;

    void enqueue(Request request);
    /// Writes asked for and not ended yet, the running one included.
    std::size_t pendingCount() const { return waiting_.size() + (active_ ? 1 : 0); }
    /// Runs every pending write to its end on this thread, waiting for the one under way; their
    /// completions are not called.
    void finishAll();

    /// Builds the snapshot and, with a store, encodes it. Any thread.
    static Prepared prepare(const Request& request);
    /// Records the reading and saves the snapshots into `store`, logging a failure; answers those saved.
    /// The thread that owns `store`.
    /// The first failure goes to `failure` when one is given.
    static std::vector<Saved> commit(sablemere::HistoryStore& store, const Request& request, const Prepared& prepared,
                                     std::optional<sablemere::HistoryStore::Error>* failure = nullptr);
    /// The same into the request's store, which it must have.
    static std::vector<Saved> commit(const Request& request, const Prepared& prepared) {
        return commit(*request.store, request, prepared);
    }

private:
    /// A save under way on a changing copy of the request's store.
    struct Saving {
        std::shared_ptr<sablemere::HistoryStore> copy;
        std::shared_ptr<std::vector<Saved>> saved;
        std::shared_ptr<std::optional<sablemere::HistoryStore::Error>> failure;
    };
    /// What a write that went to the store came to: the failure, or none when all was kept.
    using Outcome = std::optional<sablemere::HistoryStore::Error>;
    struct Active {
        Request request;
        std::shared_ptr<std::optional<Prepared>> prepared;
        WorkHandle work;
        std::optional<Saving> saving;
    };

    void startNext();
    void finishPreparing();
    void finishSaving();
    /// Ends the active write: its saved callbacks, the next write, its completion.
    void finishActive(std::vector<Saved> saved, std::optional<Outcome> outcome = std::nullopt);
    /// Whether what a write prepared is to be stored: a store given, the encoding done and the write not stale.
    bool shouldStore(const Request& request, const Prepared& prepared) const;
    /// Stores what a write prepared on this thread, unless it went stale; answers those saved.
    std::vector<Saved> store(const Request& request, const Prepared& prepared) const;

    IsCurrent isCurrent_;
    std::deque<Request> waiting_;
    std::optional<Active> active_;
};

}  // namespace ferrowind
