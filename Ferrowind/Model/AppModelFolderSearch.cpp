// The folder search's operations: opening and closing the one search, the name search in batches on the GUI
// thread, the ranking lenses off it, selection and the hover preview, and what the map and the commands
// follow while a search is open.

#include <QMetaObject>

#include "Ferrowind/Model/AppModel.hpp"
#include "Ferrowind/Model/BackgroundWork.hpp"
#include "Ferrowind/HistoryViews/ChangeFocus.hpp"
#include "Ferrowind/Model/Navigator.hpp"
#include "Ferrowind/Model/TreeIdentity.hpp"
#include "SablemereCore/Maps/ColorMap.hpp"
#include "SablemereCore/Maps/ContentMap.hpp"
#include "SablemereCore/Platform/MainExecutor.hpp"
#include "SablemereCore/Scan/FolderRanking.hpp"
#include "SablemereCore/Scan/NodeAtRelativePath.hpp"
#include "SablemereCore/Scan/ScanTree.hpp"
#include "SablemereCore/Scan/TreeSearch.hpp"

namespace ferrowind {

using Lens = FolderSearchSession::Lens;
using Phase = FolderSearchSession::Phase;

/// The work that fills one session: a chain of name-search steps on the GUI thread, or one ranking off it.
/// Cancelling stops the chain before its next step and drops a ranking's result.
struct AppModel::FolderSearchTask {
    // Held weakly so that a queued name-search step does not keep a replaced session alive; the
    // step locks it and ends when that fails.
    std::weak_ptr<FolderSearchSession> session;
    std::unique_ptr<sablemere::TreeSearch> search;
    WorkHandle ranking;
    // Read by the next name-search step and by the ranking's completion, so a result already on
    // its way when cancel() ran is still dropped.
    bool cancelled = false;

