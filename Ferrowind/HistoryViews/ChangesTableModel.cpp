/*
 * Builds the rows of a table of changed places and serves them to Qt views. New input replaces
 * everything: the rows are derived from the input in one pass, sorted, and closed with a row for
 * the unlisted rest, and the item methods then read those rows without altering them. A click on a
 * header changes nothing here; it emits a request, and the order changes when new input arrives.
 * Selections come in as sets of row ids, which are matched to rows again on each call, so an id
 * whose row has gone is passed over.
 */
#include "Ferrowind/HistoryViews/ChangesTableModel.hpp"

#include <algorithm>

#include <QMimeData>
#include <QUrl>

#include "Ferrowind/Platform/FileManagerReveal.hpp"
#include "Ferrowind/Model/ChildRow.hpp"
#include "Ferrowind/HistoryViews/HistoryText.hpp"
#include "Ferrowind/Results/SizeText.hpp"
#include "Ferrowind/Platform/LocalizedText.hpp"
#include "SablemereCore/History/SnapshotComparison.hpp"
#include "SablemereCore/Owners/PlaceOwnerIdentifier.hpp"
#include "SablemereCore/Platform/Saturating.hpp"
#include "SablemereCore/Scan/ScanTree.hpp"
#include "SablemereCore/Platform/Text.hpp"

