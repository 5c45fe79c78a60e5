#include "Ferrowind/Model/HistoryWriteQueue.hpp"

#include <utility>

#include "SablemereCore/History/HistoryStore.hpp"
#include "SablemereCore/History/VolumeMeasurement.hpp"
#include "SablemereCore/Maps/ContentMap.hpp"
#include "SablemereCore/Platform/Logger.hpp"
#include "SablemereCore/Platform/MainExecutor.hpp"
#include "SablemereCore/Platform/WorkStop.hpp"
#include "SablemereCore/Scan/InaccessibleSummary.hpp"
#include "SablemereCore/Scan/NodeAtRelativePath.hpp"
#include "SablemereCore/Scan/ScanTree.hpp"

namespace ferrowind {
namespace {

void logFailure(const std::string& description) {
    sablemere::log(sablemere::LogCategory::performance, sablemere::LogLevel::error, "history: " + description);
}

}  // namespace

HistoryWriteQueue::HistoryWriteQueue(IsCurrent isCurrent, QObject* parent)
    : QObject(parent), isCurrent_(std::move(isCurrent)) {}

HistoryWriteQueue::~HistoryWriteQueue() {
    // A write still under way holds its slot and tree; it ends on its worker and delivers nowhere.
    if (active_) active_->work.cancel();
}

void HistoryWriteQueue::enqueue(Request request) {
    sablemere::assertMainThread("HistoryWriteQueue::enqueue");
    waiting_.push_back(std::move(request));
    startNext();
}

void HistoryWriteQueue::startNext() {
    if (active_ || waiting_.empty()) return;
    active_.emplace(Active{std::move(waiting_.front()), std::make_shared<std::optional<Prepared>>(), {}, {}});
    waiting_.pop_front();

    // The worker gets the inputs only: the completion stays on this thread with whatever it holds. The
    // active request keeps the store alive, so the worker's copy is never the last one.
    Request inputs = active_->request;
    inputs.completion = nullptr;
    inputs.saved = nullptr;
    active_->work = BackgroundWork::run<bool>(
        WorkPriority::utility, this,
        std::function<bool()>([inputs = std::move(inputs), slot = active_->prepared] {
            // The quit stores what this prepares: it runs whole, even past the quit's start.
            const sablemere::WorkStop::Scope runsWhole({});
            slot->emplace(prepare(inputs));
            return true;
        }),
        std::function<void(bool)>([this](bool) { finishPreparing(); }));
}

void HistoryWriteQueue::finishPreparing() {
    if (!active_ || active_->saving) return;
    if (!active_->prepared->has_value() || !shouldStore(active_->request, **active_->prepared)) {
        // A snapshot that could not be encoded for a store still the owner's is one not kept, as a failed write is.
        std::optional<Outcome> outcome;
        const Request& request = active_->request;
        if (active_->prepared->has_value() && (**active_->prepared).encodingError && request.store && isCurrent_ &&
            isCurrent_(request.store.get(), request.generation)) {
            outcome = Outcome(sablemere::HistoryStore::Error{*(**active_->prepared).encodingError});
        }
        finishActive({}, std::move(outcome));
        return;
    }
    // The copy starts from the index as it stands now, after every change this thread made before.
    Saving saving{active_->request.store->changingCopy(), std::make_shared<std::vector<Saved>>(),
                  std::make_shared<std::optional<sablemere::HistoryStore::Error>>()};
    active_->saving = saving;
    // Neither the store nor the callbacks travel: the worker saves into the copy alone.
    Request inputs = active_->request;
    inputs.store = nullptr;
    inputs.completion = nullptr;
    inputs.saved = nullptr;
    active_->work = BackgroundWork::run<bool>(
        WorkPriority::utility, this,
        std::function<bool()>([inputs = std::move(inputs), prepared = active_->prepared, saving] {
            // Files half written are worse than a quit that waits for them.
            const sablemere::WorkStop::Scope runsWhole({});
            *saving.saved = commit(*saving.copy, inputs, **prepared, saving.failure.get());
            return true;
        }),
        std::function<void(bool)>([this](bool) { finishSaving(); }));
}

void HistoryWriteQueue::finishSaving() {
    if (!active_ || !active_->saving) return;
    const Request& request = active_->request;
    // The index and the notices reach the store before any callback runs, as when it saved on this thread.
    request.store->takeUp(*active_->saving->copy);
    std::vector<Saved> saved = std::move(*active_->saving->saved);
    std::optional<Outcome> outcome = Outcome(std::move(*active_->saving->failure));
    // A store replaced or cleared while the files were written: the entries are no longer the owner's to note.
    if (!(isCurrent_ && isCurrent_(request.store.get(), request.generation))) {
        saved.clear();
        outcome.reset();
    }
    finishActive(std::move(saved), std::move(outcome));
}

void HistoryWriteQueue::finishActive(std::vector<Saved> saved, std::optional<Outcome> outcome) {
    if (!active_) return;
    Active finished = std::move(*active_);
    active_.reset();
    std::shared_ptr<const sablemere::Snapshot> snapshot =
        finished.prepared->has_value() ? (*finished.prepared)->snapshot : nullptr;
    if (outcome && finished.request.stored) finished.request.stored(*outcome);
    if (finished.request.saved) {
        for (const Saved& one : saved) finished.request.saved(one.source, one.current, one.snapshot);
    }
    // The next write starts before this one's caller goes on, which may ask for another.
    startNext();
    if (finished.request.completion) finished.request.completion(std::move(snapshot));
}

void HistoryWriteQueue::finishAll() {
    sablemere::assertMainThread("HistoryWriteQueue::finishAll");
    if (active_) {
        Active finished = std::move(*active_);
        active_.reset();
        finished.work.waitUntilFinished();
        // Its delivery may be queued already; it must find nothing to do.
        finished.work.cancel();
        if (finished.saving) {
            finished.request.store->takeUp(*finished.saving->copy);
        } else if (finished.prepared->has_value()) {
            store(finished.request, **finished.prepared);
        }
    }
    while (!waiting_.empty()) {
        Request request = std::move(waiting_.front());
        waiting_.pop_front();
        store(request, prepare(request));
    }
}

HistoryWriteQueue::Prepared HistoryWriteQueue::prepare(const Request& request) {
    Prepared prepared;
    const sablemere::ScanTree& tree = *request.tree;
    auto snapshot = sablemere::Snapshot::ofScan(tree, request.content.get(), request.threshold, request.date,
                                                request.capacity, request.calendar);
    prepared.issueCount = static_cast<std::int64_t>(tree.issues().size());
    // Worked out here rather than when saving: the tree never changes, and the walk stays off the GUI thread.
    prepared.hasAllowableIssues =
        sablemere::inaccessibleSummary(tree, sablemere::NodeID::root, request.homePath).hasOpenableAreas();
    // Takes the snapshot only when both encodings succeed.
    const auto encodeInto = [&prepared](sablemere::Snapshot& made, const sablemere::HistorySource& source)
        -> std::shared_ptr<const sablemere::Snapshot::Encoded> {
        auto current = made.encode();
        if (!current) {
            prepared.encodingError = current.error();
            return nullptr;
        }
        auto day = made.encode(false);
        if (!day) {
            prepared.encodingError = day.error();
            return nullptr;
        }
        auto encoded = std::make_shared<const sablemere::Snapshot::Encoded>(
            sablemere::Snapshot::Encoded{std::move(made), std::move(*current), std::move(*day)});
        prepared.saves.push_back(Save{source, encoded});
        return encoded;
    };

    if (!request.store || !tree.coverage().isComplete()) {
        prepared.snapshot = std::make_shared<const sablemere::Snapshot>(std::move(snapshot));
    } else {
        // The whole disk: the snapshot of the scan is the one saved.
        auto encoded = encodeInto(snapshot, request.source);
        if (!encoded) {
            prepared.snapshot = std::make_shared<const sablemere::Snapshot>(std::move(snapshot));
            return prepared;
        }
        prepared.snapshot = std::shared_ptr<const sablemere::Snapshot>(encoded, &encoded->snapshot);
        return prepared;
    }
    if (!request.store) return prepared;

    // Only some folders read: each one read in full goes under its own source. Saved as the disk's, the scan
    // would take the place of the disk's whole picture and of its day, and hide what it did not read.
    for (const std::string& root : tree.coverage().roots) {
        const auto node = sablemere::nodeAtRelativePath(tree, root);
        // A root that could not be listed holds nothing to keep.
        if (!node || !sablemere::isFolderLike(tree.kinds()[static_cast<std::size_t>(node->rawValue)])) continue;
        auto own = sablemere::Snapshot::ofScan(tree, request.content.get(), request.threshold, request.date,
                                               request.capacity, request.calendar, *node);
        if (!encodeInto(own, sablemere::HistorySource{request.source.volume, root})) {
            prepared.saves.clear();
            return prepared;
        }
    }
    return prepared;
}

bool HistoryWriteQueue::shouldStore(const Request& request, const Prepared& prepared) const {
    if (!request.store) return false;
    if (prepared.encodingError) {
        logFailure(sablemere::HistoryStore::describe(sablemere::HistoryStore::Error{*prepared.encodingError}));
        return false;
    }
    // A store replaced or cleared while the snapshot was built: what was made for it is dropped silently.
    return isCurrent_ && isCurrent_(request.store.get(), request.generation);
}

std::vector<HistoryWriteQueue::Saved> HistoryWriteQueue::store(const Request& request, const Prepared& prepared) const {
    if (!shouldStore(request, prepared)) return {};
    return commit(request, prepared);
}

std::vector<HistoryWriteQueue::Saved> HistoryWriteQueue::commit(sablemere::HistoryStore& store, const Request& request,
                                                                const Prepared& prepared,
                                                                std::optional<sablemere::HistoryStore::Error>* failure) {
    const auto failed = [failure](const sablemere::HistoryStore::Error& error) {
        logFailure(sablemere::HistoryStore::describe(error));
        if (failure != nullptr && !failure->has_value()) *failure = error;
    };
    if (request.capacity) {
        sablemere::VolumeMeasurement measurement;
        measurement.date = request.date;
        measurement.total = request.capacity->total;
        measurement.available = request.capacity->available;
        if (request.tree->coverage().isComplete()) measurement.scanned = prepared.snapshot->total();
        // Without its reading the snapshot is not saved either.
        if (auto recorded = store.record(measurement, request.source.volume); !recorded) {
            failed(recorded.error());
            return {};
        }
    }
    std::vector<Saved> result;
    for (const Save& save : prepared.saves) {
        auto saved = store.save(*save.encoded, save.source, prepared.issueCount, prepared.hasAllowableIssues);
        if (!saved) {
            failed(saved.error());
            continue;
        }
        result.push_back(Saved{save.source, std::move(*saved),
                               std::shared_ptr<const sablemere::Snapshot>(save.encoded, &save.encoded->snapshot)});
    }
    return result;
}

}  // namespace ferrowind
