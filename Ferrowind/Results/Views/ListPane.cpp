/*
 * Assembles the list pane from two nested stacks and keeps them in step with the application
 * model. The outer stack switches between the normal page and a folder search view, chosen by
 * refreshSearch(); the inner one switches between the children, the changes and the "no
 * comparison" page, chosen by refresh(). refresh() also sets the parent row and the footer, and
 * passes on to refreshChanges() when a comparison is shown. A dated listing reaches the changes
 * table separately, through the session that followSession() is connected to. Sort orders and
 * navigation are written to the model and read back from it.
 */
#include "Ferrowind/Results/Views/ListPane.hpp"

#include <QFrame>
#include <QHBoxLayout>
#include <QMenu>
#include <QStackedWidget>
#include <QTableView>
#include <QVBoxLayout>

#include "Ferrowind/HistoryViews/Views/ChangesTable.hpp"
#include "Ferrowind/MenuBar/DailyScans.hpp"
#include "Ferrowind/Model/AppModel.hpp"
#include "Ferrowind/HistoryViews/ChangeFocus.hpp"
#include "Ferrowind/Results/ListPaneTexts.hpp"
#include "Ferrowind/Model/Navigator.hpp"
#include "Ferrowind/Results/PathText.hpp"
#include "Ferrowind/Model/ResultSession.hpp"
#include "Ferrowind/Owners/OwnerNames.hpp"
#include "Ferrowind/Results/Views/ChildrenTable.hpp"
#include "Ferrowind/Widgets/ElidedLabel.hpp"
#include "Ferrowind/Results/Views/ItemMenu.hpp"
#include "Ferrowind/Widgets/ItemStyle.hpp"
#include "Ferrowind/Results/Views/ListHeader.hpp"
#include "Ferrowind/Results/Views/NoComparisonYet.hpp"
#include "Ferrowind/Results/Views/NotComparedNote.hpp"
#include "Ferrowind/Results/Views/ParentRow.hpp"
#include "Ferrowind/Widgets/Theme.hpp"
#include "Ferrowind/Sources/ScanSource.hpp"
#include "SablemereCore/Platform/Text.hpp"
#include "SablemereCore/History/SnapshotComparison.hpp"
#include "SablemereCore/Scan/FolderSummary.hpp"
#include "SablemereCore/Scan/ScanTree.hpp"

namespace ferrowind {

namespace {

// A plain QFrame line is drawn in the palette's WindowText colour, so the separator colour is put
// into that role of the line's own palette.
QFrame* divider(QWidget* parent) {
    auto* line = new QFrame(parent);
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Plain);
    line->setFixedHeight(1);
    QPalette palette = line->palette();
    palette.setColor(QPalette::WindowText, ItemStyle::separatorColor(palette));
    line->setPalette(palette);
    return line;
}

// Tells whether the id is in the tree's index range: with 5 nodes, 0 to 4 are held, -1 and 5 are
// not. The navigator's root is checked with it before it is used with a tree. It compares the
// range alone, so an id from another tree can pass.
bool holds(const sablemere::ScanTree& tree, sablemere::NodeID node) {
    return node.rawValue >= 0 && node.rawValue < tree.nodeCount();
}

}  // namespace

