/*
 * Moves the panel's hover between rows, setting it only when it changes, so repeated enter events
 * for one row have no effect.
 */
#include "Ferrowind/MenuBar/MenuPanelHover.hpp"

#include "Ferrowind/Model/AppModel.hpp"

namespace ferrowind {

void hoverMenuPanelRow(AppModel& model, const std::string& id, bool isHovering) {
    if (isHovering) {
        if (model.menuPanelHover() != id) model.setMenuPanelHover(id);
    } else if (model.menuPanelHover() == id) {
        model.setMenuPanelHover(std::nullopt);
    }
}

}  // namespace ferrowind
