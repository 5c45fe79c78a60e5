#include "Ferrowind/Results/Views/ItemDelegate.hpp"

#include <QAbstractItemView>
#include <QApplication>
#include <QHelpEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QToolTip>

#include "Ferrowind/Widgets/ItemStyle.hpp"
#include "Ferrowind/Widgets/MeasurementWarning.hpp"
#include "Ferrowind/Results/Views/NameCell.hpp"
#include "Ferrowind/Widgets/PlaceName.hpp"
#include "Ferrowind/Results/Views/ShareCell.hpp"

namespace ferrowind {

namespace {

// The palette a cell's text is drawn with: the highlighted text colour on a selected row.
QPalette cellPalette(const QStyleOptionViewItem& option) {
    QPalette palette = option.palette;
    if (option.state & QStyle::State_Selected) {
        const auto group = option.state & QStyle::State_Active ? QPalette::Active : QPalette::Inactive;
        palette.setColor(QPalette::Text, option.palette.color(group, QPalette::HighlightedText));
        palette.setColor(QPalette::WindowText, option.palette.color(group, QPalette::HighlightedText));
    } else {
        palette.setColor(QPalette::WindowText, option.palette.color(QPalette::Text));
    }
    return palette;
}

// The row's selection and focus background, as the style draws it, without text or icon.
void drawBackground(QPainter* painter, QStyleOptionViewItem option) {
    option.text.clear();
    option.icon = QIcon();
    option.features &= ~QStyleOptionViewItem::HasDisplay;
    option.features &= ~QStyleOptionViewItem::HasDecoration;
    const QStyle* style = option.widget ? option.widget->style() : QApplication::style();
    style->drawControl(QStyle::CE_ItemViewItem, &option, painter, option.widget);
}

const QWidget* viewportOf(const QStyleOptionViewItem& option) {
    if (const auto* view = qobject_cast<const QAbstractItemView*>(option.widget)) return view->viewport();
    return option.widget;
}

}  // namespace

ItemDelegate::ItemDelegate(QObject* parent) : QStyledItemDelegate(parent) {}

void ItemDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const {
    const QVariant name = index.data(NameCellRole);
    const QVariant share = index.data(ShareCellRole);
    const QVariant place = index.data(PlaceNameRole);
    if (!name.isValid() && !share.isValid() && !place.isValid()) {
        QStyledItemDelegate::paint(painter, option, index);
        return;
    }
    QStyleOptionViewItem opt = option;
    initStyleOption(&opt, index);
    drawBackground(painter, opt);
    painter->save();
    painter->setFont(opt.font);
    const QPalette palette = cellPalette(opt);
    if (name.isValid()) {
        name.value<NameCell>().paint(*painter, opt.rect, palette, opt.palette.color(QPalette::Highlight));
    } else if (share.isValid()) {
        share.value<ShareCell>().paint(*painter, opt.rect.adjusted(3, 0, -3, 0), palette);
    } else {
        place.value<PlaceName>().paint(*painter, opt.rect.adjusted(3, 0, -3, 0), palette);
    }
    painter->restore();
}

QSize ItemDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const {
    const QFontMetrics metrics(option.font);
    const int height = std::max(NameCell::iconSize + 4, metrics.height() + 4);
    if (const QVariant name = index.data(NameCellRole); name.isValid()) {
        return {name.value<NameCell>().widthHint(metrics), height};
    }
    if (const QVariant share = index.data(ShareCellRole); share.isValid()) {
        return {share.value<ShareCell>().widthHint(metrics) + 6, height};
    }
    if (const QVariant place = index.data(PlaceNameRole); place.isValid()) {
        return {place.value<PlaceName>().widthHint(metrics) + 6, height};
    }
    return QStyledItemDelegate::sizeHint(option, index);
}

bool ItemDelegate::editorEvent(QEvent* event, QAbstractItemModel* model, const QStyleOptionViewItem& option,
                               const QModelIndex& index) {
    const QVariant value = index.data(NameCellRole);
    const bool isPress = event->type() == QEvent::MouseButtonPress || event->type() == QEvent::MouseButtonDblClick;
    const bool isRelease = event->type() == QEvent::MouseButtonRelease;
    if (!value.isValid() || !(isPress || isRelease)) {
        return QStyledItemDelegate::editorEvent(event, model, option, index);
    }
    const auto* mouse = static_cast<QMouseEvent*>(event);
    if (mouse->button() != Qt::LeftButton) return QStyledItemDelegate::editorEvent(event, model, option, index);
    const NameCell cell = value.value<NameCell>();
    const auto layout = cell.layout(option.rect, QFontMetrics(option.font));
    const QPoint at = mouse->position().toPoint();
    // A click on a button of the row acts on it alone: it neither selects nor opens the row.
    if (layout.reveal.contains(at)) {
        if (isRelease) emit revealRequested(index);
        return true;
    }
    if (layout.warning.contains(at) && cell.accessFix) {
        if (isRelease) {
            const QWidget* viewport = viewportOf(option);
            const QPoint global = viewport ? viewport->mapToGlobal(layout.warning.topLeft()) : layout.warning.topLeft();
            MeasurementWarning::popUp(cell.warningExplanation(), *cell.accessFix, QRect(global, layout.warning.size()),
                                      const_cast<QWidget*>(option.widget));
        }
        return true;
    }
    return QStyledItemDelegate::editorEvent(event, model, option, index);
}

bool ItemDelegate::helpEvent(QHelpEvent* event, QAbstractItemView* view, const QStyleOptionViewItem& option,
                             const QModelIndex& index) {
    const QVariant value = index.data(NameCellRole);
    if (event->type() != QEvent::ToolTip || !value.isValid()) {
        return QStyledItemDelegate::helpEvent(event, view, option, index);
    }
    const NameCell cell = value.value<NameCell>();
    const auto text = cell.toolTip(event->pos(), option.rect, QFontMetrics(option.font));
    QToolTip::showText(event->globalPos(), ItemStyle::plainToolTip(text), view);
    return true;
}

}  // namespace ferrowind