ListPane::ListPane(AppModel& model, ResultActions actions, QWidget* parent)
    : QWidget(parent), model_(&model), actions_(std::move(actions)) {
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    stack_ = new QStackedWidget(this);
    outer->addWidget(stack_);
    main_ = new QWidget(stack_);
    stack_->addWidget(main_);
    auto* layout = new QVBoxLayout(main_);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    header_ = new ListHeader(model, actions_, main_);
    layout->addWidget(header_);
    layout->addWidget(divider(main_));
    parentRow_ = new ParentRow(main_);
    // Closes the folder search before moving up, as the search view would otherwise cover the list
    // of the parent folder.
    parentRow_->setGoUp([this] {
        if (!model_) return;
        model_->closeFolderSearch();
        model_->navigator().goUp();
    });
    layout->addWidget(parentRow_);
    parentDivider_ = divider(main_);
    layout->addWidget(parentDivider_);

    lists_ = new QStackedWidget(main_);
    children_ = new ChildrenTable(model, actions_, nullptr, lists_);
    changes_ = new ChangesTable(&model.changeFocus(), lists_);
    noComparison_ = new NoComparisonYet(model, actions_, lists_);
    noComparison_->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Expanding);
    noComparison_->setMinimumHeight(0);
    // The three pointers have different types, so the list needs its element type spelled out. The
    // order does not matter, because refresh() selects a page by its pointer and not by its index.
    for (QWidget* list : std::initializer_list<QWidget*>{children_, changes_, noComparison_}) lists_->addWidget(list);
    layout->addWidget(lists_, 1);
    layout->addWidget(divider(main_));

    auto* footer = new QWidget(main_);
    auto* footerRow = new QHBoxLayout(footer);
    footerRow->setContentsMargins(12, 6, 12, 6);
    footerRow->setSpacing(4);
    footer_ = new ElidedLabel(Qt::ElideRight, footer);
    // A footer too long for a narrow pane is cut: the whole of it stays a hover away.
    footer_->setFullTextTipWhenCut(true);
    note_ = new NotComparedNote(footer);
    // Set on the container: Qt hands a parent's font down to its children, so the text and the
    // note are covered by one call.
    footer->setFont(Theme::font(Theme::TextStyle::caption));
    ItemStyle::setSecondary(footer_);
    footerRow->addWidget(footer_, 1);
    // The note keeps its room; the text gives way first.
    note_->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    footerRow->addWidget(note_);
    layout->addWidget(footer);

    // The request is stored in the model and nothing is sorted here. changesSortChanged then leads
    // to refresh(), and refreshChanges() passes the stored column and direction to the table.
    connect(&changes_->model(), &ChangesTableModel::sortRequested, this, [this](const QString& column, bool ascending) {
        if (model_) model_->setChangesSort(TableSort{column.toStdString(), ascending});
    });
    // The dated listing has a sort order of its own, and datedSortChanged refills just that
    // listing through refreshDatedListing().
    connect(&changes_->datedListing(), &DatedListingModel::sortRequested, this,
            [this](const QString& column, bool ascending) {
                if (model_) model_->setDatedSort(TableSort{column.toStdString(), ascending});
            });
    connect(changes_, &ChangesTable::showNodeRequested, this, [this](int node) {
        if (model_) model_->showNode(sablemere::NodeID{node});
    });
    connect(changes_, &ChangesTable::openChildRequested, this, [this](const QString& name) {
        if (model_) model_->openChild(name.toStdString());
    });
    // With this policy Qt emits customContextMenuRequested on a right-click; without it
    // showChangesMenu() would not be called.
    changes_->table().setContextMenuPolicy(Qt::CustomContextMenu);
    connect(&changes_->table(), &QTableView::customContextMenuRequested, this, &ListPane::showChangesMenu);

    for (auto signal : {&AppModel::showsChangesChanged, &AppModel::historyChangesChanged, &AppModel::sourceChanged,
                        &AppModel::sessionChanged, &AppModel::scanChanged, &AppModel::changesSortChanged,
                        &AppModel::movedOutChanged, &AppModel::contentChanged}) {
        connect(&model, signal, this, &ListPane::refresh);
    }
    // The daily snapshot may be switched in the menus or the tray while "No comparison yet" offers it.
    if (model.dailyScans) connect(model.dailyScans, &DailyScans::isEnabledChanged, this, &ListPane::refresh);
    // sessionChanged is connected to refresh() as well. Qt calls slots in the order of connection,
    // so the pane is refreshed first and then moves its listing connection to the new session.
    connect(&model, &AppModel::sessionChanged, this, &ListPane::followSession);
    connect(&model, &AppModel::datedSortChanged, this, &ListPane::refreshDatedListing);
    connect(&model, &AppModel::folderSearchChanged, this, &ListPane::refreshSearch);
    for (auto signal : {&Navigator::currentRootChanged, &Navigator::rowsChanged}) {
        connect(&model.navigator(), signal, this, &ListPane::refresh);
    }
    // Comes before the first refresh(), which may ask the model to load a dated listing: the pane
    // is then already connected to the session that reports it.
    followSession();
    refresh();
}

ListPane::~ListPane() = default;

// Until a factory is set, a folder search has no view and the normal page stays. Refreshing at
// once shows a search that is already running. A view on screen for the same session is kept, and
// the new factory serves the next one.
void ListPane::setFolderSearchView(FolderSearchView make) {
    makeSearch_ = std::move(make);
    refreshSearch();
}

// The page of the inner stack, even while a search view covers it.
QWidget* ListPane::shownList() const { return lists_->currentWidget(); }

