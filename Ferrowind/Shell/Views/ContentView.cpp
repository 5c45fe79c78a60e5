/*
 * Lays out the main window's content: a stack of four pages between two side bands, with the
 * sidebar and inspector panels floating over the bands. Signals of the model lead to refresh(),
 * which picks the page, updates the navigation button, minimum size and window title, and has the
 * panels arranged for that page. Width travels the other way: resizing hands it to the model's
 * PanelLayout, whose signals come back to arrangePanels(). The two sheets, for connecting an agent
 * and for editing an alert, follow signals of their own and do not depend on the page.
 */
#include "Ferrowind/Shell/Views/ContentView.hpp"

#include <QAction>
#include <QEvent>
#include <QHBoxLayout>
#include <QShowEvent>
#include <QStackedWidget>
#include <QToolBar>

#include "Ferrowind/Map/Views/AppMapModel.hpp"
#include "Ferrowind/Map/Views/ChartPane.hpp"
#include "Ferrowind/Model/AppModel.hpp"
#include "Ferrowind/Shell/PanelLayout.hpp"
#include "Ferrowind/Model/ScanRun.hpp"
#include "Ferrowind/Platform/LocalizedText.hpp"
#include "Ferrowind/Results/Views/ListPane.hpp"
#include "Ferrowind/Results/Views/ResultActions.hpp"
#include "Ferrowind/Results/Views/ResultView.hpp"
#include "Ferrowind/Search/Views/FolderSearchView.hpp"
#include "Ferrowind/Sources/Views/AccessSheetPresenter.hpp"
#include "Ferrowind/Alerts/SpaceWatch.hpp"
#include "Ferrowind/Agent/Views/AgentConnectSheet.hpp"
#include "Ferrowind/Alerts/Views/AlertEditor.hpp"
#include "Ferrowind/Shell/Views/AlertPresenter.hpp"
#include "Ferrowind/Shell/Views/RootFailureView.hpp"
#include "Ferrowind/Shell/Views/ScanProgressView.hpp"
#include "Ferrowind/Shell/Views/StartView.hpp"
#include "Ferrowind/Widgets/ItemStyle.hpp"
#include "Ferrowind/Widgets/SymbolIcons.hpp"
#include "Ferrowind/Sources/Disks.hpp"
#include "Ferrowind/Sources/ScanSource.hpp"

