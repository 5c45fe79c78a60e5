#pragma once
#include <string>

namespace ferrowind {

class AppModel;

/// A tray panel row under the pointer takes the model's panel hover; leaving clears it only while it is still
/// the row's, so that the row entered next keeps it.
void hoverMenuPanelRow(AppModel& model, const std::string& id, bool isHovering);

}  // namespace ferrowind
