/*
 * Shows the items of the navigator's current folder as a table, or a page with an explanation when
 * there are none. The navigator holds the rows, the sort order and the selection; this widget
 * mirrors them on its signals through the refresh functions and writes the user's selection and
 * sort clicks back. Both directions meet in the selection, where `syncing_` keeps an update from
 * one side from being taken for an edit on the other. Node ids hold only for one tree, which is
 * why `lies` is asked before a tree is read by one.
 */
#include "Ferrowind/Results/Views/ChildrenTable.hpp"

#include <algorithm>

#include <QEvent>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QProgressBar>
#include <QStackedWidget>
#include <QTableView>
#include <QVBoxLayout>

#include "Ferrowind/Model/AppModel.hpp"
#include "Ferrowind/Map/MapPaint.hpp"
#include "Ferrowind/Model/Navigator.hpp"
#include "Ferrowind/Results/RowSelection.hpp"
#include "Ferrowind/Results/TableSortColumns.hpp"
#include "Ferrowind/Platform/LocalizedText.hpp"
#include "Ferrowind/Widgets/EmptyStatePage.hpp"
#include "Ferrowind/Results/Views/ItemDelegate.hpp"
#include "Ferrowind/Results/Views/ItemMenu.hpp"
#include "Ferrowind/Widgets/ItemStyle.hpp"
#include "Ferrowind/Results/Views/TableScrolling.hpp"
#include "Ferrowind/Widgets/TableSortHeader.hpp"
#include "Ferrowind/Widgets/SymbolIcons.hpp"
#include "Ferrowind/Widgets/Theme.hpp"
#include "SablemereCore/Platform/MainExecutor.hpp"
#include "SablemereCore/Scan/ScanTree.hpp"

namespace ferrowind {

using sablemere::NodeID;

namespace {

constexpr int rowHeight = 24;

bool lies(const sablemere::ScanTree& tree, NodeID node) {
    return node.rawValue >= 0 && node.rawValue < tree.nodeCount();
}

/// The capsule in the table's corner while the navigator sorts a large folder by name.
QWidget* makeSortingIndicator(QWidget* parent) {
    auto* capsule = new QFrame(parent);
    capsule->setObjectName(QStringLiteral("sortingIndicator"));
    // The capsule lies over the rows; clicks and pointer moves have to reach the viewport beneath
    // it.
    capsule->setAttribute(Qt::WA_TransparentForMouseEvents);
    capsule->setAutoFillBackground(false);
    capsule->setStyleSheet(QStringLiteral("#sortingIndicator { background: palette(window); border: 1px solid "
                                          "palette(mid); border-radius: 11px; }"));
    auto* layout = new QHBoxLayout(capsule);
    layout->setContentsMargins(8, 4, 8, 4);
    layout->setSpacing(6);
    auto* spinner = new QProgressBar(capsule);
    spinner->setRange(0, 0);
    spinner->setTextVisible(false);
    spinner->setFixedSize(28, 8);
    auto* caption = new QLabel(QString::fromStdString(localized("Sorting by name\u2026")), capsule);
    caption->setTextFormat(Qt::PlainText);
    caption->setFont(ItemStyle::captionFont(caption->font()));
    layout->addWidget(spinner);
    layout->addWidget(caption);
    capsule->hide();
    return capsule;
}

}  // namespace

ChildrenTable::ChildrenTable(AppModel& model, ResultActions actions, std::shared_ptr<const sablemere::ScanTree> shownTree,
                             QWidget* parent)
    : QWidget(parent), model_(&model), actions_(std::move(actions)), shownTree_(std::move(shownTree)) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    // Page 0 is the table and page 1 the empty state; rowsChanged switches by these numbers, so
    // the order of the two addWidget calls matters.
    pages_ = new QStackedWidget(this);
    layout->addWidget(pages_);

