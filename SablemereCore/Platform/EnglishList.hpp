#pragma once
#include <span>
#include <string>
#include <string_view>

namespace sablemere {

/// Items joined as an English list with "and", so that a list reads the same in every view and answer.
namespace EnglishList {

enum class Width {
    /// "a and b", "a, b, and c".
    standard,
    /// "a, b", "a, b, c".
    narrow,
};

std::string joined(std::span<const std::string> items, Width width = Width::standard);
std::string joined(std::span<const std::string_view> items, Width width = Width::standard);

}  // namespace EnglishList

}  // namespace sablemere
