/*
 * Draws folder cells in two layers, the style's item background and then the SearchResultCell on
 * top, and turns a click on a visible copy button into copyPressed. The cell comes from the model
 * under CellRole for painting and for clicks alike.
 */
#include "Ferrowind/Search/Views/SearchResultDelegate.hpp"

#include <QApplication>
#include <QMouseEvent>
#include <QPainter>

#include "Ferrowind/Search/Views/FolderSearchTableModel.hpp"
#include "Ferrowind/Search/Views/SearchResultCell.hpp"
#include "Ferrowind/Widgets/Theme.hpp"

namespace ferrowind {

void SearchResultDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const {
    const QVariant value = index.data(FolderSearchTableModel::CellRole);
    // The size column has no value under CellRole and is drawn the standard way.
    if (!value.canConvert<SearchResultCell>()) {
        QStyledItemDelegate::paint(painter, option, index);
        return;
    }
    QStyleOptionViewItem background = option;
    initStyleOption(&background, index);
    // initStyleOption() has filled in the name; left there, the style would draw it beneath the
    // cell's own text.
    background.text.clear();
    background.icon = QIcon();
    const QWidget* widget = option.widget;
    QStyle* style = widget ? widget->style() : QApplication::style();
    style->drawControl(QStyle::CE_ItemViewItem, &background, painter, widget);

    QPalette palette = option.palette;
    // The cell draws its name in the Text colour, so on a selected row that role takes the
    // highlighted colour.
    if (option.state & QStyle::State_Selected) palette.setColor(QPalette::Text, palette.color(QPalette::HighlightedText));
    painter->save();
    painter->setFont(option.font);
    value.value<SearchResultCell>().paint(*painter, option.rect, palette);
    painter->restore();
}

QSize SearchResultDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const {
    QSize size = QStyledItemDelegate::sizeHint(option, index);
    // Only the height is fixed, to the row the cell's layout is made for; the width stays the
    // standard one.
    size.setHeight(SearchResultCell::rowHeight);
    return size;
}

QRect SearchResultDelegate::copyRect(const QStyleOptionViewItem& option) {
    return SearchResultCell::layout(option.rect, option.fontMetrics,
                                    QFontMetrics(Theme::font(Theme::TextStyle::subheadline)))
        .copy;
}

bool SearchResultDelegate::editorEvent(QEvent* event, QAbstractItemModel* model, const QStyleOptionViewItem& option,
                                       const QModelIndex& index) {
    if (event->type() == QEvent::MouseButtonRelease && index.column() == FolderSearchTableModel::folderColumn) {
        const auto* mouse = static_cast<QMouseEvent*>(event);
        const auto cell = index.data(FolderSearchTableModel::CellRole).value<SearchResultCell>();
        // A hidden button must not react: without the hover or the check mark the release goes on
        // to the standard handling, as does one outside the button or with another mouse button.
        if (mouse->button() == Qt::LeftButton && (cell.isCopyRevealed || cell.isCopied) &&
            copyRect(option).contains(mouse->position().toPoint())) {
            emit copyPressed(index);
            return true;
        }
    }
    return QStyledItemDelegate::editorEvent(event, model, option, index);
}

}  // namespace ferrowind
