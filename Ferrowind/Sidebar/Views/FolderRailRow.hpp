#pragma once
#include <memory>
#include <string>

#include <QAbstractButton>
#include <QPoint>

#include "Ferrowind/Sidebar/FolderItem.hpp"

class QMenu;

namespace ferrowind {

class AppModel;
class ChangeBadgeWithCard;
class FolderChangeBadge;

/// One favourite folder in the sidebar: its symbol, and when the sidebar is expanded its disk number,
/// name, size and change badge. A click opens the folder; it can be dragged out as a folder URL.
class FolderRailRow final : public QAbstractButton {
    Q_OBJECT

public:
    static constexpr int rowHeight = 44;

    FolderRailRow(AppModel& model, QWidget* parent = nullptr);

    void setItem(FolderItem item, bool isOpen);
    const FolderItem& item() const { return item_; }
    bool isOpen() const { return isOpen_; }

    bool isHovered() const;
    /// The folder is the one on screen (or the scanned root holding it).
    bool isCurrent() const;
    bool isOpenable() const;
    bool hasHistory() const { return item_.points.size() >= 2; }
    std::string toolTipText() const;
    /// The size text and the change since the first point, joined with ", ".
    std::string accessibleValue() const;
    /// Open, Show in File Manager, Copy Path, Remove from Favorites, Alert… and, for a folder whose own
    /// access is remembered, Forget Access. The caller owns it.
    std::unique_ptr<QMenu> makeContextMenu();
    FolderChangeBadge* badge() const;
    ChangeBadgeWithCard* badgeWithCard() const { return badge_; }

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void refresh();
    void placeBadge();

    AppModel& model_;
    FolderItem item_;
    bool isOpen_ = true;
    ChangeBadgeWithCard* badge_;
    QPoint pressPosition_;
};

}  // namespace ferrowind
