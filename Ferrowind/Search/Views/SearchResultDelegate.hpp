#pragma once
#include <QStyledItemDelegate>

namespace ferrowind {

/// Paints the folder cells of the search results and reports a press on a row's copy button.
class SearchResultDelegate final : public QStyledItemDelegate {
    Q_OBJECT

public:
    using QStyledItemDelegate::QStyledItemDelegate;

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    bool editorEvent(QEvent* event, QAbstractItemModel* model, const QStyleOptionViewItem& option,
                     const QModelIndex& index) override;

    /// Where the copy button of a cell stands.
    static QRect copyRect(const QStyleOptionViewItem& option);

signals:
    void copyPressed(const QModelIndex& index);
};

}  // namespace ferrowind
