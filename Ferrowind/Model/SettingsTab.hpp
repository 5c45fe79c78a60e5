#pragma once

namespace ferrowind {

enum class SettingsTab { alerts, menuBar };

}  // namespace ferrowind
