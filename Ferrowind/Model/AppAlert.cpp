#include "Ferrowind/Model/AppAlert.hpp"

#include "Ferrowind/Model/AlertText.hpp"

namespace ferrowind {

AppAlert AppAlert::scopeError(const sablemere::ScopeError& error, std::optional<std::string_view> placeName) {
    AlertText text = scopeErrorAlertText(error, placeName);
    return make(std::move(text.title), std::move(text.message), Action::none);
}

}  // namespace ferrowind
