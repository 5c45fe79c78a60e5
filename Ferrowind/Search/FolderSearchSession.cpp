/*
 * Holds the state of a folder search and signals its changes. The setters check for the main
 * thread and then hand signal, field and new value to writeProperty; appendMatches changes its
 * field directly and emits by itself. The fields are independent here: a new query or scope
 * neither clears the matches nor raises the revision, so whoever drives the search must do that.
 */
#include "Ferrowind/Search/FolderSearchSession.hpp"

#include "Ferrowind/Model/WriteProperty.hpp"
#include "SablemereCore/Platform/MainExecutor.hpp"
#include "SablemereCore/Scan/ScanTree.hpp"

namespace ferrowind {

FolderSearchSession::FolderSearchSession(std::shared_ptr<const sablemere::ScanTree> tree, QObject* parent)
    : QObject(parent), tree_(std::move(tree)) {}

FolderSearchSession::~FolderSearchSession() = default;

void FolderSearchSession::setLens(Lens value) {
    sablemere::assertMainThread("FolderSearchSession::setLens");
    // Lenses of the same kind other than `group` compare equal whatever group they carry, so such
    // a write counts as no change.
    writeProperty(this, &FolderSearchSession::lensChanged, lens_, std::move(value));
}

void FolderSearchSession::setScope(sablemere::NodeID value) {
    sablemere::assertMainThread("FolderSearchSession::setScope");
    writeProperty(this, &FolderSearchSession::scopeChanged, scope_, value);
}

void FolderSearchSession::setQuery(std::string value) {
    sablemere::assertMainThread("FolderSearchSession::setQuery");
    writeProperty(this, &FolderSearchSession::queryChanged, query_, std::move(value));
}

void FolderSearchSession::setMatches(std::vector<FolderSearchMatch> value) {
    sablemere::assertMainThread("FolderSearchSession::setMatches");
    // Signals even when an empty list replaces an empty one.
    writeProperty(this, &FolderSearchSession::matchesChanged, matches_, std::move(value), Notify::always);
}

void FolderSearchSession::appendMatches(const std::vector<FolderSearchMatch>& more) {
    sablemere::assertMainThread("FolderSearchSession::appendMatches");
    // Earlier matches keep their positions: with 3 held and 2 added, the new ones are at 3 and 4.
    // `more` must not be matches_ itself, since a vector can't insert a range of its own elements.
    matches_.insert(matches_.end(), more.begin(), more.end());
    emit matchesChanged();
}

void FolderSearchSession::setSelected(std::optional<sablemere::NodeID> value) {
    sablemere::assertMainThread("FolderSearchSession::setSelected");
    writeProperty(this, &FolderSearchSession::selectedChanged, selected_, value);
}

void FolderSearchSession::setHovered(std::optional<sablemere::NodeID> value) {
    sablemere::assertMainThread("FolderSearchSession::setHovered");
    writeProperty(this, &FolderSearchSession::hoveredChanged, hovered_, value);
}

void FolderSearchSession::setPhase(Phase value) {
    sablemere::assertMainThread("FolderSearchSession::setPhase");
    writeProperty(this, &FolderSearchSession::phaseChanged, phase_, value);
}

void FolderSearchSession::setSortsBySize(bool value) {
    sablemere::assertMainThread("FolderSearchSession::setSortsBySize");
    writeProperty(this, &FolderSearchSession::sortsBySizeChanged, sortsBySize_, value);
}

void FolderSearchSession::setRevision(std::int64_t value) {
    sablemere::assertMainThread("FolderSearchSession::setRevision");
    // The value is stored as given; the caller does the counting.
    writeProperty(this, &FolderSearchSession::revisionChanged, revision_, value);
}

void FolderSearchSession::setFocusRequest(std::int64_t value) {
    sablemere::assertMainThread("FolderSearchSession::setFocusRequest");
    // A repeated number is silent, so each request for the focus needs a new one.
    writeProperty(this, &FolderSearchSession::focusRequestChanged, focusRequest_, value);
}

}  // namespace ferrowind
