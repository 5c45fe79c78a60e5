/*
 * Shows the changes of a folder as a table, or in its place an explanation of why the change is
 * unknown, or a listing by date. Input goes into the models, and the models' state then picks the
 * page. The selection is shared with the change focus in both directions, with `syncing_` set
 * while the table is being updated so that its own signals aren't written back. Hovering is
 * reported to the same focus by path. The delegates draw the cells, and one layout calculation
 * serves painting, clicks, tooltips and the rectangles the table gives out.
 */
#include "Ferrowind/HistoryViews/Views/ChangesTable.hpp"

#include <algorithm>
#include <optional>
#include <utility>

#include <QApplication>
#include <QEvent>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QStackedWidget>
#include <QStyle>
#include <QStyledItemDelegate>
#include <QTableView>
#include <QToolTip>
#include <QVBoxLayout>
#include <QHelpEvent>

#include "Ferrowind/HistoryViews/Views/ChangeRowClickFilter.hpp"
#include "Ferrowind/HistoryViews/ChangeFocus.hpp"
#include "Ferrowind/HistoryViews/ChangeLabel.hpp"
#include "Ferrowind/Platform/LocalizedText.hpp"
#include "Ferrowind/Widgets/EmptyStatePage.hpp"
#include "Ferrowind/Widgets/ItemIcon.hpp"
#include "Ferrowind/Widgets/ItemStyle.hpp"
#include "Ferrowind/Widgets/MeasurementWarning.hpp"
#include "Ferrowind/Widgets/PlaceName.hpp"
#include "Ferrowind/Widgets/TableSortHeader.hpp"
#include "Ferrowind/Widgets/SymbolIcons.hpp"
#include "Ferrowind/Widgets/Theme.hpp"

namespace ferrowind {

namespace {

// The tint travels through the model's role as a plain integer and becomes the enum again here,
// unchecked, so the number must come from that role.
QColor tintColor(int tint) { return ItemStyle::changeTint(static_cast<ChangeLabel::Tint>(tint)); }

// Asks the desktop's icon theme first; a theme without that icon yields a null icon, and the
// style's standard one takes its place.
QIcon themeIcon(const char* name, QStyle::StandardPixmap fallback) {
    const QIcon icon = QIcon::fromTheme(QString::fromLatin1(name));
    return icon.isNull() ? QApplication::style()->standardIcon(fallback) : icon;
}

// The index must be valid and belong directly to a ChangesTableModel: the cast is unchecked, so a
// proxy model between the table and its model would break it.
const ChangesTableModel::Row& rowOf(const QModelIndex& index) {
    return static_cast<const ChangesTableModel*>(index.model())->rows().at(static_cast<std::size_t>(index.row()));
}

/// The place name of a change row: its name, struck through when the place has moved out since the scan, and
/// the name of the application a folder named like a bundle identifier stands for.
PlaceName placeNameOf(const QModelIndex& index) {
    // The role gives an empty string when there is no application, which becomes an absent name
    // here.
    const QString app = index.data(ChangesTableModel::appNameRole).toString();
    return PlaceName{index.data(Qt::DisplayRole).toString(), app.isEmpty() ? std::nullopt : std::optional<QString>(app),
                     index.data(ChangesTableModel::isMovedOutRole).toBool()};
}

/// Where the parts of a name cell stand: swatch, icon, the name (with its application, cut in the middle to
/// leave room for the warning) and the warning right after it. Drawing and hit-testing share it.
struct NameLayout {
    // Stays null for a row without a swatch, whose icon then starts at the cell's left margin.
    QRect swatch;
    QRect icon;
    /// Where the name and the application's name go (change rows), or "Other items" (the rest row).
    QRect name;
    // Null when the row has no warning. A null rectangle is empty and contains no point, so
    // painting and hit-testing need no separate flag.
    QRect warning;
    // The shortened text of the rest row; empty for change rows, whose name is laid out and drawn
    // by PlaceName.
    QString text;

    static constexpr int spacing = 6;
    static constexpr int symbolSize = 14;

