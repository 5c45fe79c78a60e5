/*
 * Shows what the model has selected: a blank column without a tree, a column of sections for one
 * item, or the page for several. The constructor builds both pages once; after that, model signals
 * start a zero-interval timer whose timeout runs refresh, which takes an InspectorInput from the
 * model, derives content_ from it and fills the existing widgets. tree_, content_ and shownPath_
 * are written only in refresh and describe what is on screen. The callbacks built here run later,
 * when the model may already hold another tree, so they pass node ids through resolve before
 * handing them back to the model.
 */
#include "Ferrowind/Inspector/Views/InspectorView.hpp"

#include <QEvent>
#include <QTimer>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QScrollArea>
#include <QScrollBar>
#include <QStackedLayout>
#include <QVBoxLayout>

#include "Ferrowind/Inspector/Views/CompositionList.hpp"
#include "Ferrowind/Inspector/Views/InspectorChanges.hpp"
#include "Ferrowind/Inspector/Views/InspectorDetails.hpp"
#include "Ferrowind/Inspector/Views/InspectorLabels.hpp"
#include "Ferrowind/Inspector/Views/InspectorSection.hpp"
#include "Ferrowind/Inspector/Views/InspectorUnreadable.hpp"
#include "Ferrowind/Inspector/Views/SeveralItemsInspector.hpp"
#include "Ferrowind/Model/AppModel.hpp"
#include "Ferrowind/HistoryViews/ChangeFocus.hpp"
#include "Ferrowind/Inspector/InspectorInput.hpp"
#include "Ferrowind/Results/ItemReference.hpp"
#include "Ferrowind/Model/Navigator.hpp"
#include "Ferrowind/Model/ScanRun.hpp"
#include "Ferrowind/Platform/LocalizedText.hpp"
#include "Ferrowind/Widgets/ItemIcon.hpp"
#include "Ferrowind/Widgets/MeasurementWarning.hpp"
#include "SablemereCore/Platform/MainExecutor.hpp"
#include "SablemereCore/Scan/ScanTree.hpp"

