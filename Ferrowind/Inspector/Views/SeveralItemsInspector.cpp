/*
 * Shows a selection of several items in a scrolling column: a title with its place, the total, a
 * button to reveal them and a list of rows. The constructor builds the fixed widgets; setItems
 * stores the tree with its nodes, derives content_ from them and fills the widgets, keeping as
 * many rows as it can. The button reads the stored tree and nodes when it is clicked. setItems may
 * be called again at any time, but needs a tree that is not null, since it is dereferenced.
 */
#include "Ferrowind/Inspector/Views/SeveralItemsInspector.hpp"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "Ferrowind/Widgets/FittedLabel.hpp"
#include "Ferrowind/Inspector/Views/InspectorLabels.hpp"
#include "Ferrowind/Model/AppModel.hpp"
#include "Ferrowind/Model/TreeIdentity.hpp"
#include "Ferrowind/Platform/LocalizedText.hpp"
#include "Ferrowind/Widgets/ItemIcon.hpp"
#include "Ferrowind/Widgets/ItemStyle.hpp"
#include "Ferrowind/Widgets/SymbolIcons.hpp"
#include "SablemereCore/Platform/Text.hpp"

namespace ferrowind {

namespace {

using Tone = InspectorLabels::Tone;
using Style = Theme::TextStyle;

}  // namespace

SeveralItemsInspector::SeveralItemsInspector(AppModel& model, QWidget* parent) : QScrollArea(parent), model_(model) {
    setWidgetResizable(true);
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* column = new QWidget(this);
    column->setAutoFillBackground(false);
    auto* layout = new QVBoxLayout(column);
    layout->setContentsMargins(16, 16, 16, 16);
    layout->setSpacing(16);

    auto* header = new QHBoxLayout();
    header->setSpacing(10);
    symbol_ = new QLabel(column);
    symbol_->setFixedSize(44, 44);
    symbol_->setAlignment(Qt::AlignCenter);
    header->addWidget(symbol_);
    auto* names = new QVBoxLayout();
    names->setSpacing(2);
    title_ = InspectorLabels::make(column, Style::headline);
    place_ = InspectorLabels::make(column, Style::caption, Tone::secondary);
    names->addWidget(title_);
    names->addWidget(place_);
    header->addLayout(names, 1);
    layout->addLayout(header);

    auto* size = new QVBoxLayout();
    size->setSpacing(2);
    total_ = InspectorLabels::selectable(column, Style::title, Tone::primary, Theme::Weight::semibold);
    total_->setFont(Theme::monospacedDigitFont(Style::title, Theme::Weight::semibold));
    size->addWidget(total_);
    QLabel* together = InspectorLabels::make(column, Style::caption, Tone::secondary);
    InspectorLabels::setText(together, localized("together"));
    size->addWidget(together);
    layout->addLayout(size);

    auto* actions = new QVBoxLayout();
    actions->setSpacing(6);
    // The button has no text yet; setItems gives it a title that fits the selection.
    reveal_ = new QPushButton(SymbolIcons::icon("folder"), QString(), column);
    reveal_->setMinimumHeight(30);
    connect(reveal_, &QPushButton::clicked, this, [this] {
        // The nodes are of the tree they were read in; another tree on screen gets nothing revealed.
        if (isSameTree(tree_, model_.tree())) model_.revealInFinder(nodes_);
    });
    actions->addWidget(reveal_, 0, Qt::AlignLeft);
    QLabel* hint = InspectorLabels::make(column, Style::caption, Tone::secondary);
    hint->setWordWrap(true);
    InspectorLabels::setText(hint, localized("Ferrowind only reads. In Finder, \u2318\u232B moves the selected items to the "
                                             "Trash; or drag them from the list to the Trash in the Dock."));
    actions->addWidget(hint);
    layout->addLayout(actions);

    // The rows have a layout of their own, so setItems can append to it and the rows still stay
    // between the hint and the line that follows them.
    rowsLayout_ = new QVBoxLayout();
    rowsLayout_->setSpacing(4);
    layout->addLayout(rowsLayout_);
    more_ = InspectorLabels::make(column, Style::callout, Tone::secondary);
    layout->addWidget(more_);
    layout->addStretch(1);
    // The column is handed over with its layout in place, as QScrollArea requires; from here on
    // the scroll area owns it.
    setWidget(column);
}

void SeveralItemsInspector::setItems(std::shared_ptr<const sablemere::ScanTree> tree, std::vector<sablemere::NodeID> nodes) {
    // Tree and nodes are replaced together, because the ids mean something only in that tree. The
    // content is then made from the members, as the parameters have been moved from.
    tree_ = std::move(tree);
    nodes_ = std::move(nodes);
    content_ = SeveralItemsContent::make(*tree_, nodes_);
    // Tinted anew on each call, so a palette change reaches the symbol through the refresh that
    // InspectorView schedules for it.
    symbol_->setPixmap(SymbolIcons::tinted("doc.on.doc", Theme::of(this).secondary(), 30));
    InspectorLabels::setText(title_, content_.title);
    InspectorLabels::setText(place_, content_.place);
    InspectorLabels::setText(total_, content_.total);
    // The title is compared in its literal form, the same form the button holds; an unchanged one
    // leaves the button alone.
    const QString reveal = ItemStyle::literalTitle(QString::fromStdString(content_.revealTitle));
    if (reveal_->text() != reveal) reveal_->setText(reveal);

    QWidget* column = widget();
    // Like every row list here: a row leaves now and goes once control is back in the event loop, in case
    // one of its own events led here.
    while (rows_.size() > content_.rows.size()) {
        // Rows leave from the end: going from 5 to 3 drops indexes 4 and 3, while 0 to 2 stay and
        // are filled again below.
        QWidget* row = rows_.back().row;
        rows_.pop_back();
        row->hide();
        rowsLayout_->removeWidget(row);
        row->deleteLater();
    }
    // Only the missing rows are made: going from 3 to 5 adds two. They get their icon, name and
    // size in the loop after this one, together with the reused rows.
    while (rows_.size() < content_.rows.size()) {
        Row row;
        row.row = new QWidget(column);
        auto* layout = new QHBoxLayout(row.row);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(6);
        row.icon = new QLabel(row.row);
        row.icon->setFixedSize(16, 16);
        layout->addWidget(row.icon);
        row.name = new FittedLabel(row.row, 1.0, Qt::ElideMiddle);
        row.name->setFont(Theme::font(Style::callout));
        // The name's own width is ignored, so a long one cannot widen the column. It takes what
        // the icon, the gap and the size leave over and is shortened in the middle, which keeps
        // its beginning and its ending readable.
        row.name->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
        layout->addWidget(row.name, 1);
        layout->addSpacing(8);
        row.size = InspectorLabels::make(row.row, Style::callout, Tone::secondary);
        row.size->setFont(Theme::monospacedDigitFont(Style::callout));
        layout->addWidget(row.size);
        rowsLayout_->addWidget(row.row);
        rows_.push_back(row);
    }
    // Both lists now have the same length, so one index serves both. Every row is written, since a
    // reused one still shows an item of the earlier selection.
    for (std::size_t i = 0; i < rows_.size(); ++i) {
        const auto& value = content_.rows[i];
        rows_[i].icon->setPixmap(itemIcon(value.kind, value.name).pixmap(16, 16));
        // The icon is chosen by the name as stored; only the label gets the readable form.
        rows_[i].name->setText(QString::fromStdString(sablemere::readableName(value.name)));
        InspectorLabels::setText(rows_[i].size, value.size);
    }
    more_->setVisible(content_.more.has_value());
    // Without a value the hidden line is emptied too, so no text of an earlier selection stays in
    // it.
    InspectorLabels::setText(more_, content_.more.value_or(std::string()));
}

}  // namespace ferrowind
