#pragma once
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include <QObject>

#include "Ferrowind/Model/BackgroundWork.hpp"
#include "Ferrowind/Model/ResultState.hpp"
#include "SablemereCore/History/LiveEntry.hpp"
#include "SablemereCore/Scan/NodeID.hpp"

namespace sablemere {
class Calendar;
class ScanTree;
class Snapshot;
struct FileURL;
}

namespace ferrowind {

/// The result on screen with the saved snapshot behind it and the background work done for it alone.
/// GUI thread only; replaced as a whole when another result is shown.
class ResultSession final : public QObject {
    Q_OBJECT

public:
    /// A folder (relative to the root) and its entries as listed from the disk.
    using Listing = std::pair<std::string, std::vector<sablemere::LiveEntry>>;

    ResultSession(ResultState state, std::shared_ptr<const sablemere::Snapshot> snapshot, QObject* parent = nullptr);
    ~ResultSession() override;

    const ResultState& state() const { return state_; }
    /// Every write notifies.
    void setState(ResultState state);
    /// Present for a saved result and for a scan whose snapshot was written; always one with colour data.
    const std::shared_ptr<const sablemere::Snapshot>& snapshot() const { return snapshot_; }

    /// Folders already checked against the disk.
    std::set<sablemere::NodeID> checkedFolders;
    /// Folder listings merged into the tree.
    std::vector<Listing> liveListings;

    /// Keeps a folder's listing (the folder relative to the root, "" for the root) and rebuilds the tree from
    /// the snapshot and every listing kept, rooted at `rootURL`; the rebuilt tree becomes the state's. None,
    /// and nothing kept, without a snapshot.
    std::shared_ptr<const sablemere::ScanTree> addListing(std::vector<sablemere::LiveEntry> entries, std::string folder,
                                                          const sablemere::FileURL& rootURL,
                                                          const sablemere::Calendar& calendar);

    /// Keeps a folder's listing with the tree a worker rebuilt from the snapshot, the first `keptBefore`
    /// listings and this one; the rebuilt tree becomes the state's. False, and nothing kept, when listings
    /// were kept since the worker began.
    bool addListing(Listing listing, std::shared_ptr<const sablemere::ScanTree> rebuilt, std::size_t keptBefore);

    const std::optional<Listing>& datedListing() const { return datedListing_; }
    void setDatedListing(std::optional<Listing> listing);

    const std::vector<WorkHandle>& tasks() const { return tasks_; }
    void cancelTasks();
    /// Drops the handles of cancelled tasks first (finished ones stay), then keeps the new one.
    void addTask(WorkHandle task);

signals:
    void stateChanged();
    void datedListingChanged();

private:
    ResultState state_;
    std::shared_ptr<const sablemere::Snapshot> snapshot_;
    std::optional<Listing> datedListing_;
    std::vector<WorkHandle> tasks_;
};

}  // namespace ferrowind
