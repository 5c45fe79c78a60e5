/*
 * Shows a folder card in its own window next to an anchor widget. present fills the card first,
 * because its size depends on the item, then widens the anchor, computes the place and shows the
 * card. While the card is open an application-wide event filter watches for presses outside it and
 * reports them through dismissed. The filter does not close the card; that is left to whoever
 * called present.
 */
#include "Ferrowind/Sidebar/Views/FolderCardPopover.hpp"

#include <algorithm>

#include <QApplication>
#include <QGuiApplication>
#include <QMouseEvent>
#include <QScreen>
#include <QWidget>

#include "Ferrowind/Sidebar/Views/FolderCard.hpp"

namespace ferrowind {
namespace {

enum class Side { top, left, bottom, right };

Side sideOf(FolderCardPopover::Edge edge, bool isRightToLeft) {
    switch (edge) {
        case FolderCardPopover::Edge::top: return Side::top;
        case FolderCardPopover::Edge::bottom: return Side::bottom;
        case FolderCardPopover::Edge::leading: return isRightToLeft ? Side::right : Side::left;
        case FolderCardPopover::Edge::trailing: return isRightToLeft ? Side::left : Side::right;
    }
    return Side::bottom;
}

}  // namespace

// The card has no parent widget, so it is a top-level window, and card_ alone owns it.
FolderCardPopover::FolderCardPopover(QObject* parent) : QObject(parent), card_(std::make_unique<FolderCard>(nullptr)) {
    card_->setWindowFlags(Qt::ToolTip | Qt::FramelessWindowHint);
    card_->setAttribute(Qt::WA_ShowWithoutActivating);
    card_->setAttribute(Qt::WA_TranslucentBackground);
}

FolderCardPopover::~FolderCardPopover() {
    if (isFiltering_) qApp->removeEventFilter(this);
}

// Only the attaching side moves: at Edge::bottom a 20 pixel high view becomes a 28 pixel high
// anchor.
QRect FolderCardPopover::widened(QRect bounds, Edge edge, bool isRightToLeft) {
    switch (sideOf(edge, isRightToLeft)) {
        case Side::top: return bounds.adjusted(0, -anchorWidening, 0, 0);
        case Side::left: return bounds.adjusted(-anchorWidening, 0, 0, 0);
        case Side::bottom: return bounds.adjusted(0, 0, 0, anchorWidening);
        case Side::right: return bounds.adjusted(0, 0, anchorWidening, 0);
    }
    return bounds;
}

// QRect's bottom() and right() are the last pixel inside, hence each + 1. For an anchor at y 600,
// 28 high, and a card 200 high, Edge::bottom gives 600 + 28 + 10 = 638. If the available area ends
// at 800, 838 is too far, and the card flips to 600 - 10 - 200 = 390.
QPoint FolderCardPopover::placement(QSize size, QRect anchor, Edge edge, QRect available, bool isRightToLeft) {
    const Side side = sideOf(edge, isRightToLeft);
    const int centreX = anchor.left() + anchor.width() / 2, centreY = anchor.top() + anchor.height() / 2;
    QPoint at;
    switch (side) {
        case Side::top: at = {centreX - size.width() / 2, anchor.top() - arrowLength - size.height()}; break;
        case Side::bottom: at = {centreX - size.width() / 2, anchor.bottom() + 1 + arrowLength}; break;
        case Side::left: at = {anchor.left() - arrowLength - size.width(), centreY - size.height() / 2}; break;
        case Side::right: at = {anchor.right() + 1 + arrowLength, centreY - size.height() / 2}; break;
    }
    // Without room past its edge the card goes to the opposite one rather than over the anchor.
    if (side == Side::top && at.y() < available.top()) at.setY(anchor.bottom() + 1 + arrowLength);
    if (side == Side::bottom && at.y() + size.height() > available.bottom() + 1) {
        at.setY(anchor.top() - arrowLength - size.height());
    }
    if (side == Side::left && at.x() < available.left()) at.setX(anchor.right() + 1 + arrowLength);
    if (side == Side::right && at.x() + size.width() > available.right() + 1) {
        at.setX(anchor.left() - arrowLength - size.width());
    }
    // A card larger than the available area would put the upper limit below the lower one, which
    // std::clamp does not allow. The max pins such a card to the left or top edge instead.
    at.setX(std::clamp(at.x(), available.left(), std::max(available.left(), available.right() + 1 - size.width())));
    at.setY(std::clamp(at.y(), available.top(), std::max(available.top(), available.bottom() + 1 - size.height())));
    return at;
}

void FolderCardPopover::present(const QWidget& anchor, Edge edge, const std::optional<FolderItem>& item,
                                sablemere::Date now, const sablemere::Calendar& calendar) {
    // An empty popover says nothing: without a folder no card shows.
    if (!item) return close();
    card_->setItem(*item, now, calendar);
    card_->adjustSize();
    const bool rightToLeft = anchor.layoutDirection() == Qt::RightToLeft;
    const QRect bounds = widened(QRect(anchor.mapToGlobal(QPoint(0, 0)), anchor.size()), edge, rightToLeft);
    const QScreen* screen = anchor.screen();
    // Without a screen, an area of 8000 by 8000 around the anchor stands in, so placement still
    // has limits to work with.
    const QRect available = screen ? screen->availableGeometry() : QRect(bounds.center() - QPoint(4000, 4000), QSize(8000, 8000));
    card_->move(placement(card_->size(), bounds, edge, available, rightToLeft));
    card_->show();
    // present is called again for a card already open; the flag keeps the filter's installing and
    // removing in pairs.
    if (!isFiltering_) {
        qApp->installEventFilter(this);
        isFiltering_ = true;
    }
}

void FolderCardPopover::close() {
    card_->hide();
    if (isFiltering_) {
        qApp->removeEventFilter(this);
        isFiltering_ = false;
    }
}

bool FolderCardPopover::isShown() const { return card_->isVisible(); }

bool FolderCardPopover::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::MouseButtonPress && card_->isVisible()) {
        // An application filter also sees presses sent to objects that are not widgets, such as
        // window handles; the cast skips those.
        auto* widget = qobject_cast<QWidget*>(watched);
        if (widget && widget->window() != card_.get() && dismissed) dismissed();
    }
    // The press is not consumed, so a click that dismisses the card still acts on what it hit.
    return QObject::eventFilter(watched, event);
}

}  // namespace ferrowind
