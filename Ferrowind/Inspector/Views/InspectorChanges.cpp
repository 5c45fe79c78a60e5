/*
 * Shows how a folder changed since a snapshot: its own change with an optional warning, the places
 * that grew most, a few notes and a button to the changes list. The constructor builds the fixed
 * widgets once, and setChanges stores the new values, fits the pool of growth rows to them and
 * shows or hides the optional parts. Events travel the other way: clicks, hovers and context menus
 * look up the stored changes by row index and call the matching callback in Actions. A callback
 * may be left empty, so it is tested before the call.
 */
#include "Ferrowind/Inspector/Views/InspectorChanges.hpp"

#include <QContextMenuEvent>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QVBoxLayout>

#include "Ferrowind/Widgets/ChangeLabelView.hpp"
#include "Ferrowind/Inspector/Views/InspectorLabels.hpp"
#include "Ferrowind/Widgets/GrowthPlaceLabel.hpp"
#include "Ferrowind/Results/PathText.hpp"
#include "Ferrowind/Platform/LocalizedText.hpp"
#include "Ferrowind/Widgets/CopyPathButton.hpp"
#include "Ferrowind/Widgets/ItemStyle.hpp"
#include "Ferrowind/Widgets/MeasurementWarning.hpp"

namespace ferrowind {

namespace {

using Tone = InspectorLabels::Tone;
using Style = Theme::TextStyle;

QLabel* wrapped(QWidget* parent, Style style) {
    QLabel* label = InspectorLabels::make(parent, style, Tone::secondary);
    label->setWordWrap(true);
    return label;
}

}  // namespace

InspectorChanges::InspectorChanges(AppModel& model, Actions actions, QWidget* parent)
    : QWidget(parent), model_(model), actions_(std::move(actions)) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(6);

    auto* top = new QHBoxLayout();
    top->setSpacing(6);
    label_ = new ChangeLabelView(this);
    label_->setFont(Theme::monospacedDigitFont(Style::title3, Theme::Weight::semibold));
    label_->setWordWrap(true);
    // The path is read when the pointer moves, not captured here, so the label stands for the
    // folder shown at that time.
    label_->hovered = [this](bool inside) {
        if (actions_.focusChange) actions_.focusChange(changes_.focusPath, inside);
    };
    top->addWidget(label_, 0, Qt::AlignVCenter);
    warning_ = new MeasurementWarning(this);
    top->addWidget(warning_, 0, Qt::AlignVCenter);
    top->addStretch(1);
    layout->addLayout(top);

    partial_ = wrapped(this, Style::caption);
    // Limits the note to about four lines: with a line spacing of 14 the label is at most 58 high.
    partial_->setMaximumHeight(QFontMetrics(partial_->font()).lineSpacing() * 4 + 2);
    layout->addWidget(partial_);

    grewMostTitle_ = InspectorLabels::make(this, Style::caption, Tone::secondary);
    InspectorLabels::setText(grewMostTitle_, localized("Grew most:"));
    layout->addWidget(grewMostTitle_);
    // A holder of their own lets the rows be hidden together, without leaving the outer layout's
    // spacing behind.
    rowsHolder_ = new QWidget(this);
    rowsLayout_ = new QVBoxLayout(rowsHolder_);
    rowsLayout_->setContentsMargins(0, 0, 0, 0);
    rowsLayout_->setSpacing(2);
    layout->addWidget(rowsHolder_);
    largest_ = wrapped(this, Style::callout);
    layout->addWidget(largest_);
    outside_ = wrapped(this, Style::caption);
    layout->addWidget(outside_);
    folderBlocks_ = wrapped(this, Style::caption);
    layout->addWidget(folderBlocks_);

    auto* buttonRow = new QHBoxLayout();
    showChanges_ = new QPushButton(ItemStyle::literalTitle(localized("Show Changes")), this);
    showChanges_->setFont(Theme::font(Style::callout));
    connect(showChanges_, &QPushButton::clicked, this, [this] {
        if (actions_.showChanges) actions_.showChanges();
    });
    buttonRow->addWidget(showChanges_);
    buttonRow->addStretch(1);
    layout->addLayout(buttonRow);
}

QString InspectorChanges::growthText(const sablemere::SnapshotChange& change) {
    const std::string name = compactPathText(change.path).name;
    return QString::fromStdString(name + "  " + ChangeLabel(change, ChangeLabel::Style::arrow).plainText());
}

