#pragma once
#include <set>
#include <string>
#include <string_view>

namespace ferrowind {

class UserDefaults;
struct VolumeEntry;

/// The places the user has had explained before confirming access, so that each is explained once:
/// "volume:" and a volume's UUID (its mount path without one), and "home".
class AccessExplanations {
public:
    static constexpr std::string_view key = "ExplainedAccessSources";
    static constexpr std::string_view home = "home";

    explicit AccessExplanations(UserDefaults& defaults) : defaults_(&defaults) {}

    /// Writes the set in ascending order, replacing what was stored.
    void save(const std::set<std::string>& explained) const;
    /// The stored set; empty when missing or not an array of strings.
    std::set<std::string> explained() const;
    /// The entry of a volume.
    static std::string entry(const VolumeEntry& volume);

    UserDefaults& defaults() const { return *defaults_; }

private:
    UserDefaults* defaults_;
};

}  // namespace ferrowind
