/*
 * Builds the alerts for places that cannot be scanned, items that failed their check and files
 * that could not be written. Each factory composes a title and message and hands them to make,
 * which gives the alert a fresh id; the action chosen here decides which buttons appear.
 */
#include "Ferrowind/Model/AppAlert.hpp"

#include "Ferrowind/Platform/LocalizedText.hpp"
#include "Ferrowind/Results/AlertText.hpp"
#include "Ferrowind/Results/ItemProblem.hpp"
#include "Ferrowind/Results/PathText.hpp"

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

AppAlert AppAlert::notSaved(std::string_view what, std::string_view file, std::string_view home,
                            std::string_view failure) {
    // No action is passed, so make's default applies and the alert offers only "OK". The
    // placeholders are filled in list order: %1 is the shortened path and %2 the system's reason.
    return make(localized("The %1 couldn't be saved", {what}),
                localized("Ferrowind can't write %1 (%2), so nothing was changed. Fix the file, then try again.",
                          {displayPath(file, home), failure}));
}

AppAlert AppAlert::viewNotSaved(std::string_view file, std::string_view home, std::string_view failure) {
    return make(localized("The view settings couldn't be saved"),
                localized("Ferrowind can't write %1 (%2), so changes to the view last only until Ferrowind quits. "
                          "Fix the file to keep them.",
                          {displayPath(file, home), failure}));
}

}  // namespace ferrowind
