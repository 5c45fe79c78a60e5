#pragma once
#include <optional>
#include <string>
#include <string_view>

#include "SablemereCore/Scan/InaccessibleArea.hpp"

namespace sablemere {
struct InaccessibleSummary;
}

namespace ferrowind {

class UserDefaults;

/// What the user answered when asked whether Desktop, Documents and Downloads may be read, kept for as
/// long as the application's identity is the one that recorded it. Linux never asks; the record is still
/// kept, so that the rules around it hold wherever a system does.
class PrivacyPromptHistory {
public:
    static constexpr std::string_view key = "PrivacyPromptHistory";
    /// The application's identity on Linux, where no code signature names it.
    static constexpr std::string_view applicationIdentity = "ferrowind";

    enum class Outcome { allowed, declined };
    static std::string_view rawValue(Outcome outcome);

    PrivacyPromptHistory(UserDefaults& defaults, std::optional<std::string> identity)
        : defaults_(&defaults), identity_(std::move(identity)) {}

    static std::optional<std::string> currentIdentity();

    /// Replaces the record with the outcomes of one scan: declined where the summary has unreadable items
    /// of that folder, allowed elsewhere. Does nothing without an identity.
    void record(const sablemere::InaccessibleSummary& summary) const;
    /// None without an identity, under another identity, or without a stored answer.
    std::optional<Outcome> outcome(sablemere::InaccessibleArea area) const;

    const std::optional<std::string>& identity() const { return identity_; }
    UserDefaults& defaults() const { return *defaults_; }

private:
    UserDefaults* defaults_;
    std::optional<std::string> identity_;
};

}  // namespace ferrowind
