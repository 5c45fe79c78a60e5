/*
 * Holds the displayed result and swaps in a new tree when folder listings arrive. A listing is
 * either merged here, by rebuilding from the snapshot, or accepted together with a tree already
 * rebuilt, provided the number of kept listings is unchanged. Both paths copy the state, replace
 * its tree and go through `setState()`, which emits the signal. Destruction hands the large
 * members to a worker.
 */
#include "Ferrowind/Model/ResultSession.hpp"

#include <algorithm>
#include <tuple>

#include "SablemereCore/History/Snapshot.hpp"
#include "SablemereCore/History/SnapshotTree.hpp"
#include "SablemereCore/Platform/MainExecutor.hpp"

namespace ferrowind {

ResultSession::ResultSession(ResultState state, std::shared_ptr<const sablemere::Snapshot> snapshot, QObject* parent)
    : QObject(parent), state_(std::move(state)), snapshot_(std::move(snapshot)) {}

// A session's tasks are cancelled by whoever replaces it, never by its release. It is often the last holder
// of the tree and the snapshot it shows, whose memory is given back on a worker thread rather than during
// the GUI thread's deferred deletions.
ResultSession::~ResultSession() {
    // Without a tree or a snapshot, the members are destroyed here in the ordinary way.
    if (!state_.tree && !snapshot_) return;
    BackgroundWork::release(std::make_tuple(std::move(state_), std::move(snapshot_), std::move(liveListings),
                                            std::move(datedListing_)));
}

void ResultSession::setState(ResultState state) {
    sablemere::assertMainThread("ResultSession::setState");
    state_ = std::move(state);
    emit stateChanged();
}

void ResultSession::setDatedListing(std::optional<Listing> listing) {
    sablemere::assertMainThread("ResultSession::setDatedListing");
    // An equal listing emits nothing, unlike `setState()`, which notifies even for an equal state.
    if (datedListing_ == listing) return;
    datedListing_ = std::move(listing);
    emit datedListingChanged();
}

std::shared_ptr<const sablemere::ScanTree> ResultSession::addListing(std::vector<sablemere::LiveEntry> entries,
                                                                    std::string folder, const sablemere::FileURL& rootURL,
                                                                    const sablemere::Calendar& calendar) {
    sablemere::assertMainThread("ResultSession::addListing");
    if (!snapshot_) return nullptr;
    // Appended before the rebuild so that the new listing takes part in it; a folder listed twice
    // stays as two entries, in order of arrival.
    liveListings.emplace_back(std::move(folder), std::move(entries));
    std::vector<sablemere::LiveListing> listings;
    listings.reserve(liveListings.size());
    for (const auto& [path, listed] : liveListings) listings.push_back(sablemere::LiveListing{path, listed});
    auto tree = sablemere::coloredScanTree(*snapshot_, rootURL, listings, calendar);
    ResultState state = state_;
    state.tree = tree;
    setState(std::move(state));
    return tree;
}

bool ResultSession::addListing(Listing listing, std::shared_ptr<const sablemere::ScanTree> rebuilt,
                               std::size_t keptBefore) {
    sablemere::assertMainThread("ResultSession::addListing");
    // The count serves as a version check: a worker that began with 2 listings is refused once a
    // third is kept, since its tree would lack that one.
    if (!snapshot_ || !rebuilt || liveListings.size() != keptBefore) return false;
    liveListings.push_back(std::move(listing));
    ResultState state = state_;
    state.tree = std::move(rebuilt);
    setState(std::move(state));
    return true;
}

void ResultSession::cancelTasks() {
    sablemere::assertMainThread("ResultSession::cancelTasks");
    for (const WorkHandle& task : tasks_) task.cancel();
    tasks_.clear();
}

void ResultSession::addTask(WorkHandle task) {
    sablemere::assertMainThread("ResultSession::addTask");
    // Pruning at each addition keeps handles of cancelled tasks from piling up.
    std::erase_if(tasks_, [](const WorkHandle& t) { return t.isCancelled(); });
    tasks_.push_back(std::move(task));
}

}  // namespace ferrowind
