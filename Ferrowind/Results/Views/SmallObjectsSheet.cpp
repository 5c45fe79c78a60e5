/*
 * Shows a range of one folder's children as a sortable table in a dialog. The sort order and the
 * selection live in the app model: the sheet writes them there and redraws on the model's signals.
 * A load builds and sorts the rows from copied inputs through the background request, then
 * installs them, updates the summary and selects the model's item again. When the model has
 * another tree, the folder is resolved in it before the rows are loaded again. A flag shared by
 * the handlers keeps the sheet's own selection changes from being written back to the model.
 */
#include "Ferrowind/Results/Views/SmallObjectsSheet.hpp"

#include <QAbstractTableModel>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLabel>
#include <QMenu>
#include <QTableView>
#include <QVBoxLayout>

#include "Ferrowind/Model/AppModel.hpp"
#include "Ferrowind/Model/Navigator.hpp"
#include "Ferrowind/Results/SizeText.hpp"
#include "Ferrowind/Results/SmallObjectsRows.hpp"
#include "Ferrowind/Results/StatusText.hpp"
#include "Ferrowind/Platform/LocalizedText.hpp"
#include "Ferrowind/Results/Views/ItemDelegate.hpp"
#include "Ferrowind/Results/Views/ItemMenu.hpp"
#include "Ferrowind/Widgets/ItemStyle.hpp"
#include "Ferrowind/Results/Views/NameCell.hpp"
#include "Ferrowind/Widgets/TableSortHeader.hpp"
#include "Ferrowind/Widgets/SheetLayout.hpp"
#include "Ferrowind/Widgets/Theme.hpp"
#include "SablemereCore/Platform/MainExecutor.hpp"
#include "SablemereCore/Scan/FolderSummary.hpp"
#include "SablemereCore/Scan/ScanTree.hpp"

namespace ferrowind {

using sablemere::NodeID;

// Serves the table from one immutable list that is replaced as a whole, so a model reset is the
// one change the view has to follow.
class SmallObjectsSheet::TableModel : public QAbstractTableModel {
public:
    enum Column { nameColumn, sizeColumn, statusColumn };

    // Starts as an empty list and not as null, because rowCount() and the sheet's rows()
    // dereference it before the first load arrives.
    BackgroundRows<ChildRow>::Rows rows = std::make_shared<const std::vector<ChildRow>>();

