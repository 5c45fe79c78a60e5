#pragma once
#include <cstddef>
#include <optional>
#include <string>

#include <nlohmann/json_fwd.hpp>

namespace sablemere {

struct ScanScope;

/// A place whose history is kept: a volume and the place's path on it.
struct HistorySource {
    /// The volume key: the volume's UUID, otherwise "path:" and its mount path.
    std::string volume;
    /// Canonical, relative to the volume's root, without a leading "/"; empty for the whole volume.
    std::string path;

    /// The source of a scanned place, with the volume key that the system's mounts give.
    static HistorySource of(const ScanScope& scope);
    /// The source of a scanned place on the volume with the given key.
    static HistorySource of(const ScanScope& scope, std::string volumeKey);

    /// {"volume": …, "path": …}
    nlohmann::json toJSON() const;
    /// None when either member is missing or not a string; the reason in `failure` when given.
    static std::optional<HistorySource> fromJSON(const nlohmann::json& value, std::string* failure = nullptr);

    /// Both fields compare by canonical equivalence, as paths do everywhere.
    friend bool operator==(const HistorySource& a, const HistorySource& b);
};

}  // namespace sablemere

template <> struct std::hash<sablemere::HistorySource> {
    std::size_t operator()(const sablemere::HistorySource& source) const;
};
