#pragma once
#include <optional>
#include <string>
#include <string_view>

namespace sablemere {
struct ScopeError;
}

namespace ferrowind {

struct ItemProblem;

/// The title and message of an alert the model raises; the model decides its buttons.
struct AlertText {
    std::string title;
    std::string message;

    friend bool operator==(const AlertText&, const AlertText&) = default;
};

/// Why a chosen location cannot be scanned; `placeName` is the location's display name when known.
AlertText scopeErrorAlertText(const sablemere::ScopeError& error, std::optional<std::string_view> placeName);

/// Why Ferrowind will not act on the item `name`: it failed its check against the disk.
AlertText staleItemAlertText(std::string_view name, const ItemProblem& problem);

}  // namespace ferrowind
