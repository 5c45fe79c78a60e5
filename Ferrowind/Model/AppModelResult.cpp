/*
 * Answers what result the model shows, and swaps one result for the next. The getters read from
 * the session when there is one and otherwise mostly from the running scan's preview, so views
 * have something to draw before a scan ends. Replacing a result goes through showResult, which
 * hands the new state to a new session and then brings the history changes, selection, colours and
 * navigation into line with it. Items handed out earlier are weighed against a freshly scanned
 * tree there, then forgotten. Apart from a few small helpers, the methods assert that they run on
 * the main thread.
 */
#include "Ferrowind/Model/AppModel.hpp"

#include <sys/stat.h>

#include "Ferrowind/HistoryViews/HistoryText.hpp"
#include "Ferrowind/Model/Navigator.hpp"
#include "Ferrowind/Model/ResultSession.hpp"
#include "Ferrowind/Model/ScanRun.hpp"
#include "Ferrowind/Model/TreeIdentity.hpp"
#include "Ferrowind/Sources/ScanSource.hpp"
#include "SablemereCore/Platform/MainExecutor.hpp"
#include "SablemereCore/Platform/NumberText.hpp"
#include "SablemereCore/Scan/ScanPreview.hpp"
#include "SablemereCore/Scan/ScanTree.hpp"

