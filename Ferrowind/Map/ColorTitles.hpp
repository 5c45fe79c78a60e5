#pragma once
#include <string>

#include "SablemereCore/Maps/ColorGroup.hpp"
#include "SablemereCore/Maps/ColorMode.hpp"
#include "SablemereCore/Maps/ContentCategory.hpp"

namespace ferrowind {

/// The words that the menu, the legend, the hover card, the inspector and the agent use for a colour mode,
/// a colour group and a content category. Owner names are shown as they are, never translated.
std::string title(sablemere::ColorMode mode);
std::string title(const sablemere::ColorGroup& group);
std::string title(sablemere::ContentCategory category);

}  // namespace ferrowind