    table_ = new QTableView(pages_);
    table_->setAccessibleName(QString::fromStdString(localized("Items in the current folder")));
    // Setting the model gives the view a new selection model, so the connection to
    // selectionModel() further down has to come after this.
    table_->setModel(&rows_);
    table_->setItemDelegate(new ItemDelegate(table_));
    table_->setShowGrid(false);
    table_->setWordWrap(false);
    // The view must not sort by itself: the order belongs to the navigator, and header clicks
    // reach it through sortHeader_.
    table_->setSortingEnabled(false);
    table_->setSelectionBehavior(QAbstractItemView::SelectRows);
    table_->setSelectionMode(QAbstractItemView::ExtendedSelection);
    table_->setDragEnabled(true);
    table_->setDragDropMode(QAbstractItemView::DragOnly);
    // Without tracking, Qt sends mouse moves only while a button is down, and eventFilter would
    // miss plain hovering.
    table_->setMouseTracking(true);
    table_->setContextMenuPolicy(Qt::CustomContextMenu);
    table_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    table_->verticalHeader()->hide();
    table_->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    table_->verticalHeader()->setDefaultSectionSize(rowHeight);
    auto* header = table_->horizontalHeader();
    header->setMinimumSectionSize(60);
    header->setStretchLastSection(false);
    header->setSectionResizeMode(ChildrenTableModel::nameColumn, QHeaderView::Stretch);
    header->setSectionResizeMode(ChildrenTableModel::sizeColumn, QHeaderView::Fixed);
    header->setSectionResizeMode(ChildrenTableModel::shareColumn, QHeaderView::Fixed);
    table_->setColumnWidth(ChildrenTableModel::sizeColumn, 84);
    table_->setColumnWidth(ChildrenTableModel::shareColumn, 100);
    // The name column takes what the fixed 84 and 100 leave, and there is no horizontal scroll
    // bar; 294 in all keeps about 110 for the name.
    table_->setMinimumWidth(110 + 84 + 100);
    table_->viewport()->installEventFilter(this);
    pages_->addWidget(table_);
    sorting_ = makeSortingIndicator(table_->viewport());

    empty_ = new EmptyStatePage(pages_);
    pages_->addWidget(empty_);

    rows_.dragURL = actions_.dragURL;
    scrolling_ = new TableScrolling(table_);
    Navigator& navigator = model.navigator();
    sortHeader_ = new TableSortHeader(
        header,
        [this] {
            if (!model_) return std::optional<TableSortColumns::Indicator>();
            return TableSortColumns::childrenIndicator(model_->navigator().storedSortOrder());
        },
        [this](int column) {
            if (!model_) return;
            Navigator& nav = model_->navigator();
            // None means the table cannot be sorted by this column, and the click does nothing.
            // Otherwise the order is stored first, and then the navigator is told to refresh its
            // rows.
            if (auto order = TableSortColumns::childrenClicked(column, nav.storedSortOrder())) {
                nav.setStoredSortOrder(std::move(*order));
                nav.refreshRows();
            }
        });

    connect(&navigator, &Navigator::rowsChanged, this, &ChildrenTable::rowsChanged);
    connect(&navigator, &Navigator::currentRootChanged, this, &ChildrenTable::rowsChanged);
    connect(&navigator, &Navigator::selectionChanged, this, [this] {
        refreshMarks();
        refreshSelection();
        refreshScrolling();
    });
    connect(&navigator, &Navigator::selectedItemsChanged, this, &ChildrenTable::refreshSelection);
    connect(&navigator, &Navigator::storedSortOrderChanged, sortHeader_, &TableSortHeader::refresh);
    connect(&navigator, &Navigator::isSortingByNameChanged, this, [this] {
        refreshSorting();
        refreshScrolling();
    });
    connect(&model, &AppModel::detailHoverChanged, this, &ChildrenTable::refreshMarks);
    connect(&model, &AppModel::selectionRevealRequestChanged, this, &ChildrenTable::refreshScrolling);
    for (auto signal : {&AppModel::movedOutChanged, &AppModel::contentChanged, &AppModel::colorModeChanged,
                        &AppModel::colorMapChanged}) {
        connect(&model, signal, this, &ChildrenTable::refreshFrame);
    }
    connect(table_->selectionModel(), &QItemSelectionModel::selectionChanged, this, &ChildrenTable::selectionEdited);
    connect(table_, &QTableView::customContextMenuRequested, this, [this](const QPoint& at) {
        const QModelIndex index = table_->indexAt(at);
        if (!index.isValid()) return;
        if (auto menu = contextMenu(index.row())) {
            // popup returns at once, so the menu has to outlive this function: it is released from
            // its owner here and deletes itself when closed.
            QMenu* shown = menu.release();
            shown->setAttribute(Qt::WA_DeleteOnClose);
            shown->popup(table_->viewport()->mapToGlobal(at));
        }
    });
    connect(table_, &QTableView::doubleClicked, this, [this](const QModelIndex& index) { activate(index.row()); });
    connect(static_cast<ItemDelegate*>(table_->itemDelegate()), &ItemDelegate::revealRequested, this,
            [this](const QModelIndex& index) {
                const auto node = rows_.nodeAt(index.row());
                if (node && actions_.revealInFinder) actions_.revealInFinder({*node});
            });
    // Signals sent before the connections were made are not repeated, so the first content is
    // fetched here, once the widgets that rowsChanged touches exist.
    rowsChanged();
}