namespace ferrowind {

using sablemere::NodeID;
using sablemere::PlaceChange;

// The length is given because a plain literal would end at its leading zero character and make an
// empty string. The five characters are the zero and "rest".
const std::string ChangesTableModel::restID = std::string("\0rest", 5);

namespace {

std::int64_t magnitudeOf(std::int64_t value) {
    // Negating INT64_MIN would overflow, so it is taken as the largest value instead.
    return value == INT64_MIN ? INT64_MAX : (value < 0 ? -value : value);
}

QString qt(const std::string& text) { return QString::fromStdString(text); }

}  // namespace

std::int64_t ChangesTableModel::Row::magnitude() const {
    return magnitudeOf(change ? change->difference() : rest);
}

// With -1, a place without a later size sorts before one of 0 bytes when ascending.
std::int64_t ChangesTableModel::Row::sizeNow() const { return change && change->after ? *change->after : -1; }

ChangesTableModel::ChangesTableModel(QObject* parent) : QAbstractTableModel(parent) {}

std::string ChangesTableModel::columnKey(int column) {
    switch (column) {
    case nameColumn: return "name";
    case changeColumn: return "change";
    case nowColumn: return "now";
    }
    return {};
}

void ChangesTableModel::setInput(Input input) {
    // The input is stored before the rows are made, because makeRows reads input_. The reset makes
    // attached views drop their old indexes, which may no longer match a row.
    beginResetModel();
    input_ = std::move(input);
    rows_ = makeRows();
    endResetModel();
}

std::vector<ChangesTableModel::Row> ChangesTableModel::makeRows() const {
    std::vector<Row> rows;
    if (!input_.comparison) return rows;
    const auto& comparison = *input_.comparison;
    const sablemere::ScanTree* tree = input_.tree.get();

    for (auto& change : comparison.changes(input_.folder)) {
        Row row;
        row.id = change.relativePath;
        row.name = lastPathComponent(change.relativePath);
        if (tree) row.node = tree->node(change.path);
        // A folder that vanished from the snapshots and from the tree on screen is gone; one the tree still holds
        // only fell under the size below which snapshots keep no folder.
        if (tree && change.kind == sablemere::SnapshotChange::Kind::disappeared && !row.node) {
            change.mayHaveCrossedThreshold = false;
        }
        // Made only after the flag above is settled, since the label fixes its word on
        // construction. With the flag cleared a vanished folder reads "gone"; left set, it reads
        // "under 10 MB now".
        row.label = ChangeLabel(change, ChangeLabel::Style::worded);
        row.isMovedOut = row.node && input_.movedOut.contains(*row.node);
        // A swatch needs all three: a node, a paint and current content in that paint.
        if (row.node && input_.paint && input_.paint->currentContent()) row.swatch = input_.paint->color(*row.node, 0);
        if (change.isUncertain) {
            row.uncertaintyText = partialReadExplanation(comparison, change.relativePath, false);
            // The second text is set only for nodes listed as allowable; its presence is what
            // accessFixRole and the accessible description go by.
            if (row.node && input_.allowableIssueNodes.contains(*row.node)) {
                row.accessFixText = partialReadExplanation(comparison, change.relativePath, true);
            }
        }
        if (!change.isFile && input_.appName && sablemere::PlaceOwnerIdentifier::isBundleIdentifierLike(row.name)) {
            // A name equal to the folder's own adds nothing and is left out.
            if (auto app = input_.appName(row.name); app && *app != row.name) row.appName = std::move(app);
        }
        // The change is moved last, because the lines above still read its path, kind and flags.
        row.change = std::move(change);
        rows.push_back(std::move(row));
    }

    const std::string& key = input_.sortColumn;
    const bool ascending = input_.ascending;
    // The comparison's own order is the default, largest change first.
    if (!(key == "change" && !ascending) && (key == "name" || key == "change" || key == "now")) {
        auto less = [&key](const Row& a, const Row& b) {
            if (key == "name") return compareRowNames(a.name, b.name) < 0;
            if (key == "change") return a.magnitude() < b.magnitude();
            return a.sizeNow() < b.sizeNow();
        };
        std::stable_sort(rows.begin(), rows.end(),
                         [&](const Row& a, const Row& b) { return ascending ? less(a, b) : less(b, a); });
    }

    // Added after the sort, so it stays last whatever the column. A rest of 0 gets no row.
    if (const std::int64_t rest = comparison.unlistedChange(input_.folder); rest != 0) {
        Row row;
        row.rest = rest;
        row.id = restID;
        row.name = localized("Other items");
        row.label = ChangeLabel(rest, false, ChangeLabel::Style::worded);
        rows.push_back(std::move(row));
    }
    return rows;
}

std::optional<int> ChangesTableModel::rowOf(const std::string& id) const {
    for (std::size_t i = 0; i < rows_.size(); ++i) {
        if (rows_[i].id == id) return static_cast<int>(i);
    }
    return std::nullopt;
}

ChangesTableModel::EmptyState ChangesTableModel::emptyState() const {
    // Without a comparison there is nothing to explain, so the state is none although there are no
    // rows.
    if (!rows_.empty() || !input_.comparison) return EmptyState::none;
    const PlaceChange place = input_.comparison->change(input_.folder);
    if (place.unknown == PlaceChange::Unknown::readByOneScan) return EmptyState::readByOneScan;
    const auto* tree = input_.tree.get();
    // The node comes with the input and may not fit this tree, so its range is checked before the
    // tree is asked.
    if (tree && input_.folderNode.rawValue >= 0 && input_.folderNode.rawValue < tree->nodeCount() &&
        tree->holdsCoveredRoot(input_.folderNode)) {
        return EmptyState::coveredRoot;
    }
    if (input_.comparison->isUncertain(input_.folder)) return EmptyState::uncertain;
    return EmptyState::datedListing;
}

std::string ChangesTableModel::datedListingIntroduction() const {
    if (!input_.comparison) return {};
    // The namespace is needed: the bare name would find this member, not the free function that
    // takes the change.
    return ferrowind::datedListingIntroduction(input_.comparison->change(input_.folder));
}

ChangesTableModel::Menu ChangesTableModel::menu(const std::set<std::string>& selection) const {
    Menu menu;
    for (const auto& id : selection) {
        // Ids without a row and rows without a node are skipped, so the count in the title is that
        // of nodes, not of selected ids.
        if (const auto at = rowOf(id); at && rows_[static_cast<std::size_t>(*at)].node) {
            menu.nodes.push_back(*rows_[static_cast<std::size_t>(*at)].node);
        }
    }
    if (menu.nodes.size() >= 2) {
        menu.kind = Menu::Kind::revealMany;
        menu.title = localized("Show %1 Items in Finder", {std::to_string(menu.nodes.size())});
        return menu;
    }
    // With fewer than two nodes the menu is for a single row, so what was collected is dropped and
    // filled again from that row.
    menu.nodes.clear();
    if (selection.empty()) return menu;
    const auto at = rowOf(*selection.begin());
    if (!at) return menu;
    const Row& row = rows_[static_cast<std::size_t>(*at)];
    if (row.isRest()) return menu;
    if (row.node) {
        menu.kind = Menu::Kind::itemMenu;
        menu.nodes = {*row.node};
        return menu;
    }
    menu.kind = Menu::Kind::copyPath;
    menu.title = localized("Copy Path");
    // The change is present here, since the rest row has returned above.
    menu.path = row.change->path;
    return menu;
}

std::optional<NodeID> ChangesTableModel::primaryAction(const std::set<std::string>& selection) const {
    if (selection.empty()) return std::nullopt;
    const auto at = rowOf(*selection.begin());
    if (!at || rows_[static_cast<std::size_t>(*at)].isRest()) return std::nullopt;
    return rows_[static_cast<std::size_t>(*at)].node;
}

int ChangesTableModel::rowCount(const QModelIndex& parent) const {
    // A table has no child rows, so a valid parent gets 0, as Qt expects.
    return parent.isValid() ? 0 : static_cast<int>(rows_.size());
}

int ChangesTableModel::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : 3; }

QString ChangesTableModel::nowText(const Row& row) const {
    if (row.isRest()) return {};
    const auto* tree = input_.tree.get();
    // The rest row has left by now, so the change can be read.
    if (!row.change->after) {
        // Under the snapshots' threshold now, but on screen: its size is the tree's.
        if (row.node && tree) {
            return qt(sizeText(tree->allocated(*row.node), tree->flags(*row.node), tree->kind(*row.node),
                               input_.locale.numbers));
        }
        return QStringLiteral("\u2014");
    }
    if (row.node && tree) {
        // The size is the snapshot's, while the flags and kind that shape its text come from the
        // tree.
        return qt(sizeText(*row.change->after, tree->flags(*row.node), tree->kind(*row.node), input_.locale.numbers));
    }
    return qt(sablemere::ByteFormat::string(*row.change->after, input_.locale.numbers));
}