namespace ferrowind {

namespace {

QString qs(const std::string& text) { return QString::fromStdString(text); }

}  // namespace

// The map model is made in the initializer list because the chart pane built in the body takes a
// reference to it. All pages and the tool bar must exist before the first refresh(), which uses
// them without null checks.
ContentView::ContentView(AppModel& model, Actions actions, QWidget* parent)
    : QWidget(parent), model_(model), actions_(std::move(actions)), map_(std::make_unique<AppMapModel>(model)) {
    setObjectName(QStringLiteral("content"));
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    // Only the bands take part in the layout and reserve room beside the pages. The panels are
    // placed by hand in arrangePanels(), so a panel wider than its band covers part of the page
    // instead of squeezing it.
    sidebarBand_ = new QWidget(this);
    inspectorBand_ = new QWidget(this);
    pages_ = new QStackedWidget(this);
    layout->addWidget(sidebarBand_);
    layout->addWidget(pages_, 1);
    layout->addWidget(inspectorBand_);
    sidebarBand_->hide();
    inspectorBand_->hide();

    StartView::Actions startActions;
    startActions.chooseFolder = actions_.chooseFolder;
    startActions.showVolume = actions_.showVolume;
    start_ = new StartView(model_, std::move(startActions), pages_);
    progress_ = new ScanProgressView(model_, pages_);
    RootFailureView::Actions failureActions;
    failureActions.tryAgain = actions_.rescan;
    failureActions.chooseAnotherFolder = actions_.chooseFolder;
    failureActions.back = [this] { model_.closeResult(); };
    failure_ = new RootFailureView(model_, std::move(failureActions), pages_);
    ContentBar::Actions barActions;
    barActions.canFindFolders = [this] { return model_.canFindFolders(); };
    barActions.listLargestFolders = [this](const sablemere::ColorGroup& group) {
        model_.showFolderSearch(FolderSearchSession::Lens::ofGroup(group), std::nullopt);
    };
    // Both panes are made before the result page, which takes them in its constructor.
    chart_ = new ChartPane(*map_, std::move(barActions), pages_);
    list_ = new ListPane(model_, ResultActions::fromModel(model_));
    list_->setFolderSearchView([](AppModel& model, const std::shared_ptr<FolderSearchSession>&) -> QWidget* {
        return new FolderSearchView(model);
    });
    result_ = new ResultView(model_, ResultActions::fromModel(model_), chart_, list_, pages_);
    for (QWidget* page : std::initializer_list<QWidget*>{start_, progress_, failure_, result_}) pages_->addWidget(page);

    toolBar_ = new QToolBar(this);
    toolBar_->setObjectName(QStringLiteral("navigation"));
    toolBar_->setMovable(false);
    toolBar_->setFloatable(false);
    // A main window lists the toggle actions of its tool bars in its context menu. Hiding this one
    // leaves the bar's visibility to refresh() alone.
    toolBar_->toggleViewAction()->setVisible(false);
    // One action serves both directions, into the disk list and back out of it. It starts without
    // a title; refresh() supplies text, icon and tooltip for the direction that applies.
    toolBarAction_ = toolBar_->addAction(QString());
    connect(toolBarAction_, &QAction::triggered, this, [this] {
        if (!model_.source()) return;
        if (model_.showsDiskList()) model_.setShowsDiskList(false);
        else model_.showDiskList();
    });

    AlertPresenter::Actions alertActions;
    alertActions.rescan = actions_.rescan;
    alertActions.chooseFolder = actions_.chooseFolder;
    alertActions.clearHistory = actions_.clearHistory;
    alerts_ = new AlertPresenter(model_, *this, std::move(alertActions), this);
    accessSheet_ = new AccessSheetPresenter(model_, *this, this);

    for (auto signal : {&AppModel::sourceChanged, &AppModel::showsDiskListChanged, &AppModel::sessionChanged,
                        &AppModel::rootFailureChanged, &AppModel::prefersCompactLayoutChanged}) {
        connect(&model_, signal, this, &ContentView::refresh);
    }
    // followScan() comes first, so that previews of the new run are already being followed when
    // the page is chosen.
    connect(&model_, &AppModel::scanChanged, this, [this] {
        followScan();
        refresh();
    });
    connect(&model_, &AppModel::showsAgentConnectChanged, this, &ContentView::followAgentConnect);
    for (auto signal : {&PanelLayout::statesChanged, &PanelLayout::windowContentWidthChanged}) {
        connect(&model_.panels(), signal, this, &ContentView::arrangePanels);
    }
    // Signals report only later changes, so the state the model already has is taken over once by
    // hand.
    followScan();
    refresh();
    followAgentConnect();
    connect(&model_.spaceWatch(), &SpaceWatch::windowDraftChanged, this, &ContentView::followWindowDraft);
    followWindowDraft();
}

ContentView::~ContentView() = default;

AgentConnectSheet* ContentView::agentConnectSheet() const { return agentConnect_; }

AlertEditor* ContentView::alertEditor() const { return alertEditor_; }

void ContentView::followWindowDraft() {
    // The closure below outlives this call, so it captures the address of the model's watch, not
    // the local reference.
    SpaceWatch& watch = model_.spaceWatch();
    // A new draft replaces the sheet of an earlier one.
    alertEditor_ = AlertEditor::present(alertEditor_, model_, watch.windowDraft(),
                                        [watch = &watch] { watch->setWindowDraft(nullptr); }, this);
}

// Keeps at most one sheet: a repeated signal while the sheet is up, or while none is wanted and
// none is open, matches neither branch.
void ContentView::followAgentConnect() {
    if (model_.showsAgentConnect() && !agentConnect_) {
        agentConnect_ = new AgentConnectSheet(&model_, this);
        agentConnect_->setAttribute(Qt::WA_DeleteOnClose);
        agentConnect_->open();
    } else if (!model_.showsAgentConnect() && agentConnect_) {
        agentConnect_->close();
    }
}

// The order of the tests is the precedence. The disk list wins over everything, and a result wins
// over a root failure. A failure shows only while no scan runs: with a failure, no result and a
// new scan under way, the progress page appears. A source with none of these also gets the
// progress page.
ContentView::Page ContentView::page(bool hasSource, bool showsDiskList, bool hasResult, bool hasRootFailure,
                                    bool scanRuns) {
    if (!hasSource || showsDiskList) return Page::start;
    if (hasResult) return Page::result;
    if (hasRootFailure && !scanRuns) return Page::failure;
    return Page::progress;
}

QSize ContentView::minimumContentSize(bool compact) { return compact ? QSize(400, 520) : QSize(900, 560); }

QString ContentView::navigationTitle() const {
    if (!model_.source() || model_.showsDiskList()) return QStringLiteral("Ferrowind");
    return qs(model_.source()->displayName());
}

void ContentView::followScan() {
    // Drops the previous run's connection, so only the current scan triggers refreshes. On the
    // first call the handle is still empty, and disconnecting it does nothing.
    disconnect(preview_);
    // The first preview of a scan puts the map in place of the progress page.
    if (ScanRun* run = model_.scan()) preview_ = connect(run, &ScanRun::previewChanged, this, &ContentView::refresh);
}

void ContentView::refresh() {
    ++refreshCount_;
    const bool hasResult = model_.resultState() != nullptr || model_.currentResultState().has_value();
    page_ = page(model_.source() != nullptr, model_.showsDiskList(), hasResult, model_.rootFailure().has_value(),
                 model_.scan() != nullptr);
    QWidget* shown = start_;
    switch (page_) {
    case Page::start: shown = start_; break;
    case Page::progress: shown = progress_; break;
    case Page::failure: shown = failure_; break;
    case Page::result: shown = result_; break;
    }
    if (pages_->currentWidget() != shown) pages_->setCurrentWidget(shown);
    // Needs the page_ set above: the inspector shows on the result page only.
    arrangePanels();

    const bool compact = model_.isCompactLayout();
    const auto& source = model_.source();
    chart_->setRootName(source ? qs(source->displayName()) : QString());
    toolBar_->setVisible(source != nullptr);
    if (source) {
        // The button names where it leads, not where the user is: the source's name while the disk
        // list shows, otherwise the list of all disks.
        if (model_.showsDiskList()) {
            toolBarAction_->setText(ItemStyle::literalTitle(source->displayName()));
            toolBarAction_->setIcon(SymbolIcons::icon("chevron.backward"));
            toolBarAction_->setToolTip(qs(localized("Return to the open source as you left it")));
        } else {
            toolBarAction_->setText(ItemStyle::literalTitle(localized("All Disks")));
            toolBarAction_->setIcon(SymbolIcons::icon("internaldrive"));
            toolBarAction_->setToolTip(qs(localized("Show all disks; the open source stays as it is")));
        }
    }
    // In the compact layout the button shrinks to its icon, except over the disk list, where the
    // text names the source it returns to.
    toolBar_->setToolButtonStyle(compact && !model_.showsDiskList() ? Qt::ToolButtonIconOnly : Qt::ToolButtonTextBesideIcon);
    const QSize minimum = minimumContentSize(compact);
    // In a window the sizing sets the minimum, fitted to the screen: set here first, a minimum larger than
    // a small screen would push the window past its edge until the sizing's next turn.
    if (actions_.size) actions_.size(compact, minimum);
    else setMinimumSize(minimum);
    // window() returns the widget itself when it has no enclosing window; the title is set only on
    // a real enclosing one.
    if (window() != nullptr && window() != this) window()->setWindowTitle(navigationTitle());
}

void ContentView::setSidebar(QWidget* panel) { placePanel(sidebar_, panel); }

void ContentView::setInspector(QWidget* panel) { placePanel(inspector_, panel); }

// Replaces the panel in a slot, and null empties it. The view becomes the new panel's parent,
// while the old panel is deleted from the event loop, so its event filter is removed first.
// Changing the parent hides a widget, and the closing arrangePanels() makes the panel visible
// again where it belongs.
void ContentView::placePanel(QWidget*& slot, QWidget* panel) {
    if (slot == panel) return;
    if (slot) {
        slot->removeEventFilter(this);
        slot->deleteLater();
    }
    slot = panel;
    if (panel) {
        panel->setParent(this);
        panel->installEventFilter(this);
    }
    arrangePanels();
}

bool ContentView::showsPanels() const {
    return model_.source() != nullptr && !model_.showsDiskList() && !model_.isCompactLayout();
}

void ContentView::arrangePanels() {
    using Side = PanelLayout::Side;
    const bool panels = showsPanels();
    // The sidebar also accompanies the progress and failure pages; the inspector needs a result.
    const bool result = panels && page_ == Page::result;
    const auto place = [this](QWidget* panel, QWidget* band, bool shown, Side side, int pinned) {
        band->setVisible(panel && shown);
        if (!panel) return;
        // With room for pinning, the band takes the full pinned width and the page moves aside.
        // Otherwise it keeps only the rail's width, and whatever the panel has beyond that lies
        // over the page.
        band->setFixedWidth(model_.panels().fitsPinned(side) ? pinned : railWidth);
        panel->setVisible(shown);
        if (!shown) return;
        // The panel keeps its own width and is aligned to its outer edge: in a view 1000 wide, an
        // inspector of 300 starts at 700.
        const int x = side == Side::sidebar ? 0 : width() - panel->width();
        panel->setGeometry(x, 0, panel->width(), height());
        // The panel and the pages are siblings, so it has to be raised to lie above them.
        panel->raise();
    };
    place(sidebar_, sidebarBand_, panels, Side::sidebar, pinnedSidebarWidth);
    place(inspector_, inspectorBand_, result, Side::inspector, pinnedInspectorWidth);
}

// An inspector growing from 300 to 360 in a view 1000 wide moves from 700 to 640. The event still
// goes on to the panel.
bool ContentView::eventFilter(QObject* watched, QEvent* event) {
    // A panel that changes its own width keeps to its edge.
    if ((watched == sidebar_ || watched == inspector_) && event->type() == QEvent::Resize) {
        auto* panel = static_cast<QWidget*>(watched);
        const int x = panel == sidebar_ ? 0 : width() - panel->width();
        // Setting the geometry can send another resize event through this filter; the comparison
        // ends that, as position and height then match.
        if (panel->x() != x || panel->height() != height()) panel->setGeometry(x, 0, panel->width(), height());
    }
    return QWidget::eventFilter(watched, event);
}

void ContentView::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Spontaneous show events come from the window system, as when a minimized window is restored;
    // they must not repeat the loading below.
    if (event->spontaneous()) return;
    model_.startObserving();
    model_.disks().refresh();
    // The timelines are keyed by the listed disks: built before the first listing, they would be empty.
    model_.reloadVolumeTimelines();
    model_.reloadFolderItems();
    model_.panels().setWindowContentWidth(width());
    // The constructor's refresh may have run before the view was put into its window, so the title
    // is set again here.
    if (window() != nullptr && window() != this) window()->setWindowTitle(navigationTitle());
}

void ContentView::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    model_.panels().setWindowContentWidth(width());
    // Called directly as well, because a change of height alone leaves the content width as it
    // was, yet the panels must still span the full height.
    arrangePanels();
}

}  // namespace ferrowind