    void setRows(BackgroundRows<ChildRow>::Rows next) {
        // The reset also clears the view's selection, which is why showRows() ends by calling
        // refreshSelection().
        beginResetModel();
        rows = std::move(next);
        endResetModel();
    }
    int rowCount(const QModelIndex& parent = {}) const override {
        // The table is flat: a valid parent is a cell, and cells have no children.
        return parent.isValid() ? 0 : static_cast<int>(rows->size());
    }
    int columnCount(const QModelIndex& parent = {}) const override { return parent.isValid() ? 0 : 3; }
    QVariant data(const QModelIndex& index, int role) const override {
        if (!index.isValid() || index.row() >= static_cast<int>(rows->size())) return {};
        const ChildRow& row = (*rows)[static_cast<std::size_t>(index.row())];
        switch (index.column()) {
        case nameColumn:
            if (role == ItemDelegate::NameCellRole) {
                NameCell cell;
                cell.row = row;
                return QVariant::fromValue(cell);
            }
            if (role == Qt::DisplayRole) return QString::fromStdString(row.name);
            return {};
        case sizeColumn:
            if (role == Qt::DisplayRole) return QString::fromStdString(sizeText(row.bytes, row.flags, row.kind));
            if (role == Qt::TextAlignmentRole) return QVariant::fromValue(Qt::AlignRight | Qt::AlignVCenter);
            if (role == Qt::FontRole) return Theme::monospacedDigitFont(Theme::TextStyle::body);
            return {};
        case statusColumn:
            if (role == Qt::DisplayRole) {
                return QString::fromStdString(statusShortText(row.flags, row.kind, row.issue, row.leadsToCoverage));
            }
            if (role == Qt::ForegroundRole) return QPalette().color(QPalette::PlaceholderText);
            return {};
        default: return {};
        }
    }
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override {
        if (orientation != Qt::Horizontal || role != Qt::DisplayRole) return {};
        switch (section) {
        case nameColumn: return QString::fromStdString(localized("Name"));
        case sizeColumn: return QString::fromStdString(localized("Size"));
        case statusColumn: return QString::fromStdString(localized("Status"));
        default: return {};
        }
    }
};

// Builds the sheet and starts the first load. A null `tree` is allowed: the title is then made
// from an empty name and reload() returns at once, so the table stays empty.
SmallObjectsSheet::SmallObjectsSheet(AppModel& model, ResultActions actions, SmallObjectsGroup group,
                                     std::shared_ptr<const sablemere::ScanTree> tree, std::string rootName,
                                     QWidget* parent)
    : QDialog(parent), model_(&model), actions_(std::move(actions)), group_(group), tree_(std::move(tree)),
      rootName_(std::move(rootName)), tableModel_(std::make_unique<TableModel>()) {
    // A node id has meaning only within its own tree. The reference is what treeChanged() uses to
    // find the folder in the next one.
    if (tree_) parent_ = ItemReference::make(tree_, group_.parent);
    std::string parentName;
    if (tree_ && parent_) parentName = sablemere::FolderSummary::displayName(group_.parent, *tree_, rootName_);
    setWindowTitle(QString::fromStdString(SmallObjectsRows::title(parentName)));

    auto content = std::make_unique<QWidget>();
    auto* contentLayout = new QVBoxLayout(content.get());
    contentLayout->setContentsMargins(0, 0, 0, 0);
    table_ = new QTableView(content.get());
    // setModel() takes no ownership, so the sheet keeps the model in tableModel_. It has to come
    // before the column settings below, which need existing sections, and before the connection to
    // selectionModel(), which it replaces.
    table_->setModel(tableModel_.get());
    table_->setItemDelegateForColumn(TableModel::nameColumn, new ItemDelegate(table_));
    table_->setSelectionBehavior(QAbstractItemView::SelectRows);
    table_->setSelectionMode(QAbstractItemView::SingleSelection);
    table_->setShowGrid(false);
    table_->setWordWrap(false);
    table_->setContextMenuPolicy(Qt::CustomContextMenu);
    table_->verticalHeader()->hide();
    table_->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    table_->verticalHeader()->setDefaultSectionSize(24);
    table_->horizontalHeader()->setSectionResizeMode(TableModel::nameColumn, QHeaderView::Stretch);
    table_->horizontalHeader()->setMinimumSectionSize(60);
    table_->setColumnWidth(TableModel::sizeColumn, 90);
    table_->setColumnWidth(TableModel::statusColumn, 130);
    contentLayout->addWidget(table_);

    auto buttons = std::make_unique<QWidget>();
    auto* row = new QHBoxLayout(buttons.get());
    row->setContentsMargins(0, 0, 0, 0);
    row->addWidget(new DoneButton(buttons.get()));
    auto accessory = std::make_unique<QLabel>(QString::fromStdString(localized("Double-click an item to show it in the analyzer.")));
    accessory->setTextFormat(Qt::PlainText);
    accessory->setFont(Theme::font(Theme::TextStyle::caption));
    ItemStyle::setSecondary(accessory.get());
    frame_ = new SheetLayout(QString::fromStdString(SmallObjectsRows::title(parentName)), QString(), false,
                             std::move(content), std::move(buttons), std::move(accessory), this);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(frame_);
    setMinimumSize(560, 400);
    resize(640, 480);

    // A click on the header only stores the order in the model. The rows change when
    // smallObjectsSortChanged comes back, so an order set elsewhere takes the same path.
    sortHeader_ = TableSortHeader::bind(
        table_->horizontalHeader(), TableSortColumns::smallObjects(),
        [this] { return model_ ? model_->smallObjectsSort() : TableSort{}; },
        [this](TableSort order) {
            if (model_) model_->setSmallObjectsSort(std::move(order));
        });
    connect(&model, &AppModel::smallObjectsSortChanged, this, [this] {
        sortHeader_->refresh();
        reload();
    });
    connect(&model, &AppModel::smallObjectsSelectionChanged, this, &SmallObjectsSheet::refreshSelection);
    connect(&model, &AppModel::sessionChanged, this, &SmallObjectsSheet::treeChanged);
    connect(&model, &AppModel::scanChanged, this, &SmallObjectsSheet::treeChanged);
    // A running scan's new preview replaces the tree on screen without a new session.
    connect(&model.navigator(), &Navigator::rowsChanged, this, &SmallObjectsSheet::treeChanged);
    // Passes a selection made by the user on to the model; an empty one is passed on as no node.
    // Changes made under syncing_ come from the model or from a reset and must not be sent back.
    connect(table_->selectionModel(), &QItemSelectionModel::selectionChanged, this, [this] {
        if (syncing_ || !model_) return;
        const auto selected = table_->selectionModel()->selectedRows();
        std::optional<NodeID> node;
        if (!selected.isEmpty()) node = rows()[static_cast<std::size_t>(selected.front().row())].id;
        model_->setSmallObjectsSelection(node);
    });
    connect(table_, &QTableView::doubleClicked, this, [this](const QModelIndex& index) { activate(index.row()); });
    connect(table_, &QTableView::customContextMenuRequested, this, [this](const QPoint& at) {
        const QModelIndex index = table_->indexAt(at);
        if (!index.isValid()) return;
        if (auto menu = contextMenu(index.row())) {
            // popup() returns while the menu is still open, so the unique_ptr must let go of it
            // here. From then on the menu deletes itself when it closes.
            QMenu* shown = menu.release();
            shown->setAttribute(Qt::WA_DeleteOnClose);
            shown->popup(table_->viewport()->mapToGlobal(at));
        }
    });
    reload();
}

// Cancelled before the members go, because a finished load calls showRows() on this sheet.
SmallObjectsSheet::~SmallObjectsSheet() { rows_.cancel(); }

// The reference lasts only until the next setRows() replaces the list, so it must not be kept
// across a reload.
const std::vector<ChildRow>& SmallObjectsSheet::rows() const { return *tableModel_->rows; }

void SmallObjectsSheet::treeChanged() {
    if (!model_) return;
    const auto current = model_->tree();
    // Several signals can announce the same tree, and comparing the pointers makes the repeats
    // cost nothing. While the model has no tree, the old rows stay.
    if (!current || current == tree_) return;
    // The group's positions belong to the folder it was taken from; a folder that is gone ends the sheet.
    const auto parent = parent_ ? parent_->resolve(current) : std::nullopt;
    // The folder may resolve to something that is no longer a directory, which counts as gone too.
    if (!parent || current->kind(*parent) != sablemere::NodeKind::directory) {
        // With tree_ empty, reload(), activate() and contextMenu() do nothing. The request to
        // close comes last because the sheet may end with it.
        tree_.reset();
        tableModel_->setRows(std::make_shared<const std::vector<ChildRow>>());
        model_->setSmallObjects(std::nullopt);
        return;
    }
    // The tree, the folder's id and the reference change together: an id from one tree used with
    // another would name a different node.
    tree_ = current;
    group_.parent = *parent;
    parent_ = ItemReference::make(tree_, group_.parent);
    reload();
}

// Asks for the group's rows in the current order; showRows() receives them when they are ready.
void SmallObjectsSheet::reload() {
    if (!model_ || !tree_) return;
    // Bounds of 40 and 100 give 60 rows. A reversed range is held at 0, since a negative
    // difference would turn into a huge number in the unsigned cast.
    const std::size_t expected =
        static_cast<std::size_t>(std::max<std::int64_t>(0, group_.upperBound - group_.lowerBound));
    // Everything is captured by value and nothing reads the sheet, so the work does not depend on
    // members that change meanwhile. The shared pointer keeps the tree alive until the rows are
    // made.
    auto make = [tree = tree_, parent = group_.parent, lower = group_.lowerBound, upper = group_.upperBound,
                 order = model_->smallObjectsSort()] {
        auto made = SmallObjectsRows::make(*tree, parent, lower, upper);
        SmallObjectsRows::sort(made, order);
        return made;
    };
    rows_.request(this, expected, std::move(make), [this](BackgroundRows<ChildRow>::Rows rows) { showRows(std::move(rows)); });
}

void SmallObjectsSheet::showRows(BackgroundRows<ChildRow>::Rows rows) {
    // The previous value is put back afterwards, not plain false, so a call made inside another
    // guarded step does not end that step's guard early.
    const bool wasSyncing = std::exchange(syncing_, true);
    tableModel_->setRows(std::move(rows));
    syncing_ = wasSyncing;
    if (auto* message = frame_->messageLabel()) {
        message->setText(QString::fromStdString(
            SmallObjectsRows::summary(static_cast<std::int64_t>(this->rows().size()), SmallObjectsRows::total(this->rows()))));
    }
    refreshSelection();
}

// Makes the table match the model's selection. If the selected node is not among the rows, nothing
// is highlighted and the model keeps its selection, because the guard stops the clearing from
// being reported.
void SmallObjectsSheet::refreshSelection() {
    if (!model_) return;
    const auto selected = model_->smallObjectsSelection();
    const bool wasSyncing = std::exchange(syncing_, true);
    table_->selectionModel()->clearSelection();
    if (selected) {
        const auto& all = rows();
        for (std::size_t i = 0; i < all.size(); ++i) {
            if (all[i].id == *selected) {
                table_->selectionModel()->select(tableModel_->index(static_cast<int>(i), 0),
                                                 QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
                break;
            }
        }
    }
    syncing_ = wasSyncing;
}

void SmallObjectsSheet::activate(int row) {
    if (!model_ || row < 0 || row >= static_cast<int>(rows().size()) || !tree_) return;
    // Both ids and the model pointer are copied to locals because the members may be gone after
    // the next call. The QPointer also turns null if the model itself goes away while the sheet
    // closes.
    const NodeID node = rows()[static_cast<std::size_t>(row)].id;
    const NodeID parent = group_.parent;
    QPointer<AppModel> model = model_;
    // Closing ends this sheet; what follows must not touch it.
    model->setSmallObjects(std::nullopt);
    if (model) showInAnalyzer(*model, node, parent);
}

void SmallObjectsSheet::showInAnalyzer(AppModel& model, NodeID node, NodeID parent) {
    sablemere::assertMainThread("SmallObjectsSheet::showInAnalyzer");
    const auto tree = model.tree();
    // The raw ids are positions in the tree: with 500 nodes, 0 to 499 pass. Anything else, or no
    // tree at all, leaves the main window as it is.
    if (!tree || node.rawValue < 0 || node.rawValue >= tree->nodeCount() || parent.rawValue < 0 ||
        parent.rawValue >= tree->nodeCount()) {
        return;
    }
    // A folder is shown by opening it, so neither its parent nor a selection is needed.
    if (tree->kind(node) == sablemere::NodeKind::directory) {
        model.closeFolderSearch();
        model.navigator().open(node);
        return;
    }
    // When the parent is already open, it is not opened again and a folder search stays as it is.
    if (model.navigator().currentRoot() != parent) {
        model.closeFolderSearch();
        model.navigator().open(parent);
    }
    if (model.showsChanges()) model.setShowsChanges(false);
    // The selection is set before the scroll is asked for, so the request finds the right item.
    model.navigator().setSelection(node);
    // The request is a counter, so asking for the same item twice still changes the value, say
    // from 4 to 5.
    model.setSelectionRevealRequest(model.selectionRevealRequest() + 1);
}

// Returns null for a row out of range or once the tree is gone. Otherwise the caller owns the
// menu.
std::unique_ptr<QMenu> SmallObjectsSheet::contextMenu(int row) {
    if (row < 0 || row >= static_cast<int>(rows().size()) || !tree_) return nullptr;
    ItemMenu::Model menuModel = actions_.itemMenu;
    // A reveal action set for the item menu itself wins, and the general one only fills the gap.
    // The change is made to a copy, so actions_ stays as handed in.
    if (!menuModel.revealInFinder) menuModel.revealInFinder = actions_.revealInFinder;
    return ItemMenu::make(menuModel, tree_, rows()[static_cast<std::size_t>(row)].id, this);
}

}  // namespace ferrowind