QVariant ChangesTableModel::data(const QModelIndex& index, int role) const {
    // A row past the end gives an empty value, so an index kept from before a reset cannot read
    // outside rows_.
    if (!index.isValid() || index.row() < 0 || index.row() >= static_cast<int>(rows_.size())) return {};
    const Row& row = rows_[static_cast<std::size_t>(index.row())];
    switch (role) {
    case Qt::DisplayRole:
        if (index.column() == nameColumn) return qt(sablemere::readableName(row.name));
        if (index.column() == changeColumn) return qt(row.label.plainText(input_.locale));
        return nowText(row);
    case Qt::ToolTipRole:
        if (index.column() == nameColumn && row.isRest()) {
            return qt(localized("Files and smaller folders, which snapshots don't list one by one, and the rounding of "
                                "each size"));
        }
        if (index.column() == changeColumn && !row.uncertaintyText.empty()) return qt(row.uncertaintyText);
        return {};
    case Qt::AccessibleDescriptionRole:
        // The drawn warning has no widget of its own: its explanation is read with the name.
        if (index.column() == nameColumn && row.accessFixText) return qt(*row.accessFixText);
        return {};
    case Qt::TextAlignmentRole:
        if (index.column() == nameColumn) return QVariant::fromValue(Qt::AlignLeading | Qt::AlignVCenter);
        return QVariant::fromValue(Qt::AlignTrailing | Qt::AlignVCenter);
    // The conversion goes by the string's length, so the zero character at the start of restID
    // survives and the id can be matched later.
    case idRole: return qt(row.id);
    case isRestRole: return row.isRest();
    case nodeRole: return row.node ? row.node->rawValue : -1;
    case isMovedOutRole: return row.isMovedOut;
    case isFileRole: return row.change && row.change->isFile;
    // The three parts are made afresh on each request with the input's locale, so they join to the
    // same text that the display role gives for this column.
    case labelLeadRole: return qt(row.label.unknownText(input_.locale).lead);
    case labelArrowRole: return qt(row.label.unknownText(input_.locale).arrow);
    case labelAmountRole: return qt(row.label.unknownText(input_.locale).amount);
    case labelTintRole: return static_cast<int>(row.label.arrowTint());
    case accessFixRole: return row.accessFixText ? qt(*row.accessFixText) : QString();
    case appNameRole: return row.appName ? qt(*row.appName) : QString();
    case pathRole:
        // The tree's path is preferred; the change's path serves places the tree lacks, and the
        // rest row gets an empty string.
        if (row.node && input_.tree) return qt(input_.tree->path(*row.node));
        return row.change ? qt(row.change->path) : QString();
    default: return {};
    }
}

QVariant ChangesTableModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole) return {};
    switch (section) {
    case nameColumn: return qt(localized("Name"));
    case changeColumn: return qt(localized("Change"));
    case nowColumn: return qt(localized("Now"));
    }
    return {};
}

Qt::ItemFlags ChangesTableModel::flags(const QModelIndex& index) const {
    if (!index.isValid()) return Qt::NoItemFlags;
    Qt::ItemFlags flags = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
    const Row& row = rows_[static_cast<std::size_t>(index.row())];
    // Only a row with a node can be dragged, in step with mimeData, which skips the others.
    if (row.node) flags |= Qt::ItemIsDragEnabled;
    return flags;
}

void ChangesTableModel::sort(int column, Qt::SortOrder order) {
    const std::string key = columnKey(column);
    // A column without a key, such as the -1 Qt uses for no sort column, asks for nothing.
    if (key.empty()) return;
    emit sortRequested(qt(key), order == Qt::AscendingOrder);
}

QStringList ChangesTableModel::mimeTypes() const { return {QStringLiteral("text/uri-list")}; }

QMimeData* ChangesTableModel::mimeData(const QModelIndexList& indexes) const {
    QList<QUrl> urls;
    std::set<int> seen;
    for (const auto& index : indexes) {
        // Qt passes one index per cell, so a row selected across three columns arrives three
        // times; the set of seen rows keeps it to one URL.
        if (!index.isValid() || !seen.insert(index.row()).second) continue;
        const Row& row = rows_[static_cast<std::size_t>(index.row())];
        if (!row.node || !input_.tree) continue;
        if (input_.canDrag && !input_.canDrag(*row.node)) continue;
        // The URI is handed over as already encoded, so an escape such as %20 is not encoded a
        // second time.
        urls.push_back(QUrl::fromEncoded(QByteArray::fromStdString(
            FileManagerReveal::fileURI(input_.tree->url(*row.node).diskPath()))));
    }
    // Null rather than empty data keeps a view from starting a drag with nothing in it.
    if (urls.isEmpty()) return nullptr;
    // The caller takes ownership of the returned object, as is the rule for mimeData in Qt.
    auto* data = new QMimeData;
    data->setUrls(urls);
    return data;
}

}  // namespace ferrowind
