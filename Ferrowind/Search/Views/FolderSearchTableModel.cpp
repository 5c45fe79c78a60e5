/*
 * Holds a copy of a folder search's matches as table rows and signals the views when they change.
 * update() compares the session and its revision with those last seen, then resets the rows,
 * appends the new matches or merges them into the size order, and returns which of these happened.
 * data() joins a row with the session's scan tree on request, so names, paths and states are not
 * stored here. The hover and copy marks live beside the rows and reach the delegate inside a
 * SearchResultCell. update() must run on the main thread.
 */
#include "Ferrowind/Search/Views/FolderSearchTableModel.hpp"

#include <algorithm>

#include "Ferrowind/Model/AppModel.hpp"
#include "Ferrowind/Results/PathText.hpp"
#include "Ferrowind/Results/SizeText.hpp"
#include "Ferrowind/Results/StatusText.hpp"
#include "Ferrowind/Owners/OwnerNames.hpp"
#include "Ferrowind/Platform/LocalizedText.hpp"
#include "Ferrowind/Widgets/ItemStyle.hpp"
#include "Ferrowind/Search/Views/SearchResultCell.hpp"
#include "Ferrowind/Widgets/Theme.hpp"
#include "SablemereCore/Platform/Text.hpp"
#include "SablemereCore/Owners/PlaceOwnerIdentifier.hpp"
#include "SablemereCore/Platform/MainExecutor.hpp"
#include "SablemereCore/Scan/ByteFormat.hpp"
#include "SablemereCore/Scan/ScanTree.hpp"

namespace ferrowind {

namespace {

// A byte count carried by the match wins, even when it is zero; the tree's allocated size stands
// in only when there is none.
std::int64_t sizeOf(const FolderSearchMatch& match, const sablemere::ScanTree& tree) {
    return match.bytes ? *match.bytes : tree.allocated(match.id);
}

std::string ownerText(sablemere::NodeID node, const sablemere::ScanTree& tree) {
    const std::string_view name = tree.name(node);
    if (sablemere::isFolderLike(tree.kind(node)) && sablemere::PlaceOwnerIdentifier::isBundleIdentifierLike(name)) {
        // OwnerNames::name() giving the identifier back unchanged counts as no owner, so the cell
        // does not show the same text twice.
        std::string application = OwnerNames::name(name);
        return application != name ? application : std::string();
    }
    return OwnerNames::chainText(node, tree).value_or(std::string());
}

// The comparator holds the tree by reference and must not outlive it. The strict > makes equal
// sizes equivalent, which the stable algorithms need to keep them in the order found.
auto largerOf(const sablemere::ScanTree& tree) {
    return [&tree](const FolderSearchMatch& a, const FolderSearchMatch& b) {
        return sizeOf(a, tree) > sizeOf(b, tree);
    };
}

}  // namespace

FolderSearchTableModel::FolderSearchTableModel(AppModel& model, QObject* parent)
    : QAbstractTableModel(parent), model_(model) {}

FolderSearchTableModel::~FolderSearchTableModel() = default;

std::vector<FolderSearchMatch> FolderSearchTableModel::displayed() const {
    if (!session_) return {};
    // Sorts a copy, so the session's own list keeps the order found and reorder() can go back to
    // it.
    std::vector<FolderSearchMatch> rows = session_->matches();
    if (session_->sortsBySize()) std::stable_sort(rows.begin(), rows.end(), largerOf(*session_->tree()));
    return rows;
}

void FolderSearchTableModel::mergeNewMatches() {
    // The rows are already in size order: only the new batch is sorted and merged in, so a search that
    // finds many folders in many batches does not sort all of them again for each one. Both steps are
    // stable and the rows come before the batch, so equal sizes keep the order found.
    const auto& matches = session_->matches();
    // With 40 rows and 45 matches, kept is 40: matches 40 to 44 are appended, sorted among
    // themselves and merged with rows 0 to 39. This relies on the rows being in size order and on
    // the session only adding at its end within a revision.
    const auto kept = static_cast<std::ptrdiff_t>(rows_.size());
    const auto larger = largerOf(*session_->tree());
    // Merged rows can land anywhere, which one insertion range cannot describe, hence a full
    // reset.
    beginResetModel();
    rows_.insert(rows_.end(), matches.begin() + kept, matches.end());
    std::stable_sort(rows_.begin() + kept, rows_.end(), larger);
    std::inplace_merge(rows_.begin(), rows_.begin() + kept, rows_.end(), larger);
    endResetModel();
}

FolderSearchTableModel::Change FolderSearchTableModel::update(const std::shared_ptr<FolderSearchSession>& session) {
    sablemere::assertMainThread("FolderSearchTableModel::update");
    // session_ is a QPointer and turns null when its session is destroyed, so a new session at the
    // same address still counts as another one. A null session always takes the reset path and
    // leaves no rows.
    const bool isReset = session.get() != session_.data() || !session || session->revision() != revision_;
    if (isReset) {
        beginResetModel();
        session_ = session.get();
        revision_ = session ? session->revision() : -1;
        rows_ = displayed();
        // Keeps the hovered row inside the new rows: row 5 becomes 2 when three rows remain, and
        // -1 when there are none.
        hoveredRow_ = std::min(hoveredRow_, static_cast<int>(rows_.size()) - 1);
        copiedNode_ = std::nullopt;
        endResetModel();
        return Change::reset;
    }
    // session_ is not null from here on, since a null session has returned above.
    const auto& matches = session_->matches();
    if (matches.size() <= rows_.size()) return Change::none;
    if (session_->sortsBySize()) {
        mergeNewMatches();
        return Change::reordered;
    }
    // Qt expects the last row inclusive: 40 rows and 45 matches announce rows 40 to 44.
    const int first = static_cast<int>(rows_.size());
    beginInsertRows({}, first, static_cast<int>(matches.size()) - 1);
    rows_.insert(rows_.end(), matches.begin() + first, matches.end());
    endInsertRows();
    return Change::appended;
}

// If sortsBySize() changes without a new revision, this has to run before the next update(),
// because mergeNewMatches() expects rows that are already in size order. It also takes in matches
// not yet shown.
void FolderSearchTableModel::reorder() {
    beginResetModel();
    rows_ = displayed();
    endResetModel();
}

std::optional<sablemere::NodeID> FolderSearchTableModel::node(int row) const {
    if (row < 0 || row >= static_cast<int>(rows_.size())) return std::nullopt;
    return rows_[static_cast<std::size_t>(row)].id;
}

int FolderSearchTableModel::row(sablemere::NodeID node) const {
    const auto found = std::find_if(rows_.begin(), rows_.end(), [node](const auto& match) { return match.id == node; });
    return found == rows_.end() ? -1 : static_cast<int>(found - rows_.begin());
}

void FolderSearchTableModel::setHoveredRow(int row) {
    if (row == hoveredRow_) return;
    const int old = hoveredRow_;
    // Stored before the signals, because a view answering dataChanged reads the new value through
    // data(). Going from row 3 to -1 signals row 3 alone; the range check also drops an old row
    // that no longer exists.
    hoveredRow_ = row;
    for (const int changed : {old, row}) {
        if (changed >= 0 && changed < rowCount()) {
            const auto cell = index(changed, folderColumn);
            emit dataChanged(cell, cell, {CellRole});
        }
    }
}

void FolderSearchTableModel::setCopiedNode(std::optional<sablemere::NodeID> node) {
    if (node == copiedNode_) return;
    const auto old = copiedNode_;
    copiedNode_ = node;
    for (const auto& changed : {old, node}) {
        if (!changed) continue;
        // The folder may have no row in the current results; row() then gives -1 and no view needs
        // to repaint.
        if (const int at = row(*changed); at >= 0) emit dataChanged(index(at, folderColumn), index(at, folderColumn), {CellRole});
    }
}

int FolderSearchTableModel::rowCount(const QModelIndex& parent) const {
    // A flat table has no children, so a valid parent gets zero rows.
    return parent.isValid() ? 0 : static_cast<int>(rows_.size());
}

int FolderSearchTableModel::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : 2; }

