#include "Ferrowind/Sources/PrivacyPromptHistory.hpp"

#include <nlohmann/json.hpp>

#include "Ferrowind/Platform/UserDefaults.hpp"
#include "SablemereCore/Scan/InaccessibleSummary.hpp"

namespace ferrowind {

std::string_view PrivacyPromptHistory::rawValue(Outcome outcome) {
    return outcome == Outcome::allowed ? "allowed" : "declined";
}

std::optional<std::string> PrivacyPromptHistory::currentIdentity() { return std::string(applicationIdentity); }

void PrivacyPromptHistory::record(const sablemere::InaccessibleSummary& summary) const {
    if (!identity_) return;
    nlohmann::json outcomes = nlohmann::json::object();
    for (const auto area : sablemere::userFolderAreas) {
        const Outcome outcome = summary.contains(area) ? Outcome::declined : Outcome::allowed;
        outcomes[std::to_string(static_cast<int>(area))] = std::string(rawValue(outcome));
    }
    defaults_->setObject(key, nlohmann::json{{"identity", *identity_}, {"outcomes", outcomes}});
}

std::optional<PrivacyPromptHistory::Outcome> PrivacyPromptHistory::outcome(sablemere::InaccessibleArea area) const {
    if (!identity_) return std::nullopt;
    const auto stored = defaults_->dictionary(key);
    if (!stored) return std::nullopt;
    const auto identity = stored->find("identity");
    if (identity == stored->end() || !identity->is_string() || identity->get<std::string>() != *identity_) {
        return std::nullopt;
    }
    const auto outcomes = stored->find("outcomes");
    if (outcomes == stored->end() || !outcomes->is_object()) return std::nullopt;
    for (const auto& [name, value] : outcomes->items()) {
        if (!value.is_string()) return std::nullopt;
    }
    const auto answer = outcomes->find(std::to_string(static_cast<int>(area)));
    if (answer == outcomes->end()) return std::nullopt;
    const auto& text = answer->get_ref<const std::string&>();
    if (text == "allowed") return Outcome::allowed;
    if (text == "declined") return Outcome::declined;
    return std::nullopt;
}

}  // namespace ferrowind