// Moves the listing connection to the current session. Without the disconnect, an earlier session
// that is still alive would go on triggering refreshes, and repeated calls for one session would
// add up. With no session, nothing is connected.
void ListPane::followSession() {
    disconnect(listing_);
    if (model_ && model_->session()) {
        listing_ = connect(model_->session(), &ResultSession::datedListingChanged, this, &ListPane::refreshDatedListing);
    }
}

// Makes the outer stack match the model's folder search: keeps the view of an unchanged session,
// replaces it for another one, and returns to the normal page when there is none.
void ListPane::refreshSearch() {
    const auto session = model_ ? model_->folderSearch() : nullptr;
    // Neither pointer ordering before the other means that both share one owner. The weak
    // pointer's control block outlives the session, so a new session at a reused address is not
    // taken for the old one. A null session or a missing view makes this false.
    const bool same = session && !shownSearch_.owner_before(session) && !session.owner_before(shownSearch_) && search_;
    if (!same) {
        if (search_) {
            stack_->removeWidget(search_);
            // Deleted later, not at once, because this call may have started inside the search
            // view itself, whose handler must still be able to return.
            search_->deleteLater();
            search_ = nullptr;
        }
        shownSearch_.reset();
        if (session && makeSearch_) {
            search_ = makeSearch_(*model_, session);
            // The factory may return null. shownSearch_ then stays empty, the normal page is
            // shown, and the next call tries again.
            if (search_) {
                shownSearch_ = session;
                stack_->addWidget(search_);
            }
        }
    }
    stack_->setCurrentWidget(search_ ? search_ : main_);
}

void ListPane::refresh() {
    ++refreshCount_;
    if (!model_) return;
    AppModel& model = *model_;
    const auto tree = model.tree();
    const auto folder = model.navigator().currentRoot();
    const std::string rootName = model.source() ? model.source()->displayName() : std::string();

    // Stays empty without a tree, for a folder outside the tree's range and for a node without a
    // parent; the parent row and its divider are then hidden.
    std::optional<sablemere::NodeID> parent;
    if (tree && holds(*tree, folder)) parent = tree->parent(folder);
    parentRow_->setVisible(parent.has_value());
    parentDivider_->setVisible(parent.has_value());
    if (parent) {
        parentRow_->setName(
            QString::fromStdString(sablemere::readableName(sablemere::FolderSummary::displayName(*parent, *tree, rootName))));
    }

    // The conditional yields a temporary copy whose life the reference extends, so the comparison
    // stays alive through this function even if the model drops its own.
    const auto& comparison = model.historyChanges() ? model.historyChanges()->comparison : nullptr;
    std::vector<sablemere::SnapshotComparison::ReadByOneScan> notCompared;
    // The contents win whether or not a comparison exists. The changes page needs one, and without
    // it the "no comparison" page appears with an empty footer.
    if (!model.showsChanges()) {
        lists_->setCurrentWidget(children_);
        footer_->setFullText(QString::fromStdString(ListPaneTexts::contentsFooter(model.navigator().rows())));
    } else if (comparison) {
        lists_->setCurrentWidget(changes_);
        const std::string path = joinedPath(model.currentFolderComponents());
        footer_->setFullText(QString::fromStdString(ListPaneTexts::changesFooter(*comparison, path)));
        notCompared = comparison->placesReadByOneScan(path);
        refreshChanges();
    } else {
        lists_->setCurrentWidget(noComparison_);
        footer_->setFullText(QString());
        noComparison_->refresh();
    }
    // Just the comparison case fills the list, so the note is hidden in the other two. The
    // emptiness has to be read here, before the vector is moved into setPlaces().
    note_->setVisible(!notCompared.empty());
    const QPointer<AppModel> weak(&model);
    note_->setPlaces(std::move(notCompared), tree, [weak](sablemere::NodeID node) {
        if (weak) weak->reveal(node);
    });
}

