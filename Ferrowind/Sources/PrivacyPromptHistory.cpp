/*
 * Stores one answer per user folder area under a single defaults key, together with the identity
 * that recorded it, and reads an answer back only for that same identity. Recording derives the
 * answers from a scan's summary and merges them into the stored record; reading applies the same
 * validity rules, so a record that one side would replace gives no answer on the other.
 */
#include "Ferrowind/Sources/PrivacyPromptHistory.hpp"

#include <algorithm>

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
    // Made to the record as stored at the time of the write: what it holds besides these three answers (a
    // newer version's) stays, as long as it is a record of this identity that can be read.
    nlohmann::json outcomes = nlohmann::json::object();
    for (const auto area : sablemere::userFolderAreas) {
        const Outcome outcome = summary.contains(area) ? Outcome::declined : Outcome::allowed;
        // The key is the area's enum value in decimal, so an area with the value 2 is stored under
        // "2". Renumbering the enum would attach stored answers to other areas.
        outcomes[std::to_string(static_cast<int>(area))] = std::string(rawValue(outcome));
    }
    defaults_->update(key, [identity = *identity_, outcomes](const std::optional<nlohmann::json>& stored) {
        const auto isString = [](const nlohmann::json& value) { return value.is_string(); };
        // The order of the tests matters: `at` throws on a missing key, so each `contains` comes
        // first. One outcome that is not a string makes the whole record start afresh.
        const bool kept = stored && stored->is_object() && stored->contains("identity") &&
                          stored->at("identity") == identity && stored->contains("outcomes") &&
                          stored->at("outcomes").is_object() &&
                          std::all_of(stored->at("outcomes").begin(), stored->at("outcomes").end(), isString);
        nlohmann::json record =
            kept ? *stored : nlohmann::json{{"identity", identity}, {"outcomes", nlohmann::json::object()}};
        for (const auto& [area, outcome] : outcomes.items()) record["outcomes"][area] = outcome;
        return std::optional<nlohmann::json>(std::move(record));
    });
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
    // The loop above has shown every value to be a string; `get_ref` would throw on another type.
    const auto& text = answer->get_ref<const std::string&>();
    if (text == "allowed") return Outcome::allowed;
    if (text == "declined") return Outcome::declined;
    // A text that `rawValue` does not produce counts as no answer.
    return std::nullopt;
}

}  // namespace ferrowind
