/*
 * Fills the empty "Changes" page from the model and the daily snapshot callbacks. refresh()
 * rebuilds the visible content: a refused comparison decides the text first, otherwise state()
 * does, and then the switch, its cost and the unreadable snapshots are shown or hidden. It runs at
 * the end of construction, on two model signals and after the switch is toggled. The model is held
 * by a QPointer, so state() and refresh() also work after it is destroyed.
 */
#include "Ferrowind/Results/Views/NoComparisonYet.hpp"

#include <QCheckBox>
#include <QLabel>
#include <QVBoxLayout>

#include "Ferrowind/Model/AppModel.hpp"
#include "Ferrowind/HistoryViews/HistoryText.hpp"
#include "Ferrowind/Platform/LocalizedText.hpp"
#include "Ferrowind/Widgets/EmptyStatePage.hpp"
#include "Ferrowind/Widgets/ItemStyle.hpp"
#include "Ferrowind/Widgets/SymbolIcons.hpp"
#include "Ferrowind/Widgets/Theme.hpp"
#include "Ferrowind/Sources/ScanSource.hpp"
#include "SablemereCore/History/HistorySource.hpp"
#include "SablemereCore/History/HistoryStore.hpp"

namespace ferrowind {

NoComparisonYet::NoComparisonYet(AppModel& model, ResultActions actions, QWidget* parent)
    : QWidget(parent), model_(&model), actions_(std::move(actions)) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    page_ = new EmptyStatePage(this);
    layout->addWidget(page_);
    // At most three lines of description and two of cost; a longer text loses its last lines, never a line
    // its top and bottom.
    page_->descriptionLabel().setMaximumHeight(page_->descriptionLabel().fontMetrics().lineSpacing() * 3 + 4);
    page_->descriptionLabel().setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    // Which snapshot did not read: without it, a history that is there but damaged looks like none at all.
    unreadable_ = new QLabel(page_);
    unreadable_->setTextFormat(Qt::PlainText);
    unreadable_->setWordWrap(true);
    unreadable_->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    unreadable_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    // The font is set before the maximum height, which is computed from the label's own metrics;
    // the other way round the limit would belong to the wrong font.
    unreadable_->setFont(Theme::font(Theme::TextStyle::callout));
    unreadable_->setMaximumHeight(unreadable_->fontMetrics().lineSpacing() * 3 + 4);
    page_->actions().addWidget(unreadable_);
    connect(&model, &AppModel::unreadableSnapshotsChanged, this, &NoComparisonYet::refresh);
    connect(&model, &AppModel::comparisonRefusalChanged, this, &NoComparisonYet::refresh);
    switch_ = new QCheckBox(ItemStyle::literalTitle(localized("Take a snapshot of your disks once a day")), page_);
    cost_ = new QLabel(page_);
    cost_->setTextFormat(Qt::PlainText);
    cost_->setWordWrap(true);
    cost_->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    cost_->setFont(Theme::font(Theme::TextStyle::callout));
    cost_->setMaximumHeight(cost_->fontMetrics().lineSpacing() * 2 + 4);
    ItemStyle::setSecondary(cost_);
    cost_->setToolTip(ItemStyle::plainToolTip(localized("A snapshot keeps the sizes of folders, not your files.")));
    page_->actions().addWidget(switch_, 0, Qt::AlignHCenter);
    page_->actions().addWidget(cost_);
    // The callback runs first, so that refresh() sees its effect when it asks isEnabled() again.
    // If the offer still stands after that, refresh() puts the switch back to unchecked.
    connect(switch_, &QCheckBox::toggled, this, [this](bool on) {
        if (actions_.dailySnapshots && actions_.dailySnapshots->setEnabled) actions_.dailySnapshots->setEnabled(on);
        refresh();
    });
    // Last, because refresh() touches the page, the switch and both labels, which must exist by
    // then.
    refresh();
}

// Without a model, a source or a way to ask what the daily snapshot covers, the answer is the
// neutral case, which offers nothing.
ListPaneTexts::NoComparison NoComparisonYet::state() const {
    const auto& daily = actions_.dailySnapshots;
    if (!model_ || !daily || !daily->covers || !model_->source()) return ListPaneTexts::NoComparison::otherwise;
    const auto& source = *model_->source();
    // A scan of a single folder never counts as covered, even when its disk is; covers() is not
    // asked then.
    const bool covered = source.scope().kind != sablemere::SourceKind::folder && daily->covers(source.disk().historyKey());
    // A missing isEnabled callback counts as switched off.
    return ListPaneTexts::noComparisonCase(covered, daily->isEnabled && daily->isEnabled());
}

void NoComparisonYet::refresh() {
    const auto state = this->state();
    // A baseline refused for want of memory is there all the same: the page says why it was not compared, and
    // offers nothing that would make a comparison.
    const auto refusal = model_ ? model_->comparisonRefusal() : std::nullopt;
    if (refusal) {
        page_->setContent(SymbolIcons::icon("info.circle"), QString::fromStdString(ListPaneTexts::notComparedTitle()),
                          QString::fromStdString(ListPaneTexts::notComparedText(*refusal)));
    } else {
        page_->setContent(SymbolIcons::icon("clock.arrow.circlepath"), QString::fromStdString(localized("No comparison yet")),
                          QString::fromStdString(ListPaneTexts::noComparisonText(state)));
    }
    // True only after state() has passed its null checks, so the code below may use the model and
    // its source without testing them again.
    const bool offer = !refusal && state == ListPaneTexts::NoComparison::offer;
    switch_->setVisible(offer);
    if (offer) {
        // Unchecking a checked switch would emit toggled, which would call setEnabled(false) and
        // enter refresh() again.
        const QSignalBlocker quiet(switch_);
        switch_->setChecked(false);
    }
    // Stays empty without an offer or a history, and the cost label is then hidden rather than
    // showing a zero.
    std::optional<std::int64_t> bytes;
    if (offer && model_->history()) {
        bytes = model_->history()->latestEntryBytes(sablemere::HistorySource{model_->source()->disk().historyKey(), {}});
    }
    cost_->setVisible(bytes.has_value());
    if (bytes) cost_->setText(QString::fromStdString(historyCostText(*bytes)));
    // Independent of the refusal and the offer: damaged snapshots are named below either text. A
    // destroyed model gives an empty text, which hides the label.
    const std::string unreadable = model_ ? ListPaneTexts::unreadableSnapshotsText(model_->unreadableSnapshots()) : "";
    unreadable_->setVisible(!unreadable.empty());
    unreadable_->setText(QString::fromStdString(unreadable));
}

}  // namespace ferrowind