ChildrenTable::~ChildrenTable() = default;

// Prefers the model's tree and falls back to the one given at construction while the model has
// none; the callers still test the result for null.
std::shared_ptr<const sablemere::ScanTree> ChildrenTable::tree() const {
    if (model_) {
        if (auto onScreen = model_->tree()) return onScreen;
    }
    return shownTree_;
}

// Takes over the navigator's rows after they or the folder changed. The rows go in first, because
// the selection and the scrolling look up positions in them.
void ChildrenTable::rowsChanged() {
    if (!model_) return;
    sablemere::assertMainThread("ChildrenTable::rowsChanged");
    const Navigator& navigator = model_->navigator();
    const auto current = tree();
    const NodeID folder = navigator.currentRoot();
    // A preview's refresh brings a new tree of the same scan: the same folder when it stands at the same path.
    bool sameFolder = false;
    // The previous tree is held weakly, so this table doesn't keep it alive; once it is gone, the
    // folder counts as a different one. An equal id is not enough across two trees, hence the path
    // comparison.
    if (const auto previous = rowsTree_.lock(); previous && current && rowsFolder_ && *rowsFolder_ == folder) {
        sameFolder = previous == current ||
                     (lies(*previous, folder) && lies(*current, folder) &&
                      previous->relativePath(folder) == current->relativePath(folder));
    }
    rowsTree_ = current;
    rowsFolder_ = folder;
    {
        // Replacing rows can change the view's selection, and selectionEdited would write that to
        // the navigator as if the user had done it. The old value is put back rather than false,
        // so that a nested call doesn't lower the flag for the outer one.
        const bool wasSyncing = std::exchange(syncing_, true);
        rows_.setRows(&navigator.rows(), sameFolder);
        syncing_ = wasSyncing;
    }
    if (!sameFolder) pointerRow_.reset();
    refreshFrame();
    // The empty page needs the folder in order to describe it; without a tree, or with an id
    // outside it, the empty table stays.
    if (navigator.rows().empty() && current && lies(*current, folder)) {
        emptyState_ = ChildrenEmptyState::make(*current, folder, model_->isUnlisted(folder), model_->homeDirectory().path);
        empty_->setContent(SymbolIcons::icon(emptyState_->symbol), QString::fromStdString(emptyState_->title),
                           QString::fromStdString(emptyState_->description));
        pages_->setCurrentIndex(1);
    } else {
        emptyState_.reset();
        pages_->setCurrentIndex(0);
    }
    refreshMarks();
    refreshSelection();
    refreshSorting();
    refreshScrolling();
}

// Gathers what the rows need for drawing besides themselves and replaces the model's frame as a
// whole. Without a tree that holds the folder, the total, the paint and the item sets keep their
// defaults.
void ChildrenTable::refreshFrame() {
    if (!model_) return;
    ChildrenTableModel::Frame frame;
    frame.tree = tree();
    frame.folder = model_->navigator().currentRoot();
    frame.locale = currentNumberLocale();
    frame.home = model_->homeDirectory().path;
    frame.canReveal = static_cast<bool>(actions_.revealInFinder);
    frame.rescan = actions_.rescan;
    if (frame.tree && lies(*frame.tree, frame.folder)) {
        const auto& tree = *frame.tree;
        frame.folderTotal = tree.allocated(frame.folder);
        frame.folderContentsUnread = tree.flags(frame.folder).contains(sablemere::NodeFlags::contentsUnread);
        frame.paint = MapPaint{frame.tree, model_->colorMode(), model_->content(), model_->colorMap(),
                               Theme::isDark(palette())};
        frame.allowable = model_->allowableIssueNodes(frame.tree);
        for (const auto& [path, bytes] : model_->movedOut()) {
            if (const auto node = tree.node(path)) frame.movedOut.insert(*node);
        }
    }
    rows_.setFrame(std::move(frame));
}

// Finds the row of the current folder that a node belongs to, however deep it lies. For an item
// listed directly that is the node itself, a case refreshMarks tells apart.
std::optional<NodeID> ChildrenTable::rowHolding(NodeID node) const {
    const auto current = tree();
    if (!current || !model_) return std::nullopt;
    const NodeID folder = model_->navigator().currentRoot();
    if (!lies(*current, node) || !lies(*current, folder)) return std::nullopt;
    return current->ancestor(node, folder);
}

