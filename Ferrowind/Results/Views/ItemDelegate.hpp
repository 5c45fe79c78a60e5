#pragma once
#include <QStyledItemDelegate>

namespace ferrowind {

/// Draws the item cells of every item table: a model hands a NameCell, ShareCell or PlaceName value under
/// the role of its kind, and this delegate draws it, shows the tooltip of the part under the pointer,
/// opens the warning's popup and reports clicks on the reveal button. Other cells draw as usual.
class ItemDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    enum Role {
        NameCellRole = Qt::UserRole + 100,
        ShareCellRole,
        PlaceNameRole,
    };

    explicit ItemDelegate(QObject* parent = nullptr);

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    bool editorEvent(QEvent* event, QAbstractItemModel* model, const QStyleOptionViewItem& option,
                     const QModelIndex& index) override;
    bool helpEvent(QHelpEvent* event, QAbstractItemView* view, const QStyleOptionViewItem& option,
                   const QModelIndex& index) override;

signals:
    /// The reveal button of a name cell was clicked.
    void revealRequested(const QModelIndex& index);
};

}  // namespace ferrowind