    // Works from left to right, moving the left edge of `rect` past each part. Callers must pass
    // the same cell rectangle and font that the cell is painted with, or clicks and tooltips miss
    // the drawn warning.
    NameLayout(const QRect& cell, const QFont& font, const QModelIndex& index) {
        const auto& row = rowOf(index);
        QRect rect = cell.adjusted(spacing, 0, -spacing, 0);
        const int middle = rect.center().y();
        if (row.swatch) {
            swatch = QRect(rect.left(), middle - ContentSwatch::height / 2, ContentSwatch::width, ContentSwatch::height);
            // QRect::right() is the last pixel inside the rectangle, hence the 1 before the
            // spacing. Without a swatch, a cell at 0 has its icon on pixels 6 to 21 and its name
            // from 21 + 1 + 6 = 28.
            rect.setLeft(swatch.right() + 1 + spacing);
        }
        icon = QRect(rect.left(), middle - 8, 16, 16);
        rect.setLeft(icon.right() + 1 + spacing);
        const bool warns = row.accessFixText.has_value();
        // Reserves 6 + 14 = 20 pixels for the warning before the name is measured. In a cell 200
        // wide without a swatch the name may take 146 instead of 166 pixels, and the warning after
        // a full-length name ends on pixel 193, right at the margin. A very narrow cell leaves a
        // width of 0, not a negative one.
        const QRect room(rect.left(), rect.top(), std::max(0, rect.width() - (warns ? spacing + symbolSize : 0)),
                         rect.height());
        int used = 0;
        if (row.change) {
            used = placeNameOf(index).layout(font, room).width;
        } else {
            const QFontMetrics metrics(font);
            text = metrics.elidedText(index.data(Qt::DisplayRole).toString(), Qt::ElideMiddle, room.width());
            used = std::min(room.width(), metrics.horizontalAdvance(text));
        }
        // Only as wide as the text really is, so the warning follows a short name closely instead
        // of standing at the cell's right edge.
        name = QRect(room.left(), room.top(), used, room.height());
        if (warns) warning = QRect(name.right() + 1 + spacing, middle - symbolSize / 2, symbolSize, symbolSize);
    }
};

/// The warning of a row whose read problem a setting could lift: its explanation and the fix it offers.
std::optional<std::pair<std::string, AccessFix>> warningOf(const QModelIndex& index) {
    // The text alone isn't enough: the fix acts on a node of the tree, so a row without one has no
    // warning to open or explain.
    const auto& row = rowOf(index);
    const auto& input = static_cast<const ChangesTableModel*>(index.model())->input();
    if (!row.accessFixText || !row.node) return std::nullopt;
    return std::pair{*row.accessFixText, AccessFix{input.tree, *row.node, input.home, input.rescan}};
}

/// Draws the name with its icon and gone mark, and the change label with only its arrow coloured. A row's
/// warning is drawn, not a widget: the delegate shows its tooltip and opens its popup.
class ChangeCellDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    // Lets the style draw the empty cell first, for its background and selection, and then places
    // the contents itself, since the stock item can't colour a part of its text or put a symbol
    // behind the name.
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        QStyleOptionViewItem base = option;
        initStyleOption(&base, index);
        const bool movedOut = index.data(ChangesTableModel::isMovedOutRole).toBool();
        const bool rest = index.data(ChangesTableModel::isRestRole).toBool();
        // Kept for the plain column at the end, because the next lines empty the option to stop
        // the style from drawing text and icon as well.
        const QString text = base.text;
        base.text.clear();
        base.icon = QIcon();
        QApplication::style()->drawControl(QStyle::CE_ItemViewItem, &base, painter, base.widget);