void ChildrenTable::refreshMarks() {
    if (!model_) return;
    std::optional<NodeID> hovered;
    if (const auto& hover = model_->detailHover()) {
        if (const auto* node = hover->as<HoverTarget::Node>()) {
            hovered = rowHolding(node->id);
        } else if (const auto* small = hover->as<HoverTarget::SmallObjects>()) {
            // A group right in the current folder has no single row to stand for it, so nothing is
            // marked; for one deeper down, the row leading to its parent is.
            if (small->parent != model_->navigator().currentRoot()) hovered = rowHolding(small->parent);
        }
    }
    std::optional<NodeID> holder;
    if (const auto selection = model_->navigator().selection()) {
        // Only a row that contains the selection is a holder; the selected row itself is
        // highlighted by refreshSelection.
        if (const auto row = rowHolding(*selection); row && *row != *selection) holder = row;
    }
    rows_.setMarks(hovered, holder);
}

void ChildrenTable::refreshSelection() {
    // While this table writes to the navigator, the navigator's signals come back here; answering
    // them would rebuild the selection in the middle of the user's edit.
    if (!model_ || syncing_) return;
    const auto current = tree();
    const auto chosen = RowSelection::read(model_->navigator(), current.get());
    std::vector<int> positions;
    positions.reserve(chosen.size());
    for (const NodeID node : chosen) {
        if (const auto row = rows_.rowOf(node)) positions.push_back(*row);
    }
    std::sort(positions.begin(), positions.end());
    QItemSelection selection;
    for (std::size_t i = 0; i < positions.size();) {
        std::size_t end = i;
        while (end + 1 < positions.size() && positions[end + 1] == positions[end] + 1) ++end;
        // Neighbouring rows are joined into one range, which keeps the selection small: positions
        // 2, 3, 4 and 7 become 2 to 4 and 7.
        selection.select(rows_.index(positions[i], 0), rows_.index(positions[end], ChildrenTableModel::columns - 1));
        i = end + 1;
    }
    const bool wasSyncing = std::exchange(syncing_, true);
    table_->selectionModel()->select(selection, QItemSelectionModel::ClearAndSelect);
    syncing_ = wasSyncing;
}

std::vector<NodeID> ChildrenTable::chosenRows() const {
    const QItemSelection selection = table_->selectionModel()->selection();
    std::vector<int> positions;
    std::size_t count = 0;
    for (const auto& range : selection) count += static_cast<std::size_t>(std::max(range.height(), 0));
    positions.reserve(count);
    for (const auto& range : selection) {
        for (int row = range.top(); row <= range.bottom(); ++row) positions.push_back(row);
    }
    // One range (select all, a shift-click) is in order already.
    if (selection.size() > 1) {
        std::sort(positions.begin(), positions.end());
        // Ranges may overlap, and unique removes only neighbouring duplicates, so the sort comes
        // first: 5, 6, 2, 3, 3 becomes 2, 3, 5, 6.
        positions.erase(std::unique(positions.begin(), positions.end()), positions.end());
    }
    std::vector<NodeID> nodes;
    nodes.reserve(positions.size());
    for (const int row : positions) {
        if (const auto node = rows_.nodeAt(row)) nodes.push_back(*node);
    }
    return nodes;
}

void ChildrenTable::selectionEdited() {
    if (!model_ || syncing_) return;
    Navigator& navigator = model_->navigator();
    const auto chosen = chosenRows();
    // The new state is worked out from the rows chosen and what the navigator holds, then applied
    // under the flag. Marks and scrolling still follow the navigator's signals, as they don't test
    // it.
    auto write = RowSelection::write(chosen, navigator.selectedItems(), navigator.selection());
    {
        const bool wasSyncing = std::exchange(syncing_, true);
        RowSelection::apply(std::move(write), navigator);
        syncing_ = wasSyncing;
    }
    // With one row chosen the navigator may keep more (a click inside a multiple selection keeps it); with
    // several it holds exactly the rows chosen, so a large selection is not compared again.
    if (chosen.size() < 2) {
        const auto current = tree();
        // The table is set right from the navigator when the two differ. This has to come after
        // the flag is restored, since refreshSelection returns early while it is up.
        if (RowSelection::read(navigator, current.get()) != std::set<NodeID>(chosen.begin(), chosen.end())) {
            refreshSelection();
        }
    }
}

