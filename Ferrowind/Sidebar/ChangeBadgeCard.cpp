/*
 * Passes a badge's pointer and popover events on to the model, which alone knows the card showing;
 * the card identifier decides whether that card is this badge's to present or clear.
 */
#include "Ferrowind/Sidebar/ChangeBadgeCard.hpp"

#include "Ferrowind/Model/AppModel.hpp"
#include "Ferrowind/HistoryViews/ChangeFocus.hpp"

namespace ferrowind {

void ChangeBadgeCard::hover(AppModel& model, bool isHovering) const {
    model.toggleFolderCard(cardID, isHovering, isInDetail);
    model.changeFocus().focusChange(mapPath, isHovering, isInDetail);
}

bool ChangeBadgeCard::isPresented(const AppModel& model) const {
    return isEnabled && model.folderCard() == cardID;
}

void ChangeBadgeCard::dismissed(AppModel& model) const {
    if (model.folderCard() == cardID) model.setFolderCard(std::nullopt);
}

}  // namespace ferrowind