// Hands the changes table its complete input in one piece. refresh() has already checked model_,
// which is used here without a test; a missing tree or comparison leaves the table as it is.
void ListPane::refreshChanges() {
    AppModel& model = *model_;
    const auto tree = model.tree();
    const auto& comparison = model.historyChanges() ? model.historyChanges()->comparison : nullptr;
    if (!tree || !comparison) return;
    ChangesTableModel::Input input;
    input.comparison = comparison;
    input.tree = tree;
    input.folder = joinedPath(model.currentFolderComponents());
    const auto folder = model.navigator().currentRoot();
    // A current folder outside this tree's range falls back to the root, so the table is not given
    // an id the tree lacks.
    input.folderNode = holds(*tree, folder) ? folder : sablemere::NodeID::root;
    input.sortColumn = model.changesSort().column;
    input.ascending = model.changesSort().ascending;
    input.movedOut = model.movedOutNodes(*tree);
    input.allowableIssueNodes = model.allowableIssueNodes(tree);
    input.appName = [](std::string_view identifier) -> std::optional<std::string> {
        return OwnerNames::name(identifier);
    };
    // The callbacks stay in the input after this function returns, so they hold the model weakly.
    const QPointer<AppModel> weak(&model);
    input.canDrag = [weak](sablemere::NodeID node) { return weak && weak->copyPath(node).has_value(); };
    input.home = model.homeDirectory().fileSystemPath();
    input.rescan = [weak] {
        if (weak) weak->rescan();
    };
    input.paint = model.mapPaint(tree, Theme::isDark(palette()));
    changes_->setInput(std::move(input));
    // Read after setInput(), since the empty state depends on the input. The direct refresh shows
    // what the session holds at this moment, and a listing that arrives later comes through
    // datedListingChanged.
    if (changes_->model().emptyState() == ChangesTableModel::EmptyState::datedListing) {
        model.loadDatedListing();
        refreshDatedListing();
    }
}

void ListPane::refreshDatedListing() {
    if (!model_ || !model_->session()) return;
    const auto& listing = model_->session()->datedListing();
    const std::string path = joinedPath(model_->currentFolderComponents());
    // A listing carries the path it was made for and is used for that folder alone. If one for
    // "a/b" arrives after the user has moved to "a/c", the table gets an empty list instead of
    // another folder's entries.
    auto entries = listing && listing->first == path ? listing->second : std::vector<sablemere::LiveEntry>{};
    changes_->datedListing().setEntries(std::move(entries), model_->datedSort().column, model_->datedSort().ascending);
}

// The position is in the coordinates of the table's viewport, as indexAt() expects; a click below
// the last row finds no index and opens nothing.
void ListPane::showChangesMenu(const QPoint& position) {
    if (!model_) return;
    AppModel& model = *model_;
    const QModelIndex index = changes_->table().indexAt(position);
    if (!index.isValid()) return;
    auto selection = model.changeSelection();
    const std::string id = index.data(ChangesTableModel::idRole).toString().toStdString();
    // A right-click inside the selection acts on all of it, one outside on the clicked row alone.
    // With a and b selected, clicking b gives a menu for both, clicking c a menu for c. The
    // model's own selection is not changed.
    if (!selection.contains(id)) selection = {id};
    const auto menu = changes_->model().menu(selection);
    std::unique_ptr<QMenu> shown;
    const QPointer<AppModel> weak(&model);
    switch (menu.kind) {
    case ChangesTableModel::Menu::Kind::none: return;
    case ChangesTableModel::Menu::Kind::itemMenu:
        if (menu.nodes.empty()) return;
        shown = ItemMenu::make(actions_.itemMenu, model.tree(), menu.nodes.front());
        break;
    case ChangesTableModel::Menu::Kind::revealMany: {
        shown = std::make_unique<QMenu>();
        // Held weakly so that an open menu does not keep a replaced tree in memory.
        const std::weak_ptr<const sablemere::ScanTree> tree = model.tree();
        shown->addAction(ItemStyle::literalTitle(QString::fromStdString(menu.title)), [weak, tree, nodes = menu.nodes] {
            // The nodes belong to the tree the menu was made for.
            const auto now = weak ? weak->tree() : nullptr;
            if (now && !tree.owner_before(now) && !now.owner_before(tree)) weak->revealInFinder(nodes);
        });
        break;
    }
    case ChangesTableModel::Menu::Kind::copyPath:
        shown = std::make_unique<QMenu>();
        shown->addAction(ItemStyle::literalTitle(QString::fromStdString(menu.title)), [weak, path = menu.path] {
            if (weak) weak->copyPath(path);
        });
        break;
    }
    // ItemMenu::make() returns null when the node no longer lies in the tree.
    if (!shown) return;
    // popup() returns while the menu is still open, so the unique pointer must give it up, or the
    // menu would be destroyed at the end of this function. From here on the menu owns itself and
    // is deleted when it closes.
    QMenu* raw = shown.release();
    raw->setAttribute(Qt::WA_DeleteOnClose);
    raw->popup(changes_->table().viewport()->mapToGlobal(position));
}

}  // namespace ferrowind