QVariant FolderSearchTableModel::data(const QModelIndex& index, int role) const {
    // The rows can outlast the session until the next update(); without this check the tree would
    // be reached through a null pointer.
    if (!session_ || !index.isValid() || index.row() >= static_cast<int>(rows_.size())) return {};
    const auto& tree = session_->tree();
    const FolderSearchMatch& match = rows_[static_cast<std::size_t>(index.row())];
    const sablemere::NodeID node = match.id;
    // The tree is indexed by node, so an id outside it ends here, before the first lookup.
    if (node.rawValue < 0 || node.rawValue >= tree->nodeCount()) return {};
    const auto flags = tree->flags(node);
    const auto kind = tree->kind(node);

    if (index.column() == sizeColumn) {
        switch (role) {
        case Qt::DisplayRole:
            return QString::fromStdString(match.bytes ? sablemere::ByteFormat::string(*match.bytes, currentNumberLocale())
                                                      : sizeText(tree->allocated(node), flags, kind));
        case Qt::AccessibleTextRole:
            return QString::fromStdString(sizeOrStatusText(tree->allocated(node), flags, kind));
        case Qt::TextAlignmentRole: return QVariant::fromValue(Qt::AlignRight | Qt::AlignVCenter);
        case Qt::FontRole: return Theme::monospacedDigitFont(Theme::TextStyle::body);
        default: return {};
        }
    }
    // Turns other roles away before the owner, path and status are worked out, as views ask for
    // many roles on each paint.
    if (role != Qt::DisplayRole && role != CellRole && role != Qt::ToolTipRole && role != Qt::AccessibleTextRole) return {};
    if (role == Qt::DisplayRole || role == Qt::AccessibleTextRole) {
        return QString::fromStdString(sablemere::readableName(tree->name(node)));
    }

    SearchResultCell cell;
    cell.name = std::string(tree->name(node));
    cell.ownerText = ownerText(node, *tree);
    cell.path = displayPath(tree->path(node));
    cell.kind = kind;
    const auto issue = tree->issue(node);
    cell.status = statusShortText(flags, kind, issue ? std::optional(issue->kind) : std::nullopt,
                                  tree->holdsCoveredRoot(node));
    // The warning needs both a status text and a node among the model's allowable issues; an empty
    // status skips the set lookup.
    cell.showsWarning = !cell.status.empty() && model_.allowableIssueNodes(tree).contains(node);
    // The hover belongs to a row position and the check mark to a folder, so after a reorder the
    // check mark moves with its folder while the hover stays in place.
    cell.isCopyRevealed = index.row() == hoveredRow_;
    cell.isCopied = copiedNode_ == node;
    if (role == Qt::ToolTipRole) return ItemStyle::plainToolTip(cell.toolTip());
    return QVariant::fromValue(cell);
}

QVariant FolderSearchTableModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole) return {};
    return QString::fromStdString(section == folderColumn ? localized("Folder") : localized("Size"));
}

}  // namespace ferrowind
