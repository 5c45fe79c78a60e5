/*
 * Joins items into one string, picking the separator before each by its position, the list's
 * length and the width; an empty list gives an empty text.
 */
#include "SablemereCore/Platform/EnglishList.hpp"

namespace sablemere::EnglishList {

namespace {

template <typename Item>
std::string join(std::span<const Item> items, Width width) {
    std::size_t length = 0;
    // 6 is the length of ", and ", the longest separator, so the reserved room always holds the
    // whole text.
    for (const auto& item : items) length += item.size() + 6;
    std::string text;
    text.reserve(length);
    for (std::size_t i = 0; i < items.size(); ++i) {
        if (i > 0) {
            if (width == Width::narrow) {
                text += ", ";
            } else if (items.size() == 2) {
                text += " and ";
            } else if (i + 1 == items.size()) {
                text += ", and ";
            } else {
                text += ", ";
            }
        }
        text += items[i];
    }
    return text;
}

}  // namespace

std::string joined(std::span<const std::string> items, Width width) { return join(items, width); }
std::string joined(std::span<const std::string_view> items, Width width) { return join(items, width); }

}  // namespace sablemere::EnglishList
