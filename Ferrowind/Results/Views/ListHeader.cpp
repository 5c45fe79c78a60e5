/*
 * Builds the header's widgets once and refills them from the application model on each refresh.
 * The constructor connects the model's signals and the navigator's root change to refresh(), then
 * calls it for the first state. Clicks on the two segments and on the period entries write to the
 * model and leave the widgets to be updated by the signals that follow. The period menu and the
 * note are brought up to date only while the changes are shown.
 */
#include "Ferrowind/Results/Views/ListHeader.hpp"

#include <QActionGroup>
#include <QButtonGroup>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QToolButton>
#include <QVBoxLayout>

#include "Ferrowind/Model/AppModel.hpp"
#include "Ferrowind/HistoryViews/HistoryText.hpp"
#include "Ferrowind/Results/ListPaneTexts.hpp"
#include "Ferrowind/Model/Navigator.hpp"
#include "Ferrowind/Results/PathText.hpp"
#include "Ferrowind/Model/ResultSession.hpp"
#include "Ferrowind/Model/ScanRun.hpp"
#include "Ferrowind/Platform/LocalizedText.hpp"
#include "Ferrowind/Widgets/ItemStyle.hpp"
#include "Ferrowind/Widgets/MeasurementWarning.hpp"
#include "Ferrowind/Widgets/SymbolIcons.hpp"
#include "Ferrowind/Sidebar/Views/ChangeBadgeWithCard.hpp"
#include "Ferrowind/Widgets/Theme.hpp"
#include "SablemereCore/History/Snapshot.hpp"
#include "SablemereCore/History/SnapshotComparison.hpp"
#include "SablemereCore/Scan/ScanTree.hpp"