        // The opacity, font, pen and clip set below would otherwise carry over into the next cell.
        painter->save();
        const bool selected = option.state & QStyle::State_Selected;
        QColor color = option.palette.color(selected ? QPalette::HighlightedText : QPalette::Text);
        // On a selected row the muted colour gives way to the highlighted text colour, to stay
        // readable on the highlight.
        const QColor secondary = selected ? color : option.palette.color(QPalette::PlaceholderText);
        QRect rect = option.rect.adjusted(6, 0, -6, 0);
        const QFontMetrics& metrics = option.fontMetrics;
        if (index.column() == ChangesTableModel::nameColumn) {
            // Fades swatch, icon, name and warning together. The background is already painted and
            // keeps its full strength.
            if (movedOut) painter->setOpacity(0.45);
            const auto& row = rowOf(index);
            const NameLayout layout(option.rect, option.font, index);
            if (row.swatch) ContentSwatch{ItemStyle::color(*row.swatch)}.paint(*painter, layout.swatch);
            if (rest) {
                SymbolIcons::paint(*painter, "ellipsis.circle", layout.icon, secondary);
                painter->setPen(secondary);
                painter->drawText(layout.name.adjusted(0, 0, 1, 0),
                                  Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, layout.text);
            } else {
                const auto kind = row.change && row.change->isFile ? sablemere::NodeKind::file : sablemere::NodeKind::directory;
                itemIcon(kind, row.name).paint(painter, layout.icon);
                // PlaceName takes its colours from a palette, so the text colour chosen for the
                // selection state is put into a copy.
                QPalette palette = option.palette;
                palette.setColor(QPalette::Text, color);
                painter->setFont(option.font);
                placeNameOf(index).paint(*painter, QRect(layout.name.left(), option.rect.top(), layout.name.width(),
                                                         option.rect.height()),
                                         palette);
            }
            if (!layout.warning.isEmpty()) {
                SymbolIcons::paint(*painter, "exclamationmark.triangle", layout.warning,
                                   Theme(option.palette).systemYellow());
            }
        } else if (index.column() == ChangesTableModel::changeColumn) {
            QString lead = index.data(ChangesTableModel::labelLeadRole).toString();
            const QString arrow = index.data(ChangesTableModel::labelArrowRole).toString();
            const QString amount = index.data(ChangesTableModel::labelAmountRole).toString();
            // A label wider than its column gives up the end of its word, never its arrow or amount, and
            // nothing of it is drawn over the name beside it.
            const int figure = metrics.horizontalAdvance(arrow + amount);
            if (metrics.horizontalAdvance(lead + arrow + amount) > rect.width()) {
                // With 84 pixels between the margins and 60 for arrow and amount, the word is
                // shortened to 24. If arrow and amount alone are too wide the word gets 0, and the
                // clip below cuts what reaches past the cell's left edge.
                lead = metrics.elidedText(lead, Qt::ElideRight, std::max(0, rect.width() - figure));
            }
            painter->setClipRect(option.rect);
            // Starts so far left that the three parts together end at the right margin; measured
            // after the shortening, since `lead` may have changed.
            int x = rect.right() - metrics.horizontalAdvance(lead + arrow + amount);
            // Draws one part and moves `x` on by its width, so the calls must come in reading
            // order. The extra pixel widens only the drawing area, not the step.
            const auto run = [&](const QString& part, const QColor& runColor) {
                painter->setPen(runColor);
                painter->drawText(QRect(x, rect.top(), metrics.horizontalAdvance(part) + 1, rect.height()),
                                  Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, part);
                x += metrics.horizontalAdvance(part);
            };
            run(lead, color);
            run(arrow, arrow.isEmpty() ? color : tintColor(index.data(ChangesTableModel::labelTintRole).toInt()));
            run(amount, color);
        } else {
            painter->setPen(secondary);
            painter->drawText(rect, Qt::AlignRight | Qt::AlignVCenter | Qt::TextSingleLine, text);
        }
        painter->restore();
    }