namespace ferrowind {
namespace {

bool existsOnDisk(const std::string& path) {
    struct stat status {};
    return ::stat(path.c_str(), &status) == 0;
}

}  // namespace

// The pointer leads into the session and lasts no longer than it does; it is null while only a
// preview is on screen.
const ResultState* AppModel::resultState() const { return session_ ? &session_->state() : nullptr; }

// Replaces the whole state, so a caller that changes one field, as mountsChanged does with the
// notice, starts from a copy of the current one. Without a session the state is dropped.
void AppModel::setResultState(ResultState state) {
    sablemere::assertMainThread("AppModel::setResultState");
    if (session_) session_->setState(std::move(state));
}

std::shared_ptr<const sablemere::ScanTree> AppModel::tree() const {
    if (session_) return session_->state().tree;
    if (scan_ && scan_->preview()) return scan_->preview()->sharedTree();
    return nullptr;
}

std::optional<sablemere::VolumeCapacity> AppModel::volumeCapacity() const {
    sablemere::assertMainThread("AppModel::volumeCapacity");
    if (session_) return session_->state().volumeCapacity;
    if (scan_ && scan_->preview()) return scan_->volumeCapacity();
    return std::nullopt;
}

sablemere::InaccessibleSummary AppModel::inaccessibleSummary() const {
    sablemere::assertMainThread("AppModel::inaccessibleSummary");
    if (session_) return session_->state().inaccessible;
    // Asked of the scan even before it has a preview, unlike the tree and the capacity.
    if (scan_) return scan_->previewInaccessible();
    return {};
}

sablemere::Date AppModel::scanDate() const {
    sablemere::assertMainThread("AppModel::scanDate");
    return scan_ ? scan_->startedAt() : now();
}

// A state made up from the running scan's preview. It is empty once a session exists, since the
// session then holds the real state.
std::optional<ResultState> AppModel::currentResultState() const {
    sablemere::assertMainThread("AppModel::currentResultState");
    if (session_ || !scan_ || !scan_->preview()) return std::nullopt;
    ResultState state;
    state.tree = scan_->preview()->sharedTree();
    // The scan has not finished, so its start time stands in for the finish.
    state.finishedAt = scan_->startedAt();
    state.itemCount = scan_->preview()->itemCount();
    state.notice = ResultState::Notice::scanning();
    state.volumeCapacity = scan_->volumeCapacity();
    state.inaccessible = scan_->previewInaccessible();
    return state;
}

bool AppModel::isUnlisted(sablemere::NodeID node) const {
    sablemere::assertMainThread("AppModel::isUnlisted");
    if (session_ || !scan_ || !scan_->preview()) return false;
    const auto& preview = *scan_->preview();
    // An id taken from another tree may lie outside this one: with 10 nodes only 0 to 9 are looked
    // up, and the rest count as listed.
    if (node.rawValue < 0 || node.rawValue >= preview.tree().nodeCount()) return false;
    return preview.isUnlisted(node);
}

// The set is worked out once per tree and kept. The returned reference belongs to that cache, so
// it holds only until another tree is asked about or showResult resets the cache.
const std::unordered_set<sablemere::NodeID>& AppModel::allowableIssueNodes(
    const std::shared_ptr<const sablemere::ScanTree>& tree) {
    sablemere::assertMainThread("AppModel::allowableIssueNodes");
    static const std::unordered_set<sablemere::NodeID> none;
    if (!tree) return none;
    if (!allowableCache_ || !isSameTree(allowableCache_->tree, tree)) {
        allowableCache_ = AllowableCache{tree, sablemere::InaccessibleSummary::forModel(*tree, homeDirectory().fileSystemPath())};
    }
    return allowableCache_->nodes;
}

bool AppModel::homeFolderUnread() const {
    sablemere::assertMainThread("AppModel::homeFolderUnread");
    if (!source_ || !source_->coverage().isComplete() || !session_) return false;
    const auto& tree = session_->state().tree;
    if (!tree) return false;
    const std::string home = homeDirectory().fileSystemPath();
    const std::string disk = source_->disk().url.fileSystemPath();
    // The added slash keeps the match to whole path components: a disk at /mnt/a holds /mnt/a/ann
    // but not /mnt/ab/ann.
    if (!source_->disk().isStartupVolume && !home.starts_with(disk + "/")) return false;
    auto node = tree->node(home);
    // When the folder above home could not be read, home itself may have no node, so the parent's
    // flag answers instead.
    if (!node) node = tree->node(homeDirectory().deletingLastPathComponent().fileSystemPath());
    return node && tree->flags(*node).contains(sablemere::NodeFlags::contentsUnread);
}

void AppModel::showReadIssues() {
    sablemere::assertMainThread("AppModel::showReadIssues");
    if (!session_) return;
    const ResultState& state = session_->state();
    const auto issues = state.readIssues();
    using Kind = ResultState::ReadIssues::Kind;
    switch (issues.kind) {
    case Kind::listed: setShowsIssues(true); break;
    case Kind::counted: {
        const std::string date = ageText(state.finishedAt, now());
        const std::string message =
            issues.count == 1
                ? "1 item couldn't be read in the scan of " + date +
                      ". A saved scan keeps folders only, so the item isn't listed. Rescan to list it."
                : sablemere::groupedInteger(issues.count) + " items couldn't be read in the scan of " + date +
                      ". A saved scan keeps folders only, so the items aren't listed. Rescan to list them.";
        setAlert(AppAlert::make("The saved scan doesn't list unreadable items", message, AppAlert::Action::rescan));
        break;
    }
    case Kind::unknown:
        setAlert(AppAlert::make("The saved scan doesn't say what couldn't be read",
                                "This result is from a saved scan, which keeps folders only. Rescan to see what "
                                "couldn't be read.",
                                AppAlert::Action::rescan));
        break;
    case Kind::none: break;
    }
}

// Adds up what the items lost since they were handed out. An item of 500 bytes now at 200 adds
// 300, and one grown to 600 adds 0 rather than taking away. One missing from the tree adds its
// full 500 only if the disk lacks it too, since a tree may leave out things that still exist.
std::int64_t AppModel::freedBytes(const std::map<std::string, std::int64_t>& items, const sablemere::ScanTree& tree) {
    std::int64_t freed = 0;
    for (const auto& [path, before] : items) {
        if (auto node = tree.node(path)) {
            freed += std::max<std::int64_t>(before - tree.allocated(*node), 0);
        } else if (!existsOnDisk(path)) {
            freed += before;
        }
    }
    return freed;
}

void AppModel::showResult(std::optional<ResultState> state, std::shared_ptr<const sablemere::Snapshot> snapshot,
                          std::shared_ptr<const sablemere::ScanPreview> preview) {
    showResult(std::move(state), std::move(snapshot), std::move(preview), std::nullopt);
}

void AppModel::showResult(std::optional<ResultState> state, std::shared_ptr<const sablemere::Snapshot> snapshot,
                          std::shared_ptr<const sablemere::ScanPreview> preview, std::optional<PreparedChanges> changes) {
    sablemere::assertMainThread("AppModel::showResult");
    closeFolderSearch();
    // Taken before the session is replaced below, because carryOver needs the tree that was on
    // screen. After a scan that is the preview's tree.
    const std::shared_ptr<const sablemere::ScanTree> previous =
        preview ? preview->sharedTree() : (session_ ? session_->state().tree : nullptr);
    if (session_) session_->cancelTasks();
    const bool completed = state && state->isCompleted();
    const bool scanned = completed && !state->isFromSnapshot;
    // This and the two flags above are read before the state is moved into the session; afterwards
    // only these copies may be used.
    std::shared_ptr<const sablemere::ScanTree> tree = state ? state->tree : nullptr;
    setSession(state ? std::unique_ptr<ResultSession, DeleteLater>(new ResultSession(std::move(*state), std::move(snapshot), this))
                     : nullptr);
    reloadHistoryChanges(std::move(changes));
    setShowsChanges(showsChanges_ && completed);
    setChangeSelection({});
    // Only a completed fresh scan can tell what was freed; a saved snapshot may be older than the
    // move. The items are cleared below in either case, so this has to come first.
    if (scanned && tree) {
        // Linux has no review prompt: the bytes freed are worked out, and the credit goes nowhere.
        (void)freedBytes(handedOutItems, *tree);
    }
    handedOutItems.clear();
    setMovedOut({});
    setMovedOutIsInTrash(false);
    availableBeforeMove.reset();
    allowableCache_.reset();
    applyColorMode(tree, false);
    navigator_->carryOver(previous);
    setDetailHover(std::nullopt);
    setSmallObjects(std::nullopt);
}

}  // namespace ferrowind
