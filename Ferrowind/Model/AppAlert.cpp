#include "Ferrowind/Model/AppAlert.hpp"

#include "Ferrowind/Model/AlertText.hpp"
#include "Ferrowind/Model/ItemProblem.hpp"

namespace ferrowind {

AppAlert AppAlert::scopeError(const sablemere::ScopeError& error, std::optional<std::string_view> placeName) {
    AlertText text = scopeErrorAlertText(error, placeName);
    return make(std::move(text.title), std::move(text.message), Action::none);
}

AppAlert AppAlert::staleItem(std::string_view name, const ItemProblem& problem) {
    AlertText text = staleItemAlertText(name, problem);
    // A rescan mends a moved or replaced item; an item that cannot be read stays so after one.
    const Action action = problem.kind == ItemProblem::Kind::inaccessible ? Action::none : Action::rescan;
    return make(std::move(text.title), std::move(text.message), action);
}

}  // namespace ferrowind
