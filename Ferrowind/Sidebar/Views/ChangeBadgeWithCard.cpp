/*
 * Joins a change badge to the folder card shown beside it. Hover goes from the badge to the card's
 * hover state in the model. The model's folderCardChanged signal then leads to refreshPopover,
 * which asks the card whether it is presented and opens or closes the popover to match. So the
 * popover follows the model, not the pointer, and a press outside takes the same road through
 * dismissed.
 */
#include "Ferrowind/Sidebar/Views/ChangeBadgeWithCard.hpp"

#include <QHBoxLayout>

#include "Ferrowind/Model/AppModel.hpp"
#include "Ferrowind/Model/Navigator.hpp"
#include "Ferrowind/Results/PathText.hpp"
#include "SablemereCore/History/SnapshotComparison.hpp"
#include "SablemereCore/Scan/ScanTree.hpp"

namespace ferrowind {

std::optional<ChangeBadgeWithCard::Content> ChangeBadgeWithCard::ofShownFolder(AppModel& model, std::string cardID,
                                                                              FolderCardPopover::Edge arrowEdge) {
    const auto& changes = model.historyChanges();
    if (!changes || !changes->comparison) return std::nullopt;
    const auto& comparison = *changes->comparison;
    const auto change = comparison.change(joinedPath(model.currentFolderComponents()));
    if (change.unknown) return std::nullopt;
    const auto tree = model.tree();
    const auto node = model.navigator().currentRoot();
    ChangeBadgeCard card{std::move(cardID), true, true, std::nullopt};
    // The node may lie outside the tree: with nodeCount 5, ids 0 to 4 get a path, while -1 and 5
    // leave mapPath empty.
    if (tree && node.rawValue >= 0 && node.rawValue < tree->nodeCount()) card.mapPath = tree->path(node);
    // The content may outlive the model, so the item function holds a QPointer and yields no
    // folder once the model is gone. It reads the folder anew at each presentation, which lets a
    // later size history reach an open card.
    const QPointer<AppModel> shown(&model);
    return Content{{change.bytes, change.isUncertain, comparison.from(), comparison.to(), false},
                   std::move(card),
                   arrowEdge,
                   [shown]() -> std::optional<FolderItem> {
                       if (!shown) return std::nullopt;
                       return shown->shownFolderItem();
                   }};
}

ChangeBadgeWithCard::ChangeBadgeWithCard(AppModel& model, QWidget* parent) : QWidget(parent), model_(&model) {
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    badge_ = new FolderChangeBadge(this);
    layout->addWidget(badge_);
    badge_->hovered = [this](bool inside) { hovered(inside); };
    connect(&model, &AppModel::folderCardChanged, this, &ChangeBadgeWithCard::refreshPopover);
    // The shown folder's card first comes without its size history, which a worker decodes meanwhile.
    connect(&model, &AppModel::shownFolderItemChanged, this, &ChangeBadgeWithCard::refreshPopover);
}

ChangeBadgeWithCard::~ChangeBadgeWithCard() = default;

void ChangeBadgeWithCard::setContent(Content content) {
    content_ = std::move(content);
    content_.badge.isStacked = false;
    badge_->setContent(content_.badge);
    refreshPopover();
}

void ChangeBadgeWithCard::hovered(bool isHovering) {
    // Hiding sends its own leave after ours; a second departure must not end a focus another badge took.
    if (!isHovering && !isHovering_) return;
    isHovering_ = isHovering;
    if (model_) content_.card.hover(*model_, isHovering);
}

void ChangeBadgeWithCard::refreshPopover() {
    const bool shows = model_ && isVisible() && content_.card.isPresented(*model_);
    if (!shows) {
        if (popover_) popover_->close();
        return;
    }
    if (!popover_) {
        popover_ = std::make_unique<FolderCardPopover>();
        popover_->dismissed = [this] {
            if (model_) content_.card.dismissed(*model_);
        };
    }
    // Runs on an open popover too, to renew its text and place; an empty item function closes it.
    popover_->present(*this, content_.arrowEdge, content_.item ? content_.item() : std::nullopt, model_->now(),
                      model_->environment().calendar);
}

void ChangeBadgeWithCard::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Content set while the widget was hidden presented nothing, since refreshPopover requires
    // isVisible().
    refreshPopover();
}

void ChangeBadgeWithCard::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    // A badge that goes while the pointer is on it gets no leave: its card and focus would stay behind.
    if (isHovering_) hovered(false);
    refreshPopover();
}

}  // namespace ferrowind