namespace ferrowind {

namespace {

QString qs(const std::string& text) { return QString::fromStdString(text); }

// Makes one half of the contents/changes switch. The button is merely checkable here; the button
// group in the constructor is what lets one of the two be checked at a time. `title` is the key
// handed to localized(), not the text shown.
QToolButton* segment(QWidget* parent, const char* title) {
    auto* button = new QToolButton(parent);
    button->setText(ItemStyle::literalTitle(localized(title)));
    button->setCheckable(true);
    button->setToolButtonStyle(Qt::ToolButtonTextOnly);
    return button;
}

}  // namespace

ListHeader::ListHeader(AppModel& model, ResultActions actions, QWidget* parent)
    : QWidget(parent), model_(&model), actions_(std::move(actions)) {
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(10, 7, 10, 7);
    layout->setSpacing(6);

    auto* firstRow = new QHBoxLayout;
    firstRow->setSpacing(8);
    picker_ = new QWidget(this);
    auto* segments = new QHBoxLayout(picker_);
    segments->setContentsMargins(0, 0, 0, 0);
    segments->setSpacing(0);
    contents_ = segment(picker_, "Contents");
    changes_ = segment(picker_, "Changes");
    segments->addWidget(contents_);
    segments->addWidget(changes_);
    // The ids carry the meaning: 0 is the contents, 1 the changes, and the click handler below
    // tests for 1.
    views_ = new QButtonGroup(this);
    views_->setExclusive(true);
    views_->addButton(contents_, 0);
    views_->addButton(changes_, 1);
    picker_->setToolTip(qs(localized("Show what is in this folder, or what changed in it")));
    picker_->setAccessibleName(qs(localized("Show")));
    // idClicked comes from clicks and not from setChecked(), so refresh() can set the checked
    // segment without writing back to the model.
    connect(views_, &QButtonGroup::idClicked, this, [this](int id) {
        if (model_) model_->setShowsChanges(id == 1);
    });
    firstRow->addWidget(picker_);

    badge_ = new ChangeBadgeWithCard(model, this);
    badge_->badge().setTextStyle(Theme::TextStyle::caption);
    firstRow->addWidget(badge_);
    warning_ = new MeasurementWarning(this);
    firstRow->addWidget(warning_);
    firstRow->addStretch(1);
    layout->addLayout(firstRow);

    // The period button and the note share one container, so a single setVisible() in refresh()
    // shows or hides both.
    secondRow_ = new QWidget(this);
    auto* second = new QVBoxLayout(secondRow_);
    second->setContentsMargins(0, 0, 0, 0);
    second->setSpacing(6);
    auto* periodRow = new QHBoxLayout;
    periodRow->setSpacing(8);
    period_ = new QToolButton(secondRow_);
    period_->setPopupMode(QToolButton::InstantPopup);
    period_->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    period_->setAutoRaise(true);
    period_->setIcon(SymbolIcons::icon("clock.arrow.circlepath"));
    period_->setFont(Theme::font(Theme::TextStyle::subheadline));
    // QToolButton does not take ownership of its menu, so the button is made the parent as well.
    // refreshPeriodMenu() reuses this menu and replaces its entries.
    period_->setMenu(new QMenu(period_));
    periodRow->addWidget(period_);
    periodRow->addStretch(1);
    second->addLayout(periodRow);
    note_ = new QLabel(secondRow_);
    // The note can name snapshot files, and plain text keeps characters in such a name from being
    // read as markup.
    note_->setTextFormat(Qt::PlainText);
    note_->setWordWrap(true);
    // The font has to be set before the height limit, which is computed from the label's own
    // metrics: a line spacing of 14 pixels gives 14 * 4 + 2 = 58.
    note_->setFont(Theme::font(Theme::TextStyle::caption));
    // Two lines for the dates, and more for the snapshots that could not be read.
    note_->setMaximumHeight(note_->fontMetrics().lineSpacing() * 4 + 2);
    ItemStyle::setSecondary(note_);
    second->addWidget(note_);
    layout->addWidget(secondRow_);

    // The braced list is deduced as one type, so a signal added here must have the same signature
    // as the others; one with different parameters needs its own connect().
    for (auto signal : {&AppModel::showsChangesChanged, &AppModel::historyChangesChanged,
                        &AppModel::historyBaselineDateChanged, &AppModel::scanChanged, &AppModel::sessionChanged,
                        &AppModel::chosenPeriodChanged, &AppModel::unreadableSnapshotsChanged}) {
        connect(&model, signal, this, &ListHeader::refresh);
    }
    connect(&model.navigator(), &Navigator::currentRootChanged, this, &ListHeader::refresh);
    refresh();
}

// Reads everything anew instead of tracking which signal arrived. The count goes up before the
// model is checked, so a call after the model's destruction is counted too.
void ListHeader::refresh() {
    ++refreshCount_;
    if (!model_) return;
    AppModel& model = *model_;
    const auto* state = model.resultState();
    // No result state counts as not finished.
    const bool finished = state && state->isCompleted();
    const bool shows = model.showsChanges();
    (shows ? changes_ : contents_)->setChecked(true);
    picker_->setEnabled(ListPaneTexts::viewPickerEnabled(model.history() != nullptr, finished));

    const std::string folder = joinedPath(model.currentFolderComponents());
    // Borrowed from the model's current history changes and used within this call only; it is null
    // while there is no comparison.
    const sablemere::SnapshotComparison* comparison =
        model.historyChanges() ? model.historyChanges()->comparison.get() : nullptr;
    // Stays empty both without a comparison and when the comparison does not know the folder; in
    // either case the badge and the warning are hidden.
    std::optional<sablemere::PlaceChange> change;
    if (comparison) {
        auto place = comparison->change(folder);
        if (!place.unknown) change = place;
    }
    badge_->setVisible(change.has_value());
    bool warns = false;
    if (change) {
        const auto tree = model.tree();
        const auto node = model.navigator().currentRoot();
        if (auto content = ChangeBadgeWithCard::ofShownFolder(model, "list-header", FolderCardPopover::Edge::bottom)) {
            badge_->setContent(std::move(*content));
        }
        // A set `change` implies a comparison, so it is used here without a null check. The
        // warning needs both an uncertain result for the folder and the folder's node among the
        // allowable issue nodes of the tree on screen, since the fix it offers is tied to that
        // node.
        warns = comparison->isUncertain(folder) && tree && model.allowableIssueNodes(tree).contains(node);
        if (warns) {
            // The fix is kept by the warning and may be run long after this refresh, so it holds
            // the model weakly.
            const QPointer<AppModel> weak(&model);
            warning_->setWarning(partialReadExplanation(*comparison, folder, true),
                                 AccessFix{tree, node, model.homeDirectory().fileSystemPath(), [weak] {
                                               if (weak) weak->rescan();
                                           }});
        }
    }
    // Set outside the branch above, so that a warning from the previous folder disappears when the
    // new one has no known change.
    warning_->setVisible(warns);

    secondRow_->setVisible(shows);
    // A hidden row is left as it was. Switching to the changes comes back through
    // showsChangesChanged and fills it then.
    if (shows) {
        refreshPeriodMenu();
        period_->setEnabled(ListPaneTexts::periodMenuEnabled(model.scan() != nullptr, finished));
        // The label shows the effective period, the same value that decides the check mark in the
        // menu.
        period_->setText(ItemStyle::literalTitle(qs(periodLabel(model.effectivePeriod(), comparison))));
        period_->setToolTip(ItemStyle::plainToolTip(ListPaneTexts::periodMenuHelp(comparison, folder)));
        // The date of the snapshot on screen, or none when there is no session or the session has
        // no snapshot.
        const auto shownDate = model.session() && model.session()->snapshot()
                                   ? std::optional(model.session()->snapshot()->date())
                                   : std::nullopt;
        const auto note = ListPaneTexts::comparisonNote(comparison, model.historyBaselineDate(), shownDate);
        // Without a note the label is hidden and keeps its old text, which the next note
        // overwrites.
        note_->setVisible(note.has_value());
        if (note) {
            // With a comparison, the snapshots that did not read are named here: the page shows no other word of
            // them. The note names the first, its help every one.
            const auto& files = model.unreadableSnapshots();
            const bool unreadable = comparison && !files.empty();
            note_->setText(qs(unreadable ? note->text + "\n" + ListPaneTexts::unreadableSnapshotsText(files, 1) : note->text));
            note_->setToolTip(ItemStyle::plainToolTip(
                unreadable ? note->help + "\n\n" + ListPaneTexts::unreadableSnapshotsText(files, files.size()) : note->help));
        }
    }
}

// Rebuilds the entries so that the check mark follows the model's effective period. clear()
// removes the actions of the previous refresh; without it the periods would be listed again each
// time.
void ListHeader::refreshPeriodMenu() {
    QMenu* menu = period_->menu();
    menu->clear();
    auto* group = new QActionGroup(menu);
    group->setExclusive(true);
    for (const auto period : sablemere::kAllHistoryPeriods) {
        QAction* item = menu->addAction(ItemStyle::literalTitle(comparisonPeriodName(period)));
        item->setCheckable(true);
        item->setChecked(model_ && model_->effectivePeriod() == period);
        group->addAction(item);
        // Choosing a period writes to the model alone. The lambda takes `period` by value because
        // the loop variable is gone by the time the entry is triggered.
        connect(item, &QAction::triggered, this, [this, period] {
            if (model_) model_->setHistoryPeriod(period);
        });
    }
}

}  // namespace ferrowind