    // A press on the warning acts on it alone: it neither selects nor opens the row. The popup opens on the
    // release, as a button's click does.
    bool editorEvent(QEvent* event, QAbstractItemModel* model, const QStyleOptionViewItem& option,
                     const QModelIndex& index) override {
        // The second press of a double click counts as a press too; left to the view, it would
        // open the row under the warning.
        const bool isPress = event->type() == QEvent::MouseButtonPress || event->type() == QEvent::MouseButtonDblClick;
        const bool isRelease = event->type() == QEvent::MouseButtonRelease;
        if ((!isPress && !isRelease) || index.column() != ChangesTableModel::nameColumn) {
            return QStyledItemDelegate::editorEvent(event, model, option, index);
        }
        const auto* mouse = static_cast<QMouseEvent*>(event);
        const NameLayout layout(option.rect, option.font, index);
        // Other buttons, and presses beside the triangle, take the usual way to selection and
        // opening.
        if (mouse->button() != Qt::LeftButton || !layout.warning.contains(mouse->position().toPoint())) {
            return QStyledItemDelegate::editorEvent(event, model, option, index);
        }
        const auto warning = warningOf(index);
        // A press gets no popup but still returns true below, which keeps the view from handling
        // it as a press on the row.
        if (isRelease && warning) {
            const auto* view = qobject_cast<const QAbstractItemView*>(option.widget);
            // Cell rectangles are in the viewport's coordinates. Mapping them through the view
            // itself would shift the popup by the header and frame.
            const QWidget* viewport = view ? view->viewport() : option.widget;
            const QRect anchor(viewport ? viewport->mapToGlobal(layout.warning.topLeft()) : layout.warning.topLeft(),
                               layout.warning.size());
            // One popup at a time: a new click replaces the former one.
            if (popup_) popup_->close();
            popup_ = MeasurementWarning::popUp(warning->first, warning->second, anchor,
                                               const_cast<QWidget*>(option.widget));
        }
        return true;
    }

    // Tooltips hold names from disk: always shown as plain text.
    bool helpEvent(QHelpEvent* event, QAbstractItemView* view, const QStyleOptionViewItem& option,
                   const QModelIndex& index) override {
        // Only tooltips are handled here; other help requests such as "What's This?" keep Qt's
        // behaviour.
        if (event->type() != QEvent::ToolTip) return QStyledItemDelegate::helpEvent(event, view, option, index);
        QString text = index.data(Qt::ToolTipRole).toString();
        if (index.column() == ChangesTableModel::nameColumn) {
            const NameLayout layout(option.rect, option.font, index);
            // Over the triangle the explanation of the warning replaces the tooltip of the name.
            if (const auto warning = warningOf(index); warning && layout.warning.contains(event->pos())) {
                text = QString::fromStdString(MeasurementWarning::toolTipText(warning->first));
            }
        }
        // Without this the tooltip of the cell left before could stay up over a cell that has
        // none.
        if (text.isEmpty()) {
            QToolTip::hideText();
        } else {
            QToolTip::showText(event->globalPos(), ItemStyle::plainToolTip(text), view, option.rect);
        }
        return true;
    }

private:
    // Not owned here. The pointer clears itself when the popup is destroyed, so a later click
    // never closes a dead one.
    QPointer<AccessFixView> popup_;
};

/// The dated listing's name cell: the item's icon by its kind and name before the name, cut in the middle.
class DatedCellDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

protected:
    // Adjusts only the style option and leaves the drawing to Qt. The base call must come first,
    // as it fills the option from the model and would overwrite the icon.
    void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override {
        QStyledItemDelegate::initStyleOption(option, index);
        if (index.column() != DatedListingModel::nameColumn) return;
        const auto kind = static_cast<sablemere::NodeKind>(index.data(DatedListingModel::kindRole).toInt());
        option->icon = itemIcon(kind, index.data(DatedListingModel::idRole).toString().toStdString());
        // Qt sets this flag only when the model supplies a decoration. The icon comes from here
        // instead, and without the flag the style would draw none and keep no room for it.
        option->features |= QStyleOptionViewItem::HasDecoration;
        option->decorationSize = QSize(16, 16);
        option->textElideMode = Qt::ElideMiddle;
    }
};

