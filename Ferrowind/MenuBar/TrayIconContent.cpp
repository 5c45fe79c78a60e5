/*
 * Reduces the label's symbol and the exceeded rules to what one icon can show: without a symbol
 * the plain drive stands in, and a single exceeded disk-used rule sets the mark.
 */
#include "Ferrowind/MenuBar/TrayIconContent.hpp"

#include <algorithm>

namespace ferrowind {

TrayIconContent TrayIconContent::make(const std::optional<std::string>& labelSymbol,
                                      const std::vector<sablemere::SpaceAlert>& exceeded) {
    TrayIconContent content;
    content.symbol = labelSymbol.value_or(std::string(plainSymbol));
    content.showsAlertMark = std::any_of(exceeded.begin(), exceeded.end(), [](const sablemere::SpaceAlert& rule) {
        return rule.condition.isDiskUsed();
    });
    return content;
}

}  // namespace ferrowind