void ChildrenTable::refreshScrolling() {
    if (!model_) return;
    const Navigator& navigator = model_->navigator();
    ScrollKeeper::Update update;
    update.root = navigator.currentRoot();
    if (const auto selection = navigator.selection()) update.selection = rowHolding(*selection);
    if (update.selection) update.row = rows_.rowOf(*update.selection).value_or(0);
    update.rowCount = rows_.rowCount();
    update.isSorting = navigator.isSortingByName();
    update.revealRequest = model_->selectionRevealRequest();
    scrolling_->update(update);
}

void ChildrenTable::refreshSorting() {
    const bool sorting = model_ && model_->navigator().isSortingByName();
    if (sorting) {
        sorting_->adjustSize();
        const QRect area = table_->viewport()->rect();
        // QRect::right() is the last pixel inside, hence the + 1: with a viewport 300 wide and a
        // capsule of 120, x is 299 - 8 - 120 + 1 = 172, which leaves 8 pixels free at the right.
        sorting_->move(area.right() - 8 - sorting_->width() + 1, area.bottom() - 8 - sorting_->height() + 1);
        sorting_->raise();
    }
    sorting_->setVisible(sorting);
}

void ChildrenTable::hoverRow(std::optional<NodeID> node) {
    if (!model_ || pointerRow_ == node) return;
    if (pointerRow_) {
        const auto& hover = model_->detailHover();
        // Clears the hover only if it is still the one this row set; something else may have put
        // its own there since.
        if (hover && *hover == HoverTarget::node(*pointerRow_)) model_->setDetailHover(std::nullopt);
    }
    pointerRow_ = node;
    if (node) {
        // Without a callback the content counts as uncovered. When it is covered, the hover is
        // cleared instead of set.
        const bool uncovered = !actions_.isContentUncovered || actions_.isContentUncovered();
        model_->setDetailHover(uncovered ? std::optional<HoverTarget>(HoverTarget::node(*node)) : std::nullopt);
    }
}

bool ChildrenTable::eventFilter(QObject* watched, QEvent* event) {
    if (watched == table_->viewport()) {
        switch (event->type()) {
        case QEvent::MouseMove: {
            const auto* mouse = static_cast<QMouseEvent*>(event);
            const QModelIndex index = table_->indexAt(mouse->position().toPoint());
            hoverRow(index.isValid() ? rows_.nodeAt(index.row()) : std::nullopt);
            break;
        }
        case QEvent::Leave: hoverRow(std::nullopt); break;
        // The capsule is placed by hand, not by a layout, so it has to follow the viewport's
        // corner.
        case QEvent::Resize: refreshSorting(); break;
        default: break;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void ChildrenTable::changeEvent(QEvent* event) {
    // The frame holds the locale and whether the theme is dark, so both changes make it stale.
    if (event->type() == QEvent::PaletteChange || event->type() == QEvent::LocaleChange) refreshFrame();
    QWidget::changeEvent(event);
}

std::unique_ptr<QMenu> ChildrenTable::contextMenu(int row) {
    const auto clicked = rows_.nodeAt(row);
    if (!clicked || !model_) return nullptr;
    std::vector<NodeID> nodes;
    // A click inside the selection is meant for all of it; a click on any other row is for that
    // row alone.
    if (table_->selectionModel()->isRowSelected(row, {})) nodes = chosenRows();
    if (nodes.empty()) nodes = {*clicked};
    if (nodes.size() == 1) {
        ItemMenu::Model menuModel = actions_.itemMenu;
        if (!menuModel.revealInFinder) menuModel.revealInFinder = actions_.revealInFinder;
        return ItemMenu::make(menuModel, tree(), nodes.front(), this);
    }
    auto menu = std::make_unique<QMenu>(this);
    const QString title = QString::fromStdString(localized("Show %1 Items in Finder", {std::to_string(nodes.size())}));
    QAction* reveal = menu->addAction(ItemStyle::literalTitle(title));
    // The nodes are of the tree on screen now; a later tree is another list of items.
    std::weak_ptr<const sablemere::ScanTree> menuTree = tree();
    connect(reveal, &QAction::triggered, this, [this, nodes, menuTree] {
        const auto current = tree();
        // An expired tree locks to null and so differs from the current one, too.
        if (!current || menuTree.lock() != current || !actions_.revealInFinder) return;
        actions_.revealInFinder(nodes);
    });
    return menu;
}

void ChildrenTable::activate(int row) {
    const auto clicked = rows_.nodeAt(row);
    if (!clicked || !actions_.showNode) return;
    actions_.showNode(*clicked);
}

}  // namespace ferrowind
