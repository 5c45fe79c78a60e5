/*
 * Shows the given content and, one turn of the event loop after the show event, asks the callback
 * for a badge, opens its card through the model and copies the card's picture into a label.
 */
#include "Gallery/BadgeCardOverlay.hpp"

#include <QLabel>
#include <QTimer>
#include <QVBoxLayout>

#include "Ferrowind/Model/AppModel.hpp"
#include "Ferrowind/Sidebar/Views/ChangeBadgeWithCard.hpp"
#include "Ferrowind/Sidebar/Views/FolderCard.hpp"

namespace ferrowind::gallery {

BadgeCardOverlay::BadgeCardOverlay(std::unique_ptr<QWidget> content, AppModel& model,
                                   std::function<ChangeBadgeWithCard*()> badge)
    : model_(model), badge_(std::move(badge)) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(content.release());
    // Kept out of the layout, so that presentCard() can place it freely over the content.
    card_ = new QLabel(this);
    card_->hide();
}

void BadgeCardOverlay::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // After the state's first layout, so that the badge stands where it will be grabbed.
    QTimer::singleShot(0, this, [this] { presentCard(); });
}

void BadgeCardOverlay::presentCard() {
    ChangeBadgeWithCard* badge = badge_();
    if (!badge || !badge->isVisible()) return;
    model_.setFolderCard(badge->card().cardID);
    FolderCardPopover* popover = badge->popover();
    if (!popover || !popover->isShown()) return;
    QWidget& card = popover->card();
    card_->setPixmap(card.grab());
    // The card is a window, so its pos() is in screen coordinates and has to be mapped into the
    // overlay.
    card_->setGeometry(QRect(mapFromGlobal(card.pos()), card.size()));
    card_->show();
    card_->raise();
}

}  // namespace ferrowind::gallery
