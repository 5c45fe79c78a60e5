/*
 * Packs a scan tree, its content map and facts about its source into one request for the history
 * queue, and takes in what the queue reports back. The ordinary and the daily write both offer the
 * agent folders first and then meet in requestHistoryWrite(), which gathers the date, capacity and
 * settings at the time of the call. The queue answers through two callbacks: one sets or clears
 * the save failure, the other tells the space watch which snapshot was stored. Both do nothing
 * once the model is gone.
 */
#include <algorithm>
#include <variant>

#include <QPointer>

#include "Ferrowind/Alerts/SpaceWatch.hpp"
#include "Ferrowind/Model/AppModel.hpp"
#include "Ferrowind/Model/HistoryWriteQueue.hpp"
#include "Ferrowind/Model/WriteProperty.hpp"
#include "Ferrowind/Sources/ScanSource.hpp"
#include "SablemereCore/History/HistoryStore.hpp"
#include "SablemereCore/Maps/ContentMap.hpp"
#include "SablemereCore/Platform/MainExecutor.hpp"
#include "SablemereCore/Scan/InaccessibleSummary.hpp"
#include "SablemereCore/Scan/ScanTree.hpp"

namespace ferrowind {
namespace {

/// The capacity of the volume holding `path`, read through the machine the model was given.
std::optional<sablemere::VolumeCapacity> capacityAt(const SourcesEnvironment& sources, const std::string& path) {
    // The volume is asked directly only when the model was given no statistics function. If that
    // function gives no figures, the capacity stays unknown.
    if (!sources.statistics) return sablemere::VolumeCapacity::ofVolume(path);
    const auto figures = sources.statistics(path);
    if (!figures) return std::nullopt;
    return sablemere::VolumeCapacity::fromCounts(figures->totalBytes, std::nullopt, figures->availableBytes);
}

}  // namespace

void AppModel::setHistory(std::shared_ptr<sablemere::HistoryStore> store) {
    sablemere::assertMainThread("AppModel::setHistory");
    history_ = std::move(store);
}

std::size_t AppModel::pendingHistoryWrites() const { return historyWrites_->pendingCount(); }

void AppModel::setSnapshotSaveFailure(std::optional<SnapshotSaveFailure> value) {
    sablemere::assertMainThread("AppModel::setSnapshotSaveFailure");
    writeProperty(this, &AppModel::snapshotSaveFailureChanged, snapshotSaveFailure_, std::move(value));
}

// The tree and the source are dereferenced at once, so neither may be null.
void AppModel::writeHistory(std::shared_ptr<const sablemere::ScanTree> tree,
                            std::shared_ptr<const sablemere::ContentMap> content, std::shared_ptr<ScanSource> source,
                            std::function<void(std::shared_ptr<const sablemere::Snapshot>)> completion) {
    sablemere::assertMainThread("AppModel::writeHistory");
    // Must come before the request is made, which moves the tree away.
    if (offerAgentFolders(*tree, source->disk())) reloadFolderItems();
    requestHistoryWrite(std::move(tree), std::move(content), *source, std::move(completion));
}

void AppModel::storeDailySnapshot(std::shared_ptr<const sablemere::ScanTree> tree,
                                  std::shared_ptr<const sablemere::ContentMap> content,
                                  std::shared_ptr<ScanSource> source, std::function<void()> completion) {
    sablemere::assertMainThread("AppModel::storeDailySnapshot");
    // Only a source that reads the home folder says anything about privacy prompts, and the
    // summary needs the tree before it is moved below.
    if (sourceReadsHome(*source)) {
        recordPrivacyPrompts(
            sablemere::inaccessibleSummary(*tree, sablemere::NodeID::root, homeDirectory().fileSystemPath()));
    }
    if (offerAgentFolders(*tree, source->disk())) reloadFolderItems();
    // The daily caller has no use for the snapshot, so its completion is wrapped; it may be empty.
    requestHistoryWrite(std::move(tree), std::move(content), *source,
                        [completion = std::move(completion)](std::shared_ptr<const sablemere::Snapshot>) {
                            if (completion) completion();
                        });
}

void AppModel::requestHistoryWrite(std::shared_ptr<const sablemere::ScanTree> tree,
                                   std::shared_ptr<const sablemere::ContentMap> content, const ScanSource& source,
                                   std::function<void(std::shared_ptr<const sablemere::Snapshot>)> completion) {
    HistoryWriteQueue::Request request;
    request.tree = std::move(tree);
    request.content = std::move(content);
    request.date = now();
    // Read together with the date, so both describe the moment of the request and not the later
    // write.
    request.capacity = capacityAt(environment_.sources, source.scope().scanRoot.fileSystemPath());
    // The day form rounds sizes down to whole thresholds, so it cannot be written with less than a byte.
    request.threshold = std::max<std::int64_t>(historyThreshold, 1);
    request.calendar = environment_.calendar;
    request.homePath = homeDirectory().fileSystemPath();
    // Fixed here, so a later setHistory() does not redirect a request that is already waiting.
    request.store = history_;
    request.generation = historyWriteGeneration;
    // A scan of the whole disk goes to the disk's history; one of some folders to each folder's own.
    request.source = sablemere::HistorySource{source.disk().historyKey(), ""};
    request.completion = std::move(completion);
    const QPointer<AppModel> self(this);
    // The date is copied into the callback because the request itself is moved into the queue, and
    // a failure has to name the time of its own write.
    request.stored = [self, date = request.date](const std::optional<sablemere::HistoryStore::Error>& failure) {
        if (!self) return;
        // A write that succeeds clears the failure an earlier one left.
        if (!failure) return self->setSnapshotSaveFailure(std::nullopt);
        SnapshotSaveFailure made;
        made.detail = sablemere::HistoryStore::describe(*failure);
        made.date = date;
        // Only a platform error from the posix domain carries a code that reasonOf() is given;
        // other failures are told by their detail text alone.
        if (const auto* platform = std::get_if<sablemere::PlatformError>(&*failure); platform && platform->domain == "posix") {
            made.reason = SnapshotSaveFailure::reasonOf(platform->code);
        }
        self->setSnapshotSaveFailure(std::move(made));
    };
    request.saved = [self](const sablemere::HistorySource& saved, const sablemere::HistoryEntry& current,
                           std::shared_ptr<const sablemere::Snapshot> snapshot) {
        if (self) self->spaceWatch().rememberStoredSnapshot(saved, current.id, snapshot);
    };
    historyWrites_->enqueue(std::move(request));
}

}  // namespace ferrowind
