/*
 * Shows a session's matches through a FolderSearchTableModel and turns clicks, hovering and menu
 * choices into calls on the AppModel. Session signals lead to update(), which sets the header,
 * refreshes the rows and selects the session's node again; the user's selection goes the other
 * way, through rowSelected. updating_ is set while update() or headerClicked changes header, rows
 * or selection, so that the signals this causes aren't taken for the user's.
 */
#include "Ferrowind/Search/Views/FolderSearchResults.hpp"

#include <QContextMenuEvent>
#include <QHeaderView>
#include <QMenu>
#include <QScrollBar>
#include <QTimer>

#include "Ferrowind/Model/AppModel.hpp"
#include "Ferrowind/Search/FolderSearchSession.hpp"
#include "Ferrowind/Model/Navigator.hpp"
#include "Ferrowind/Results/Views/ItemMenu.hpp"
#include "Ferrowind/Widgets/ItemStyle.hpp"
#include "Ferrowind/Search/Views/FolderSearchTableModel.hpp"
#include "Ferrowind/Search/Views/SearchResultCell.hpp"
#include "Ferrowind/Search/Views/SearchResultDelegate.hpp"
#include "SablemereCore/Platform/MainExecutor.hpp"
#include "SablemereCore/Scan/ScanTree.hpp"
#include "SablemereCore/Scan/ScopeResolver.hpp"