    void cancel() {
        cancelled = true;
        ranking.cancel();
    }
};

namespace {

// A node is an index into one tree, so this shows only that the number is in range, not that it
// means the same folder in another tree. With a nodeCount() of 10, 0 to 9 pass, while -1 and 10
// fail.
bool holds(const sablemere::ScanTree& tree, sablemere::NodeID node) {
    return node.rawValue >= 0 && node.rawValue < tree.nodeCount();
}

// An empty string counts as blank too, since the search then finds no character at all.
bool isBlank(const std::string& text) {
    return text.find_first_not_of(" \t\n\r\v\f") == std::string::npos;
}

}  // namespace

bool AppModel::canFindFolders() const {
    sablemere::assertMainThread("AppModel::canFindFolders");
    return resultState() != nullptr && !showsDiskList_ && scan_ == nullptr;
}

// The session is made on the tree shown now and keeps it, so its nodes keep their meaning when the
// result on screen is replaced. Callers check first that there is a result and that no search is
// open.
void AppModel::makeFolderSearch() {
    if (isCompactLayout()) toggleCompactLayout();
    auto session = std::make_shared<FolderSearchSession>(tree());
    // Both changes become one signal because inspectedNode() is worked out from the hovered and
    // the selected row together.
    const auto forward = [this] { emit folderSearchFocusChanged(); };
    connect(session.get(), &FolderSearchSession::selectedChanged, this, forward);
    connect(session.get(), &FolderSearchSession::hoveredChanged, this, forward);
    setFolderSearch(std::move(session));
}

void AppModel::openFolderSearch() {
    sablemere::assertMainThread("AppModel::openFolderSearch");
    if (!canFindFolders()) return;
    if (!folderSearch_) {
        makeFolderSearch();
        setDetailHover(std::nullopt);
    }
    // Raised on each call, also when the search was already open, so a repeated request gives a
    // new value: 4 becomes 5.
    folderSearch_->setFocusRequest(folderSearch_->focusRequest() + 1);
}

void AppModel::cancelFolderSearchTask() {
    if (folderSearchTask_) folderSearchTask_->cancel();
    folderSearchTask_ = nullptr;
}

// Empties what the previous request left. The task is cancelled first, so that no late batch lands
// in the cleared list. Query, lens, scope, order and phase stay as they are; each caller sets the
// ones its request needs.
void AppModel::resetFolderSearch(FolderSearchSession& session) {
    cancelFolderSearchTask();
    session.cancelHoverPreview();
    session.hoverCandidate = std::nullopt;
    session.setHovered(std::nullopt);
    session.setSelected(std::nullopt);
    session.setMatches({});
    session.setRevision(session.revision() + 1);
    setDetailHover(std::nullopt);
}

// The same text again returns early, which leaves a running chain, its matches and the selection
// alone.
void AppModel::searchFolders(const std::string& text) {
    sablemere::assertMainThread("AppModel::searchFolders");
    const auto session = folderSearch_;
    if (!session || text == session->query()) return;
    if (session->lens().kind != Lens::Kind::name) {
        // An emptied field never leaves a ranking lens.
        if (text.empty()) return;
        session->setLens(Lens::name());
    }
    // A ranking may have left the scope at a subfolder; a name search covers the whole tree.
    session->setScope(sablemere::NodeID::root);
    // The order stays as the table shows it: by size unless the user chose the search order.
    session->setQuery(text);
    resetFolderSearch(*session);
    // Text of two spaces, say, is kept as the query but starts no task, so the phase must be idle
    // and not running.
    if (isBlank(text)) {
        session->setPhase(Phase::idle);
        return;
    }
    session->setPhase(Phase::running);
    auto task = std::make_shared<FolderSearchTask>();
    task->session = session;
    task->search = std::make_unique<sablemere::TreeSearch>(session->tree(), text, session->scope(),
                                                           sablemere::TreeSearch::Strategy::levels);
    // Must be set before the first step runs, because runFolderSearchStep() ends when its task is
    // not this one.
    folderSearchTask_ = task;
    // Each batch runs on its own turn of the event loop, so typing and painting go on in between, and a
    // newer request cancels the chain before its next batch.
    QMetaObject::invokeMethod(
        this, [self = QPointer<AppModel>(this), task] {
            if (self) self->runFolderSearchStep(task);
        },
        Qt::QueuedConnection);
}

void AppModel::runFolderSearchStep(std::shared_ptr<FolderSearchTask> task) {
    sablemere::assertMainThread("AppModel::runFolderSearchStep");
    const auto session = task->session.lock();
    // A step can arrive after a newer request, a close or a reopening, so it must belong to the
    // current task and the open session before it adds matches.
    if (task->cancelled || task != folderSearchTask_ || !session || session != folderSearch_) return;
    const auto batch = task->search->nextBatch(folderSearchBudget);
    std::vector<FolderSearchMatch> found;
    found.reserve(batch.matches.size());
    for (const auto node : batch.matches) found.push_back(FolderSearchMatch{node, std::nullopt});
    session->appendMatches(found);
    if (batch.finished) {
        // Cleared before the phase changes, so whatever reacts to the finished phase finds no task
        // running.
        folderSearchTask_ = nullptr;
        session->setPhase(Phase::finished);
        return;
    }
    // The task moves on into the next step, so nothing after this call may read it here.
    QMetaObject::invokeMethod(
        this, [self = QPointer<AppModel>(this), task = std::move(task)] {
            if (self) self->runFolderSearchStep(task);
        },
        Qt::QueuedConnection);
}

// Starts a ranking of the largest folders or of one group's folders. Every refusal comes before
// the first change, so a request that cannot be met leaves an open search as it was.
void AppModel::showFolderSearch(Lens lens, std::optional<sablemere::NodeID> scope) {
    sablemere::assertMainThread("AppModel::showFolderSearch");
    if (!canFindFolders()) return;
    const auto shown = tree();
    if (!shown) return;
    std::shared_ptr<const sablemere::ColorMap> colors;
    if (lens.kind == Lens::Kind::group) {
        // The maps kept on screen while a new tree's are made belong to the tree before: not used for this one.
        if (lens.group.contentCategory() && content_ && content_->isFor(*shown)) {
            // A content category needs a map coloured by content type, whichever colouring the
            // model's own map uses, so one is made here.
            colors = std::make_shared<const sablemere::ColorMap>(*shown, sablemere::ColorMode::contentType, content_,
                                                                 nullptr, now(), environment_.calendar, nullptr);
        } else {
            colors = colorMap_;
        }
        if (!colors || !colors->isFor(*shown)) return;
        const auto& groups = colors->groups();
        // A group that the map does not contain has nothing to rank.
        if (std::find(groups.begin(), groups.end(), lens.group) == groups.end()) return;
    }
    if (!folderSearch_) makeFolderSearch();
    const auto session = folderSearch_;
    resetFolderSearch(*session);
    // With the query empty, any text typed later differs from it, and searchFolders() then returns
    // to the name lens.
    session->setQuery({});
    session->setLens(lens);
    const auto& searched = *session->tree();
    // A scope that is a file or out of range is passed over for the navigator's current root.
    const bool folderScope = scope && holds(searched, *scope) && sablemere::isFolderLike(searched.kind(*scope));
    sablemere::NodeID start = folderScope ? *scope : navigator_->currentRoot();
    // The navigator's number may not fit the searched tree: 5000 in a tree of 3000 nodes becomes
    // the root.
    if (!holds(searched, start)) start = sablemere::NodeID::root;
    session->setScope(start);
    session->setSortsBySize(true);
    session->setPhase(Phase::running);

    auto task = std::make_shared<FolderSearchTask>();
    task->session = session;
    folderSearchTask_ = task;
    const std::weak_ptr<FolderSearchSession> weakSession = session;
    // The work captures the tree and the colours themselves, so both outlive a change of result or
    // a closed search while the ranking runs.
    task->ranking = BackgroundWork::run<std::vector<FolderSearchMatch>>(
        WorkPriority::userInitiated, this,
        [tree = session->tree(), start, lens, colors](std::stop_token) {
            std::vector<FolderSearchMatch> result;
            const auto minimum = sablemere::FolderRanking::minimumSize(start, *tree);
            if (lens.kind == Lens::Kind::largest) {
                for (const auto node : sablemere::FolderRanking::largeFolders(*tree, start, minimum, folderSearchLimit)) {
                    result.push_back(FolderSearchMatch{node, std::nullopt});
                }
            } else if (lens.kind == Lens::Kind::group && colors) {
                for (const auto& [node, bytes] : sablemere::FolderRanking::groupFolders(lens.group, *tree, *colors, start,
                                                                                         minimum, folderSearchLimit)) {
                    result.push_back(FolderSearchMatch{node, bytes});
                }
            }
            return result;
        },
        [self = QPointer<AppModel>(this), weakSession, lens, task](std::vector<FolderSearchMatch> result) {
            const auto session = weakSession.lock();
            // The lens is compared as well, so a ranking never fills a list that now stands for
            // something else.
            if (!self || task->cancelled || !session || session != self->folderSearch_ || !(session->lens() == lens)) {
                return;
            }
            if (self->folderSearchTask_ == task) self->folderSearchTask_ = nullptr;
            // A ranking arrives whole and replaces the list, where name batches are appended.
            session->setMatches(std::move(result));
            session->setPhase(Phase::finished);
        });
}

// Returns an open search to an empty name field without making a new session; with no search open
// it does nothing.
void AppModel::findFoldersByName() {
    sablemere::assertMainThread("AppModel::findFoldersByName");
    const auto session = folderSearch_;
    if (!session) return;
    resetFolderSearch(*session);
    session->setLens(Lens::name());
    session->setScope(sablemere::NodeID::root);
    session->setQuery({});
    session->setSortsBySize(true);
    session->setPhase(Phase::idle);
    session->setFocusRequest(session->focusRequest() + 1);
}

void AppModel::closeFolderSearch() {
    sablemere::assertMainThread("AppModel::closeFolderSearch");
    if (!folderSearch_) return;
    cancelFolderSearchTask();
    folderSearch_->cancelHoverPreview();
    setFolderSearch(nullptr);
    setDetailHover(std::nullopt);
    // Sent by hand because the session that is gone can no longer report that its selected and
    // hovered rows went with it.
    emit folderSearchFocusChanged();
}

// No node, or one out of range, clears the selection. The hover ends as well, because
// inspectedNode() would otherwise prefer it to the new selection.
void AppModel::selectFolderSearchResult(std::optional<sablemere::NodeID> node) {
    sablemere::assertMainThread("AppModel::selectFolderSearchResult");
    const auto session = folderSearch_;
    if (!session) return;
    if (node && !holds(*session->tree(), *node)) node = std::nullopt;
    session->cancelHoverPreview();
    session->hoverCandidate = std::nullopt;
    session->setHovered(std::nullopt);
    session->setSelected(node);
    setDetailHover(std::nullopt);
}

void AppModel::hoverFolderSearchResult(sablemere::NodeID node, bool isHovering) {
    sablemere::assertMainThread("AppModel::hoverFolderSearchResult");
    const auto session = folderSearch_;
    if (!session || !holds(*session->tree(), node)) return;
    if (!isHovering) {
        // When the pointer goes from row 7 to row 8, the leave of 7 may come after the entry of 8.
        // The candidate is then 8, and the late leave must not end its preview.
        if (session->hoverCandidate != node) return;
        session->cancelHoverPreview();
        session->hoverCandidate = std::nullopt;
        session->setHovered(std::nullopt);
        setDetailHover(std::nullopt);
        return;
    }
    if (!isContentUncovered()) return;
    session->cancelHoverPreview();
    session->hoverCandidate = node;
    // Taken after the cancel above, so the number belongs to this hover; the delayed call does
    // nothing once the session's number differs.
    const auto generation = session->hoverGeneration;
    const std::weak_ptr<FolderSearchSession> weakSession = session;
    delay(this, folderSearchHoverDelay, [self = QPointer<AppModel>(this), weakSession, generation, node] {
        const auto session = weakSession.lock();
        if (!self || !session || session != self->folderSearch_ || session->hoverGeneration != generation) return;
        // Asked again because the pointer may have moved on, or something may have covered the
        // content, during the delay.
        if (session->hoverCandidate != node || !self->isContentUncovered()) return;
        session->setHovered(node);
        self->setDetailHover(std::nullopt);
    });
}

void AppModel::withdrawFolderSearchHover() {
    // Takes the leave branch for the candidate itself, which ends a waiting preview as well as a
    // visible one.
    if (folderSearch_ && folderSearch_->hoverCandidate) hoverFolderSearchResult(*folderSearch_->hoverCandidate, false);
}

// Turns a node of the searched tree into one of the tree on screen, or nothing if the place is not
// there.
std::optional<sablemere::NodeID> AppModel::onScreen(sablemere::NodeID node) const {
    const auto shown = tree();
    if (!folderSearch_ || !shown) return std::nullopt;
    const auto& searched = folderSearch_->tree();
    if (!holds(*searched, node)) return std::nullopt;
    if (isSameTree(searched, shown)) return node;
    // The result on screen was replaced under the search: the same place, if it is there.
    return sablemere::nodeAtRelativePath(*shown, searched->relativePath(node));
}

// An open search alone decides: without a selected result there is no selection, even if the map
// has one.
std::optional<sablemere::NodeID> AppModel::commandSelection() const {
    sablemere::assertMainThread("AppModel::commandSelection");
    if (folderSearch_) {
        const auto selected = folderSearch_->selected();
        return selected ? onScreen(*selected) : std::nullopt;
    }
    if (showsChanges_) return changeFocus_->selectedChangeNode();
    return navigator_->selection();
}

sablemere::NodeID AppModel::inspectedNode() const {
    sablemere::assertMainThread("AppModel::inspectedNode");
    if (folderSearch_) {
        // The hovered row goes before the selected one. If its place is not on screen, the current
        // root is used, not the selection.
        const auto shown = folderSearch_->hovered() ? folderSearch_->hovered() : folderSearch_->selected();
        if (shown) {
            if (const auto node = onScreen(*shown)) return *node;
        }
    }
    return navigator_->currentRoot();
}

}  // namespace ferrowind