// Fits the pool to `count` rows by dropping from or adding to the end, so a row's index stays the
// same for its lifetime. New rows are blank; setChanges fills them right after.
void InspectorChanges::growthRows(std::size_t count) {
    // The row whose event this filter is handling (a hover that reaches the model) may be the one to go.
    while (rows_.size() > count) {
        QWidget* row = rows_.back().row;
        rows_.pop_back();
        // The row lives on until the event loop deletes it, so it is hidden now and its late
        // events are turned away by the index check in eventFilter.
        row->hide();
        rowsLayout_->removeWidget(row);
        row->deleteLater();
    }
    while (rows_.size() < count) {
        const std::size_t index = rows_.size();
        GrowthRow made;
        made.row = new QWidget(rowsHolder_);
        // Without this attribute Qt sends the row no hover events, and eventFilter would have
        // nothing to report.
        made.row->setAttribute(Qt::WA_Hover);
        // The index is how eventFilter finds the place a watched widget stands for.
        made.row->setProperty("growthRow", static_cast<int>(index));
        made.row->installEventFilter(this);
        made.row->setContextMenuPolicy(Qt::DefaultContextMenu);
        auto* rowLayout = new QHBoxLayout(made.row);
        rowLayout->setContentsMargins(0, 0, 0, 0);
        rowLayout->setSpacing(2);
        made.button = new QPushButton(made.row);
        made.button->setFlat(true);
        made.button->setStyleSheet(QStringLiteral("QPushButton { border: none; padding: 0; text-align: left; }"));
        made.button->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
        // The button carries the same index because a context menu opened over it is delivered to
        // the button first. Its hover events are ignored in favour of the row's.
        made.button->setProperty("growthRow", static_cast<int>(index));
        made.button->installEventFilter(this);
        // The label is the button's face: presses go through it to the button.
        made.label = new GrowthPlaceLabel(CompactPath{}, ChangeLabel(), made.button);
        made.label->setAttribute(Qt::WA_TransparentForMouseEvents);
        auto* face = new QHBoxLayout(made.button);
        face->setContentsMargins(0, 0, 0, 0);
        face->addWidget(made.label);
        // Looks the place up at click time, since the row may have been refilled. A place without
        // a node has nothing to reveal.
        connect(made.button, &QPushButton::clicked, this, [this, index] {
            if (index < changes_.grewMost.size() && changes_.grewMost[index].node && actions_.reveal) {
                actions_.reveal(*changes_.grewMost[index].node);
            }
        });
        rowLayout->addWidget(made.button, 1);
        made.copy = new CopyPathButton(model_, std::string(), false, made.row);
        rowLayout->addWidget(made.copy, 0);
        rowsLayout_->addWidget(made.row);
        rows_.push_back(made);
    }
}

void InspectorChanges::setChanges(const InspectorContent::Changes& changes, std::optional<AccessFix> fix) {
    // Stored first, because the callbacks and the event filter read this copy, and fitting the
    // rows below can already set off events.
    changes_ = changes;
    label_->setChange(changes.label);
    InspectorLabels::setToolTip(label_, changes.labelHelp);
    warning_->setVisible(changes.warning.has_value());
    // The fix is handed over together with a warning; without one it is dropped.
    if (changes.warning) warning_->setWarning(*changes.warning, std::move(fix));
    partial_->setVisible(changes.partialNote.has_value());
    InspectorLabels::setText(partial_, changes.partialNote.value_or(std::string()));

    grewMostTitle_->setVisible(!changes.grewMost.empty());
    rowsHolder_->setVisible(!changes.grewMost.empty());
    // Must come before the loop, which uses one index for the rows and the places.
    growthRows(changes.grewMost.size());
    for (std::size_t i = 0; i < rows_.size(); ++i) {
        const auto& growth = changes.grewMost[i];
        rows_[i].label->setPlace(compactPathText(growth.change.path), ChangeLabel(growth.change, ChangeLabel::Style::arrow));
        rows_[i].button->setAccessibleName(growthText(growth.change));
        // Places without a node stay listed but cannot be clicked; the click handler tests the
        // same condition.
        rows_[i].button->setEnabled(growth.node.has_value());
        InspectorLabels::setToolTip(rows_[i].button, growth.help);
        if (rows_[i].copy->path() != growth.change.path) rows_[i].copy->setPath(growth.change.path);
        rows_[i].copy->setRevealed(growth.isRevealed);
    }
    largest_->setVisible(changes.largest.has_value());
    InspectorLabels::setText(largest_, changes.largest.value_or(std::string()));
    outside_->setVisible(changes.outside.has_value());
    InspectorLabels::setText(outside_, changes.outside.value_or(std::string()));
    folderBlocks_->setVisible(changes.folderBlocks.has_value());
    InspectorLabels::setText(folderBlocks_, changes.folderBlocks.value_or(std::string()));
    showChanges_->setEnabled(changes.showChangesEnabled);
}

// Serves the growth rows and their buttons: hovers are reported and passed on, while a context
// menu request is answered here and goes no further.
bool InspectorChanges::eventFilter(QObject* watched, QEvent* event) {
    const QVariant row = watched->property("growthRow");
    if (!row.isValid()) return QWidget::eventFilter(watched, event);
    const auto index = static_cast<std::size_t>(row.toInt());
    // The two lists can differ for a moment. When three rows shrink to one, the stored changes are
    // replaced before the rows are dropped, and an event from row 2 then has no place to refer to.
    if (index >= changes_.grewMost.size() || index >= rows_.size()) return QWidget::eventFilter(watched, event);
    const std::string& path = changes_.grewMost[index].change.path;
    // The row's own rectangle decides: moving onto its button or copy glyph stays inside it.
    if (watched == rows_[index].row) {
        // Moves count as well as entering, so a row refilled under a resting pointer reports its
        // new path at the next move. The callback can thus get the same path many times.
        if (event->type() == QEvent::HoverEnter || event->type() == QEvent::HoverMove) {
            if (actions_.hoverGrowthPlace) actions_.hoverGrowthPlace(path, true);
        } else if (event->type() == QEvent::HoverLeave) {
            if (actions_.hoverGrowthPlace) actions_.hoverGrowthPlace(path, false);
        }
    }
    if (event->type() == QEvent::ContextMenu) {
        auto* menu = new QMenu(this);
        // The menu is opened without waiting for it to close, so it has to delete itself
        // afterwards.
        menu->setAttribute(Qt::WA_DeleteOnClose);
        // The lambda holds its own copy of the path: the stored changes may be replaced while the
        // menu is open, and the reference above would then dangle.
        menu->addAction(ItemStyle::literalTitle(localized("Copy Path")), this, [this, path] {
            if (actions_.copyPath) actions_.copyPath(path);
        });
        menu->popup(static_cast<QContextMenuEvent*>(event)->globalPos());
        // Marks the request as handled, which keeps it from the watched widget.
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

}  // namespace ferrowind
