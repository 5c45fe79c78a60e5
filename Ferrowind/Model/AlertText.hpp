#pragma once
#include <optional>
#include <string>
#include <string_view>

namespace sablemere {
struct ScopeError;
}

namespace ferrowind {

/// The title and message of an alert the model raises; the model decides its buttons.
struct AlertText {
    std::string title;
    std::string message;

    friend bool operator==(const AlertText&, const AlertText&) = default;
};

/// Why a chosen location cannot be scanned; `placeName` is the location's display name when known.
AlertText scopeErrorAlertText(const sablemere::ScopeError& error, std::optional<std::string_view> placeName);

}  // namespace ferrowind