// The setup both tables share. The model must be set before the header is touched, because column
// 0 doesn't exist until then. The view takes ownership of neither model nor delegate, so callers
// give the delegate the table as its parent.
void setUpTable(QTableView& table, QAbstractItemModel& model, QStyledItemDelegate* delegate) {
    table.setModel(&model);
    table.setItemDelegate(delegate);
    table.setShowGrid(false);
    table.setWordWrap(false);
    table.verticalHeader()->hide();
    table.setSelectionBehavior(QAbstractItemView::SelectRows);
    table.horizontalHeader()->setStretchLastSection(false);
    table.horizontalHeader()->setSectionResizeMode(0, QHeaderView::Stretch);
    table.horizontalHeader()->setMinimumSectionSize(76);
    table.verticalHeader()->setDefaultSectionSize(24);
}

}  // namespace

// Builds all pages once; setInput later only fills and switches them. `focus` may be null: the
// table then still shows changes, but shares no selection or hover.
ChangesTable::ChangesTable(ChangeFocus* focus, QWidget* parent) : QWidget(parent), focus_(focus) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    // Pages are chosen by number, so the order in which they are added matters: 0 is the table of
    // changes, 1 the explanation, 2 the dated listing.
    pages_ = new QStackedWidget(this);
    layout->addWidget(pages_);

    table_ = new QTableView(pages_);
    setUpTable(*table_, changes_, new ChangeCellDelegate(table_));
    table_->setSelectionMode(QAbstractItemView::ExtendedSelection);
    table_->setDragEnabled(true);
    table_->setDragDropMode(QAbstractItemView::DragOnly);
    // Without tracking, Qt sends moves only while a button is held, and hovering would go
    // unnoticed. The filter sits on the viewport because that is the widget that receives them.
    table_->setMouseTracking(true);
    table_->viewport()->installEventFilter(this);
    // The width is remembered in `changeColumnWidth_`, which later tells a column the user has
    // resized from one still as set here.
    table_->setColumnWidth(ChangesTableModel::changeColumn, changeColumnWidth_);
    table_->setColumnWidth(ChangesTableModel::nowColumn, 76);
    pages_->addWidget(table_);

    empty_ = new EmptyStatePage(pages_);
    pages_->addWidget(empty_);

    auto* dated = new QWidget(pages_);
    auto* datedLayout = new QVBoxLayout(dated);
    datedLayout->setContentsMargins(0, 0, 0, 0);
    datedLayout->setSpacing(0);
    introduction_ = new QLabel(dated);
    introduction_->setWordWrap(true);
    introduction_->setTextFormat(Qt::PlainText);
    introduction_->setContentsMargins(10, 6, 10, 6);
    introduction_->setForegroundRole(QPalette::PlaceholderText);
    introduction_->setFont(ItemStyle::captionFont(introduction_->font()));
    datedTable_ = new QTableView(dated);
    setUpTable(*datedTable_, dated_, new DatedCellDelegate(datedTable_));
    // This listing takes no part in the shared selection; its rows only react to a double click.
    datedTable_->setSelectionMode(QAbstractItemView::NoSelection);
    datedTable_->setContextMenuPolicy(Qt::NoContextMenu);
    datedTable_->setColumnWidth(DatedListingModel::modifiedColumn, 170);
    datedTable_->setColumnWidth(DatedListingModel::sizeColumn, 76);
    datedLayout->addWidget(introduction_);
    datedLayout->addWidget(datedTable_);
    pages_->addWidget(dated);

    // The order is the pane's: a header click asks for the next one, and the header shows the order the rows
    // came back in.
    const auto request = [](QAbstractTableModel& model, const TableSortColumns& columns) {
        // Both references are kept in the returned callback, so the model and the columns must
        // outlive the header that calls it.
        return [&model, &columns](TableSort next) {
            model.sort(columns.column(next.column), next.ascending ? Qt::AscendingOrder : Qt::DescendingOrder);
        };
    };
    changesHeader_ = TableSortHeader::bind(
        table_->horizontalHeader(), TableSortColumns::changes(),
        [this] { return TableSort{changes_.input().sortColumn, changes_.input().ascending}; },
        request(changes_, TableSortColumns::changes()));
    datedHeader_ = TableSortHeader::bind(datedTable_->horizontalHeader(), TableSortColumns::dated(),
                                         [this] { return dated_.order(); }, request(dated_, TableSortColumns::dated()));
    // This model's order can be read again whenever it resets. The header of the changes table is
    // refreshed by setInput instead.
    connect(&dated_, &QAbstractItemModel::modelReset, datedHeader_, &TableSortHeader::refresh);

    // Must follow setUpTable, since setting a model gives the view a new selection model and a
    // connection to the former one would stay silent.
    connect(table_->selectionModel(), &QItemSelectionModel::selectionChanged, this, [this] {
        if (syncing_ || !focus_) return;
        std::set<std::string> ids;
        for (const auto& index : table_->selectionModel()->selectedRows()) {
            ids.insert(index.data(ChangesTableModel::idRole).toString().toStdString());
        }
        // Replaces the whole set in the focus, so ids that aren't selected in this table drop out
        // of it.
        focus_->setChangeSelection(std::move(ids));
    });
    // Acts on the focus's selection, not on the clicked index: the first press has already
    // selected the row and passed it on. Without a primary action for the selection nothing
    // happens.
    connect(table_, &QTableView::doubleClicked, this, [this] {
        if (!focus_) return;
        if (const auto node = changes_.primaryAction(focus_->changeSelection())) emit showNodeRequested(node->rawValue);
    });
    connect(datedTable_, &QTableView::doubleClicked, this, [this](const QModelIndex& index) {
        emit openChildRequested(index.data(DatedListingModel::idRole).toString());
    });
    if (focus_) connect(focus_, &ChangeFocus::changeSelectionChanged, this, &ChangesTable::syncSelectionFromFocus);
    // Does nothing without a focus, and installs just one filter even when several tables share
    // the same focus.
    ChangeRowClickFilter::install(focus_);
}

