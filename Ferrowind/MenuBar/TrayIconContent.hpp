#pragma once
#include <optional>
#include <string>
#include <vector>

#include "SablemereCore/History/SpaceAlert.hpp"

namespace ferrowind {

/// What the tray icon shows of the tray label. A tray host draws one small square icon and no runs of
/// text, so the label's figures go to the tooltip and its state to the icon: the label's symbol (the drive
/// where the label draws figures alone) and, while a disk's fullness alert is exceeded, a red mark, which
/// stands for the red figure the label would draw.
struct TrayIconContent {
    std::string symbol;
    bool showsAlertMark = false;

    static constexpr std::string_view plainSymbol = "internaldrive";

    /// From the label's symbol and the alert rules whose latest reading is exceeded.
    static TrayIconContent make(const std::optional<std::string>& labelSymbol,
                                const std::vector<sablemere::SpaceAlert>& exceeded);

    friend bool operator==(const TrayIconContent&, const TrayIconContent&) = default;
};

}  // namespace ferrowind