namespace ferrowind {

namespace {

using Section = InspectorContent::Section;
using Style = Theme::TextStyle;
using Tone = InspectorLabels::Tone;

constexpr int headerIconSide = 44;

}  // namespace

InspectorView::InspectorView(AppModel& model, QWidget* parent) : QWidget(parent), model_(model) {
    // Several of the model's values change together (a new result sets the tree, the folder and the
    // selection): one update after them all, on the next turn of the event loop.
    refreshTimer_ = new QTimer(this);
    // Single shot with interval 0: it fires once, when control is back in the event loop, and
    // rests until scheduleRefresh starts it again.
    refreshTimer_->setSingleShot(true);
    refreshTimer_->setInterval(0);
    connect(refreshTimer_, &QTimer::timeout, this, &InspectorView::refresh);
    setAccessibleName(QString::fromStdString(localized("Inspector")));
    stack_ = new QStackedLayout(this);
    stack_->setContentsMargins(0, 0, 0, 0);
    scroll_ = new QScrollArea(this);
    scroll_->setWidgetResizable(true);
    scroll_->setFrameShape(QFrame::NoFrame);
    scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* column = new QWidget(scroll_);
    buildOneItem(column);
    scroll_->setWidget(column);
    stack_->addWidget(scroll_);
    several_ = new SeveralItemsInspector(model_, this);
    stack_->addWidget(several_);

    // The braced lists need signals of one and the same pointer-to-member type, so a signal with
    // other parameters has to be connected on its own.
    Navigator& navigator = model_.navigator();
    for (auto signal : {&Navigator::currentRootChanged, &Navigator::selectionChanged, &Navigator::selectedItemsChanged}) {
        connect(&navigator, signal, this, &InspectorView::scheduleRefresh);
    }
    for (auto signal : {&AppModel::sessionChanged, &AppModel::sourceChanged, &AppModel::historyChangesChanged,
                        &AppModel::showsChangesChanged, &AppModel::changeSelectionChanged, &AppModel::contentChanged,
                        &AppModel::colorModeChanged, &AppModel::colorMapChanged, &AppModel::volumeTimelinesChanged,
                        &AppModel::folderSearchChanged, &AppModel::folderSearchFocusChanged,
                        &AppModel::hoveredGrowthPlaceChanged,
                        &AppModel::prefersCompactLayoutChanged,
                        &AppModel::showsDiskListChanged}) {
        connect(&model_, signal, this, &InspectorView::scheduleRefresh);
    }
    // A new scan also means another ScanRun to listen to, so the preview connection is moved
    // before the update is scheduled.
    connect(&model_, &AppModel::scanChanged, this, [this] {
        followScan();
        scheduleRefresh();
    });
    // A scan may already be running when the view is made, and no scanChanged would announce it.
    // The direct refresh fills the widgets before the constructor returns.
    followScan();
    refresh();
}

InspectorView::~InspectorView() = default;

// Builds the one-item page from top to bottom; the order of the addWidget and addLayout calls is
// the order on screen. Sections without content are hidden later by refresh, not left out here, so
// every pointer set here stays usable for the life of the view.
void InspectorView::buildOneItem(QWidget* column) {
    auto* layout = new QVBoxLayout(column);
    layout->setContentsMargins(16, 16, 16, 16);
    layout->setSpacing(16);

    // Header: icon, then the name over a line of facts.
    auto* header = new QHBoxLayout();
    header->setSpacing(10);
    icon_ = new QLabel(column);
    icon_->setFixedSize(headerIconSide, headerIconSide);
    header->addWidget(icon_, 0, Qt::AlignVCenter);
    auto* names = new QVBoxLayout();
    names->setSpacing(2);
    title_ = InspectorLabels::selectable(column, Style::headline);
    title_->setWordWrap(true);
    names->addWidget(title_);
    facts_ = InspectorLabels::make(column, Style::caption, Tone::secondary);
    facts_->setWordWrap(true);
    names->addWidget(facts_);
    header->addLayout(names, 1);
    layout->addLayout(header);

    // Sizes: the size with its warning, then the caption.
    auto* sizes = new QVBoxLayout();
    sizes->setSpacing(2);
    auto* sizeRow = new QHBoxLayout();
    sizeRow->setSpacing(6);
    size_ = InspectorLabels::selectable(column, Style::title, Tone::primary, Theme::Weight::semibold);
    // Digits of equal width keep the number from jittering sideways while a scan's previews change
    // it.
    size_->setFont(Theme::monospacedDigitFont(Style::title, Theme::Weight::semibold));
    sizeRow->addWidget(size_);
    sizeWarning_ = new MeasurementWarning(column);
    sizeRow->addWidget(sizeWarning_);
    sizeRow->addStretch(1);
    sizes->addLayout(sizeRow);
    caption_ = InspectorLabels::make(column, Style::caption, Tone::secondary);
    caption_->setWordWrap(true);
    // Room for three lines and 2 pixels to spare: a line spacing of 14 gives 14 * 3 + 2 = 44. The
    // limit is worked out once, from the font the label has now.
    caption_->setMaximumHeight(QFontMetrics(caption_->font()).lineSpacing() * 3 + 2);
    sizes->addWidget(caption_);
    layout->addLayout(sizes);

    InspectorDetails::Actions detailActions;
    detailActions.reveal = [this](sablemere::NodeID node) {
        // The id belongs to the tree of the last refresh. If the model has moved on and the item
        // cannot be found there, resolve gives nothing and the click has no effect.
        if (const auto current = resolve(node)) model_.reveal(*current);
    };
    detailActions.revealInFileManager = [this] {
        // No content_ means that nothing or several items are shown, so there is no single item to
        // act on.
        if (!content_) return;
        if (const auto current = resolve(content_->node)) model_.revealInFinder({*current});
    };
    detailActions.open = [this] {
        if (!content_) return;
        const auto current = resolve(content_->node);
        const auto tree = model_.tree();
        // The resolved id is one of the model's current tree, so its kind must be asked of that
        // tree and not of tree_. Items that are not folder-like are not opened.
        if (!current || !tree || !sablemere::isFolderLike(tree->kind(*current))) return;
        model_.closeFolderSearch();
        model_.navigator().open(*current);
    };
    details_ = new InspectorDetails(model_, std::move(detailActions), column);
    layout->addWidget(details_);

    contentList_ = new CompositionList(column);
    // The list is first made as a child of the column and then moved into the section by the
    // section's constructor, so it must not be added to this layout itself.
    contentSection_ = new InspectorSection("square.stack.3d.up", contentList_, column);
    layout->addWidget(contentSection_);
    colorList_ = new CompositionList(column);
    colorSection_ = new InspectorSection("paintpalette", colorList_, column);
    layout->addWidget(colorSection_);
    // A part's title lists the largest folders of its group below the item shown (the model widens a file's
    // scope to the folder on screen).
    const auto findFolders = [this](const sablemere::ColorGroup& group) {
        if (!content_) return;
        // The search starts from the inspected item as it is in the current tree, not from a node
        // remembered when the list was filled.
        if (const auto node = resolve(content_->node)) {
            model_.showFolderSearch(FolderSearchSession::Lens::ofGroup(group), *node);
        }
    };
    contentList_->findFolders = findFolders;
    colorList_->findFolders = findFolders;

    InspectorChanges::Actions changeActions;
    changeActions.focusChange = [this](const std::string& path, bool inside) {
        model_.changeFocus().focusChange(path, inside, false);
    };
    // Leaving clears the place only if it is still the hovered one. When the pointer goes from A
    // to B and B's enter comes first, A's late leave finds B in the model and does not wipe it.
    changeActions.hoverGrowthPlace = [this](const std::string& path, bool inside) {
        if (inside) {
            if (model_.hoveredGrowthPlace() != path) model_.setHoveredGrowthPlace(path);
        } else if (model_.hoveredGrowthPlace() == path) {
            model_.setHoveredGrowthPlace(std::nullopt);
        }
    };
    changeActions.reveal = [this](sablemere::NodeID node) {
        if (const auto current = resolve(node)) model_.reveal(*current);
    };
    changeActions.copyPath = [this](const std::string& path) { model_.copyPath(path); };
    changeActions.showChanges = [this] {
        // An open folder search is closed first and the navigator sent to the inspected item; only
        // then are the changes turned on, if they are not on already.
        if (model_.folderSearch()) {
            model_.closeFolderSearch();
            if (content_) {
                if (const auto current = resolve(content_->node)) model_.navigator().open(*current);
            }
        }
        if (!model_.showsChanges()) model_.setShowsChanges(true);
    };
    changes_ = new InspectorChanges(model_, std::move(changeActions), column);
    changesSection_ = new InspectorSection("clock.arrow.circlepath", changes_, column);
    layout->addWidget(changesSection_);

    forecast_ = InspectorLabels::make(column, Style::callout, Tone::secondary);
    forecast_->setWordWrap(true);
    forecastSection_ = new InspectorSection("chart.line.downtrend.xyaxis", forecast_, column);
    // This title is fixed, so it is set once here; the content, colour and changes sections get
    // theirs from the content at each refresh.
    forecastSection_->setTitle(localized("Forecast"));
    layout->addWidget(forecastSection_);

    InspectorUnreadable::Actions unreadableActions;
    unreadableActions.showIssues = [this] {
        if (!model_.showsIssues()) model_.setShowsIssues(true);
    };
    unreadableActions.rescan = [this] { model_.rescan(); };
    unreadable_ = new InspectorUnreadable(std::move(unreadableActions), column);
    unreadableSection_ = new InspectorSection("lock", unreadable_, column);
    unreadableSection_->setTitle(localized("Couldn't read everything"));
    layout->addWidget(unreadableSection_);
    layout->addStretch(1);
}

// Listens to the previews of the current scan only. Without dropping the old connection, a run
// that is still alive would go on causing updates. With no scan the old handle stays in preview_,
// and disconnecting it again does nothing.
void InspectorView::followScan() {
    disconnect(preview_);
    if (ScanRun* run = model_.scan()) preview_ = connect(run, &ScanRun::previewChanged, this, &InspectorView::scheduleRefresh);
}

// Starting a running timer restarts it, so five signals in one turn of the event loop still give
// one refresh.
void InspectorView::scheduleRefresh() { refreshTimer_->start(); }

// Reads the id in tree_, the tree it was shown from, and looks the item up in the model's tree of
// this moment. An empty result means there is nothing to act on, and callers must check for it.
std::optional<sablemere::NodeID> InspectorView::resolve(sablemere::NodeID node) const {
    const auto reference = ItemReference::make(tree_, node);
    if (!reference) return std::nullopt;
    return reference->resolve(model_.tree());
}

// The current page of the stack is the only record of the mode, so refresh has to switch it on
// each of its paths.
bool InspectorView::showsSeveralItems() const { return stack_->currentWidget() == several_; }

InspectorSection* InspectorView::section(Section section) const {
    switch (section) {
    case Section::content: return contentSection_;
    case Section::colorMode: return colorSection_;
    case Section::changes: return changesSection_;
    case Section::forecast: return forecastSection_;
    case Section::unreadable: return unreadableSection_;
    // A section without a frame of its own gives null, so the result needs a check before use.
    default: return nullptr;
    }
}

void InspectorView::refresh() {
    sablemere::assertMainThread("InspectorView::refresh");
    // A direct call already covers a waiting update, so the timer is stopped to avoid a second
    // run.
    refreshTimer_->stop();
    const InspectorInput input = InspectorInput::from(model_, Theme::isDark(palette()));
    // Set before the early returns, so that resolve reads ids in the same tree the widgets are
    // filled from.
    tree_ = input.tree;
    if (!input.tree) {
        content_.reset();
        shownPath_.reset();
        // Hiding the column leaves the scroll area blank; the one-item path below has to show it
        // again.
        scroll_->widget()->setVisible(false);
        stack_->setCurrentWidget(scroll_);
        return;
    }
    // One selected item, or none, goes on to the one-item page; from two on the other page takes
    // over. Clearing shownPath_ means that going from an item to a selection of several and back
    // starts that item at the top.
    if (input.items.size() >= 2) {
        content_.reset();
        shownPath_.reset();
        several_->setItems(input.tree, input.items);
        stack_->setCurrentWidget(several_);
        return;
    }
    stack_->setCurrentWidget(scroll_);
    scroll_->widget()->setVisible(true);
    content_ = InspectorContent::make(input);
    // A reference into content_: nothing below may reset or replace it, for example by running
    // refresh again, while it is in use.
    const InspectorContent& content = *content_;
    const std::string path = input.tree->path(content.node);
    // Compared by path, since a node id has meaning only within its own tree and the tree may have
    // been replaced. An empty shownPath_ equals no path, so the first item shown counts as new.
    const bool sameItem = shownPath_ == path;
    shownPath_ = path;

    icon_->setPixmap(itemIcon(content.header.kind, content.header.name).pixmap(headerIconSide, headerIconSide));
    InspectorLabels::setText(title_, content.header.title);
    InspectorLabels::setText(facts_, content.header.facts);
    InspectorLabels::setText(size_, content.sizes.size);
    InspectorLabels::setToolTip(size_, content.sizes.sizeHelp);
    const auto fix = [&] {
        // The QPointer turns null when the model is destroyed, so a callback still held after that
        // does nothing.
        const QPointer<AppModel> model(&model_);
        return AccessFix{input.tree, content.node, input.homePath, [model] {
                             if (model) model->rescan();
                         }};
    };
    sizeWarning_->setVisible(content.sizes.warning.has_value());
    if (content.sizes.warning) sizeWarning_->setWarning(*content.sizes.warning, fix());
    InspectorLabels::setText(caption_, content.sizes.caption);

    details_->setContent(content);

    // The sections below share one pattern: visible only if the content has a value, and filled
    // only then. A hidden section keeps its last content, so its visibility has to be checked
    // before its text is believed.
    contentSection_->setVisible(content.content.has_value());
    if (content.content) {
        contentSection_->setTitle(content.content->title);
        contentList_->setComposition(*content.content);
    }
    colorSection_->setVisible(content.colorMode.has_value());
    if (content.colorMode) {
        colorSection_->setTitle(content.colorMode->title);
        colorList_->setComposition(*content.colorMode);
    }
    changesSection_->setVisible(content.changes.has_value());
    if (content.changes) {
        changesSection_->setTitle(content.changes->title);
        changes_->setChanges(*content.changes, fix());
    }
    forecastSection_->setVisible(content.forecast.has_value());
    if (content.forecast) {
        InspectorLabels::setText(forecast_, content.forecast->sentence);
        InspectorLabels::setToolTip(forecast_, content.forecast->help);
    }
    unreadableSection_->setVisible(content.unreadable.has_value());
    if (content.unreadable) unreadable_->setUnreadable(*content.unreadable, input.inaccessible);

    // Done last, once the widgets hold the new item. For the same item the bar is left alone, so
    // previews do not pull the reader back to the top.
    if (!sameItem) scroll_->verticalScrollBar()->setValue(0);
}

void InspectorView::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    // The labels' tones are renewed at once. The rest waits for the scheduled refresh, which reads
    // dark or light from the new palette and builds the texts again for a new locale.
    if (event->type() == QEvent::PaletteChange) InspectorLabels::refreshTones(this);
    if (event->type() == QEvent::PaletteChange || event->type() == QEvent::LocaleChange) scheduleRefresh();
}

}  // namespace ferrowind