int ChangesTable::shownPage() const { return pages_->currentIndex(); }

// In the coordinates of the table's viewport; empty for a row outside the model as well as for one
// without a warning.
QRect ChangesTable::warningRect(int row) const {
    const QModelIndex index = changes_.index(row, ChangesTableModel::nameColumn);
    if (!index.isValid()) return {};
    return NameLayout(table_->visualRect(index), table_->font(), index).warning;
}

// The rest row stands for several items and so has no place name, though placeNameRect still tells
// where its text is.
std::optional<PlaceName> ChangesTable::placeName(int row) const {
    const QModelIndex index = changes_.index(row, ChangesTableModel::nameColumn);
    if (!index.isValid() || index.data(ChangesTableModel::isRestRole).toBool()) return std::nullopt;
    return placeNameOf(index);
}

QRect ChangesTable::placeNameRect(int row) const {
    const QModelIndex index = changes_.index(row, ChangesTableModel::nameColumn);
    if (!index.isValid()) return {};
    return NameLayout(table_->visualRect(index), table_->font(), index).name;
}

void ChangesTable::fitChangeColumn() {
    // A label such as "under 10 MB now · ▼ 20.0 MB" is wider than the column's usual width: the column takes
    // the widest label's width, as the cell paints it between its margins, instead of letting it run into the
    // names. A width the user chose is only ever widened.
    const QFontMetrics metrics(table_->font());
    int widest = 0;
    for (int row = 0; row < changes_.rowCount(); ++row) {
        // The displayed text is the three parts the cell paints, joined.
        const QString label = changes_.index(row, ChangesTableModel::changeColumn).data().toString();
        widest = std::max(widest, metrics.horizontalAdvance(label));
    }
    // The 12 are the 6 pixels that painting keeps free on each side, and one average character is
    // slack. A widest label of 180 with an average of 7 needs 199, unless the usual width is
    // larger.
    const int needed = std::max(usualChangeColumnWidth, widest + 12 + metrics.averageCharWidth());
    const int width = table_->columnWidth(ChangesTableModel::changeColumn);
    // An equal width means that the user hasn't touched the column, so it may also shrink again.
    // If 120 was set and the user dragged it to 220, a need of 199 leaves it alone while a need of
    // 240 widens it; from then on it counts as set here.
    if (width == changeColumnWidth_ || width < needed) {
        changeColumnWidth_ = needed;
        table_->setColumnWidth(ChangesTableModel::changeColumn, changeColumnWidth_);
    }
}

