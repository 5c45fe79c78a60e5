#include "Ferrowind/Model/AppAlert.hpp"

#include "Ferrowind/Model/AlertText.hpp"
#include "Ferrowind/Model/ItemProblem.hpp"

namespace ferrowind {

AppAlert AppAlert::scopeError(const sablemere::ScopeError& error, std::optional<std::string_view> placeName) {
    AlertText text = scopeErrorAlertText(error, placeName);
    return make(std::move(text.title), std::move(text.message), Action::none);
}

AppAlert AppAlert::staleItem(std::string_view name, const ItemProblem& problem) {
    const std::string quoted = "\u201C" + std::string(name) + "\u201D";
    switch (problem.kind) {
    case ItemProblem::Kind::missing:
        return make(quoted + " is no longer there",
                    "It isn't at its scanned location anymore. Rescan to update the results.", Action::rescan);
    case ItemProblem::Kind::changed:
        return make(quoted + " changed since the scan",
                    "It was replaced or changed, so Ferrowind won't act on it. Rescan to update the results.",
                    Action::rescan);
    case ItemProblem::Kind::inaccessible:
        return make(quoted + " can't be accessed", "Ferrowind can't check it: " + problem.detail, Action::none);
    }
    return make(quoted + " can't be accessed", "Ferrowind can't check it: " + problem.detail, Action::none);
}

}  // namespace ferrowind