namespace ferrowind {

FolderSearchResults::FolderSearchResults(AppModel& model, QWidget* parent) : QTableView(parent), model_(model) {
    // The context object ties the timer to its lifetime: once it is destroyed, the action no
    // longer runs.
    delay = [](QObject* context, std::chrono::milliseconds after, std::function<void()> action) {
        QTimer::singleShot(after, context, std::move(action));
    };
    rows_ = new FolderSearchTableModel(model, this);
    delegate_ = new SearchResultDelegate(this);
    // Has to come before the header and selection set-up below: the header has no sections to
    // configure without a model, and setModel creates the selection model that is connected there.
    setModel(rows_);
    setItemDelegateForColumn(FolderSearchTableModel::folderColumn, delegate_);
    setAccessibleName(QStringLiteral("Folder search results"));
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setAlternatingRowColors(true);
    setShowGrid(false);
    setWordWrap(false);
    setMouseTracking(true);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    verticalHeader()->hide();
    verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    verticalHeader()->setDefaultSectionSize(SearchResultCell::rowHeight);
    // The table sorts nothing itself, the rows come in order; turning its sorting off hides the header's
    // indicator, which is therefore shown after.
    setSortingEnabled(false);
    QHeaderView* header = horizontalHeader();
    header->setSectionsClickable(true);
    header->setSortIndicatorShown(true);
    header->setHighlightSections(false);
    header->setMinimumSectionSize(84);
    // The folder column takes what the size column leaves: in a viewport 400 pixels wide, 400 - 84
    // = 316.
    header->setSectionResizeMode(FolderSearchTableModel::folderColumn, QHeaderView::Stretch);
    header->setSectionResizeMode(FolderSearchTableModel::sizeColumn, QHeaderView::Fixed);
    header->resizeSection(FolderSearchTableModel::sizeColumn, 84);
    header->setSortIndicator(FolderSearchTableModel::sizeColumn, Qt::DescendingOrder);
    connect(header, &QHeaderView::sectionClicked, this, &FolderSearchResults::headerClicked);
    // Belongs to the present selection model; another setModel call would bring a new one without
    // this connection.
    connect(selectionModel(), &QItemSelectionModel::selectionChanged, this, &FolderSearchResults::rowSelected);
    connect(this, &QAbstractItemView::doubleClicked, this, &FolderSearchResults::openRow);
    connect(delegate_, &SearchResultDelegate::copyPressed, this,
            [this](const QModelIndex& index) { copyPath(index.row()); });
    // Scrolling moves rows under a resting pointer without a mouse move, so the hovered row is
    // looked up again. Scrolling caused by the table's own updates is left out.
    connect(verticalScrollBar(), &QScrollBar::valueChanged, this, [this] {
        if (!restoring_ && !updating_) hoverAtCursor();
    });
}

FolderSearchResults::~FolderSearchResults() = default;

void FolderSearchResults::setSession(std::shared_ptr<FolderSearchSession> session) {
    sablemere::assertMainThread("FolderSearchResults::setSession");
    // Setting the same session again must not connect its signals twice.
    if (session == session_) return;
    if (session_) session_->disconnect(this);
    session_ = std::move(session);
    if (session_) {
        for (auto signal : {&FolderSearchSession::matchesChanged, &FolderSearchSession::revisionChanged,
                            &FolderSearchSession::selectedChanged}) {
            connect(session_.get(), signal, this, &FolderSearchResults::update);
        }
        // headerClicked writes this property with updating_ set and reorders the rows itself, so
        // only changes from elsewhere need a full update.
        connect(session_.get(), &FolderSearchSession::sortsBySizeChanged, this, [this] {
            if (!updating_) update();
        });
    }
    update();
}

void FolderSearchResults::update() {
    updating_ = true;
    // Without a session the indicator goes to the folder column, ascending.
    const bool bySize = session_ && session_->sortsBySize();
    const int wanted = bySize ? FolderSearchTableModel::sizeColumn : FolderSearchTableModel::folderColumn;
    if (horizontalHeader()->sortIndicatorSection() != wanted) {
        horizontalHeader()->setSortIndicator(wanted, bySize ? Qt::DescendingOrder : Qt::AscendingOrder);
    }
    const auto change = rows_->update(session_);
    if (change == FolderSearchTableModel::Change::reset) {
        // Keeps the scroll bar's changes from moving the hover until the queued call has scrolled
        // to the top.
        restoring_ = true;
        // The new list starts at the top once the table has laid it out.
        QTimer::singleShot(0, this, [this, session = QPointer<FolderSearchSession>(session_.get()),
                                     revision = session_ ? session_->revision() : -1] {
            // The list may have changed while the call was waiting: one queued at revision 4 does
            // nothing once the session is at 5.
            if (session != session_.get() || (session_ && session_->revision() != revision)) return;
            scrollToTop();
            restoring_ = false;
        });
    }
    // A model reset drops the view's selection, so it is taken from the session again, while
    // updating_ still keeps rowSelected quiet.
    selectSessionNode();
    updating_ = false;
}

void FolderSearchResults::selectSessionNode() {
    const auto selected = session_ ? session_->selected() : std::nullopt;
    const int row = selected ? rows_->row(*selected) : -1;
    // The selected folder may not be among the rows. Only the view's selection is cleared; the
    // session keeps its own, and the row is selected once an update brings it.
    if (row < 0) {
        selectionModel()->clearSelection();
        return;
    }
    // Leaves the current index alone, unlike setCurrentIndex, so the table doesn't jump to this
    // row whenever a batch arrives.
    selectionModel()->select(rows_->index(row, 0),
                             QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
}

void FolderSearchResults::headerClicked(int section) {
    if (updating_ || !session_) return;
    const bool bySize = section == FolderSearchTableModel::sizeColumn;
    updating_ = true;
    // Qt flips the indicator on a repeated click; the order is one direction per column.
    horizontalHeader()->setSortIndicator(bySize ? FolderSearchTableModel::sizeColumn : FolderSearchTableModel::folderColumn,
                                         bySize ? Qt::DescendingOrder : Qt::AscendingOrder);
    // A second click on the size column ends here: the indicator is back to descending, and
    // neither session nor rows need a change.
    if (bySize == session_->sortsBySize()) {
        updating_ = false;
        return;
    }
    // Emits sortsBySizeChanged, whose handler does nothing while updating_ is set; the rows are
    // therefore reordered by the next call.
    session_->setSortsBySize(bySize);
    rows_->reorder();
    const auto selected = session_->selected();
    const int row = selected ? rows_->row(*selected) : -1;
    // The selected folder can land far from its old place, so the view follows it. With no
    // selected row the new order is shown from its top.
    if (row >= 0) {
        selectionModel()->select(rows_->index(row, 0), QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
        scrollTo(rows_->index(row, 0));
    } else {
        scrollToTop();
    }
    updating_ = false;
}

void FolderSearchResults::rowSelected() {
    if (updating_) return;
    const auto rows = selectionModel()->selectedRows();
    // An emptied selection is passed on too, as no node.
    model_.selectFolderSearchResult(rows.isEmpty() ? std::nullopt : rows_->node(rows.front().row()));
}

std::optional<sablemere::NodeID> FolderSearchResults::sessionSelection() const {
    return session_ ? session_->selected() : std::nullopt;
}

void FolderSearchResults::openRow(const QModelIndex& index) {
    const auto node = rows_->node(index.row());
    if (!node) return;
    model_.selectFolderSearchResult(node);
    // Read after the row is selected, so that the model answers for it, and before the search
    // closes, so that closing can't change what is opened.
    const auto target = model_.commandSelection();
    model_.closeFolderSearch();
    if (target) model_.navigator().open(*target);
}

void FolderSearchResults::hover(int row) {
    if (row == rows_->hoveredRow()) return;
    // The old node must be read before setHoveredRow replaces the row. Moving from row 2 to row 5
    // first ends the hover of row 2's folder and then starts that of row 5's.
    const auto old = rows_->node(rows_->hoveredRow());
    rows_->setHoveredRow(row);
    if (old) model_.hoverFolderSearchResult(*old, false);
    if (const auto entered = rows_->node(row)) model_.hoverFolderSearchResult(*entered, true);
}

void FolderSearchResults::hoverAtCursor() {
    if (!underMouse()) return;
    const QPoint at = viewport()->mapFromGlobal(QCursor::pos());
    // Over the header or the scroll bar the pointer is outside the viewport, which counts as no
    // row.
    hover(viewport()->rect().contains(at) ? rowAt(at.y()) : -1);
}

void FolderSearchResults::mouseMoveEvent(QMouseEvent* event) {
    // Below the last row rowAt gives -1, which ends the hover.
    hover(rowAt(event->position().toPoint().y()));
    QTableView::mouseMoveEvent(event);
}

bool FolderSearchResults::viewportEvent(QEvent* event) {
    // No mouse move comes once the pointer has left the viewport, so the last row's hover has to
    // be ended here.
    if (event->type() == QEvent::Leave) hover(-1);
    return QTableView::viewportEvent(event);
}

void FolderSearchResults::copyPath(int row) {
    const auto node = rows_->node(row);
    if (!node || !session_) return;
    model_.copyPath(session_->tree()->path(*node));
    rows_->setCopiedNode(node);
    // Only the latest copy may take the mark away. With copies at 0 s and 1 s, the first timer
    // fires at 1.5 s, finds generation 2 instead of 1 and leaves the mark; the second clears it at
    // 2.5 s.
    const auto generation = ++copyGeneration_;
    delay(this, copiedMarkInterval, [self = QPointer<FolderSearchResults>(this), generation] {
        if (self && self->copyGeneration_ == generation) self->rows_->setCopiedNode(std::nullopt);
    });
}

std::unique_ptr<QMenu> FolderSearchResults::makeMenu(int row) {
    const auto node = rows_->node(row);
    if (!node || !session_) return nullptr;
    // updating_ isn't set by this method, so rowSelected passes the row to the model, whose
    // selection the first three entries work with.
    selectionModel()->select(rows_->index(row, 0), QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    const std::string path = session_->tree()->path(*node);
    const ItemMenu::Model items = ItemMenu::modelOf(model_);
    // The callbacks in `items` can be empty, and calling an empty std::function throws, so each is
    // tested before its call.
    const bool isFavorite = items.isFavorite && items.isFavorite(sablemere::ScopeResolver::canonicalPath(path));

    auto menu = std::make_unique<QMenu>(this);
    const QPointer<AppModel> model(&model_);
    const auto add = [&menu](ItemMenu::Entry entry, bool favorite, std::function<void()> act) {
        auto* action = menu->addAction(ItemStyle::literalTitle(QString::fromStdString(ItemMenu::title(entry, favorite))));
        // The menu is the connection's context, so the actions' handlers go when it does.
        QObject::connect(action, &QAction::triggered, menu.get(), std::move(act));
    };
    add(ItemMenu::Entry::open, false, [model] {
        if (model) model->openSelectedFolder();
    });
    add(ItemMenu::Entry::showInFinder, false, [model] {
        if (model) model->showInFinder(std::nullopt);
    });
    add(ItemMenu::Entry::copyPath, false, [model] {
        if (!model || !model->tree()) return;
        // Asked when the entry is chosen, not when the menu is made. With nothing selected the
        // path of the current root is copied.
        const auto node = model->commandSelection().value_or(model->navigator().currentRoot());
        model->copyPath(model->tree()->path(node));
    });
    menu->addSeparator();
    // Works with the path and favorite state from when the menu was made, so the action matches
    // the title shown.
    add(ItemMenu::Entry::favorite, isFavorite, [items, path, isFavorite] {
        if (isFavorite && items.removeFavorite) items.removeFavorite(path);
        if (!isFavorite && items.addFavorite) items.addFavorite(path);
    });
    add(ItemMenu::Entry::alert, false, [items, path] {
        if (items.draftAlert) items.draftAlert(path);
    });
    return menu;
}

void FolderSearchResults::contextMenuEvent(QContextMenuEvent* event) {
    auto menu = makeMenu(rowAt(event->pos().y()));
    if (!menu) return;
    // popup returns at once, while the menu is still open, so the unique_ptr must let go of it;
    // from then on the menu deletes itself on closing.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu.release()->popup(event->globalPos());
}

}  // namespace ferrowind