// Swaps the rows, restores the selection, fits the column and picks the page, in that order,
// because each step reads the new rows.
void ChangesTable::setInput(ChangesTableModel::Input input) {
    // Replacing the rows can disturb the table's selection, and this keeps that from reaching the
    // focus, which still holds the selection to restore.
    syncing_ = true;
    changes_.setInput(std::move(input));
    changesHeader_->refresh();
    // Must be cleared before the next call, which returns at once while the flag is set.
    syncing_ = false;
    syncSelectionFromFocus();
    fitChangeColumn();

    using Empty = ChangesTableModel::EmptyState;
    const Empty state = changes_.emptyState();
    if (state == Empty::none) {
        pages_->setCurrentIndex(0);
        return;
    }
    if (state == Empty::datedListing) {
        introduction_->setText(QString::fromStdString(changes_.datedListingIntroduction()));
        pages_->setCurrentIndex(2);
        return;
    }
    const bool locked = state == Empty::coveredRoot;
    const QIcon symbol = locked ? themeIcon("changes-prevent", QStyle::SP_DialogNoButton)
                                : themeIcon("dialog-warning", QStyle::SP_MessageBoxWarning);
    // The last text serves every state not named before it, so a new EmptyState value would show
    // it until it gets a case of its own.
    const char* text =
        state == Empty::readByOneScan
            ? "One of the scans read this folder and the other didn't, so its changes aren't known. They are compared "
              "again from the next scan that reads it."
        : locked ? "Ferrowind may read only some folders here, so the change of this folder as a whole isn't known. "
                   "Open one of them to see its changes."
                 : "This folder couldn't be fully read in one of the scans. Rescan with access to its contents to "
                   "compare changes.";
    empty_->setContent(symbol, QString::fromStdString(localized("Change Unknown")), QString::fromStdString(localized(text)));
    pages_->setCurrentIndex(1);
}

// Selects the rows whose ids the focus holds. An id without a row here is passed over but stays in
// the focus, since `syncing_` keeps the reduced selection from being written back.
void ChangesTable::syncSelectionFromFocus() {
    if (!focus_ || syncing_) return;
    syncing_ = true;
    QItemSelection selection;
    for (const auto& id : focus_->changeSelection()) {
        if (const auto row = changes_.rowOf(id)) {
            // Spans all columns: selectedRows() reports only rows selected in full, and both the
            // handler above and the click filter rely on it.
            selection.select(changes_.index(*row, 0), changes_.index(*row, changes_.columnCount() - 1));
        }
    }
    // One call clears and selects, so the table doesn't pass through an empty selection in
    // between.
    table_->selectionModel()->select(selection, QItemSelectionModel::ClearAndSelect);
    syncing_ = false;
}

// Tells the focus which place the pointer is on. An invalid index or a row without a node counts
// as being on none, which ends the former hover.
void ChangesTable::hover(const QModelIndex& index) {
    if (!focus_) return;
    std::optional<std::string> path;
    if (index.isValid() && index.data(ChangesTableModel::nodeRole).toInt() >= 0) {
        path = index.data(ChangesTableModel::pathRole).toString().toStdString();
    }
    // Mouse moves arrive for every few pixels; only a change of row goes on to the focus.
    if (path == hoveredPath_) return;
    // The departure first, then the arrival: the release it schedules then finds a newer arrival.
    if (hoveredPath_) focus_->focusChange(hoveredPath_, false, true);
    hoveredPath_ = path;
    if (path) focus_->focusChange(path, true, true);
}

bool ChangesTable::eventFilter(QObject* watched, QEvent* event) {
    if (watched == table_->viewport()) {
        // Leaving the table brings no further move, so the hover has to be ended here.
        if (event->type() == QEvent::Leave) hover({});
        if (event->type() == QEvent::MouseMove) {
            hover(table_->indexAt(static_cast<QMouseEvent*>(event)->position().toPoint()));
        }
    }
    // The events are only observed: they pass on, and the table still selects, drags and shows
    // tooltips as usual.
    return QWidget::eventFilter(watched, event);
}

}  // namespace ferrowind
