#pragma once
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "SablemereCore/Maps/OwnerIdentity.hpp"
#include "SablemereCore/Owners/PlaceOwner.hpp"
#include "SablemereCore/Platform/Expected.hpp"

namespace sablemere {

/// The installed applications and the reverse tables that lead from an identifier, a name, an
/// executable, an application group or an install path to the applications that own them.
/// Immutable once built; copied by value.
class OwnerIndex {
public:
    /// Who owns a place: one type with the colour groups. Equal and hashed by `key` alone.
    using Owner = OwnerIdentity;

    /// The operating system; its key stays "system:macos" in every file and colour.
    static inline const Owner macOS{"system:macos", "System"};
    static inline const Owner noOwner{"system:no-owner", "No owner"};
    static inline const Owner otherApps{"system:other-apps", "Other apps"};

    /// One installed application.
    struct App {
        std::string id;
        std::string name;
        /// Its install folder when known, else its desktop file; no trailing "/".
        std::string path;
        std::vector<std::string> aliases;
        std::vector<std::string> executables;
        std::vector<std::string> groups;
        bool isApple = false;
        /// The outermost discovered application whose folder contains this one.
        std::optional<std::string> ownerID;

        /// `ownerID` when present, else `id`: what every lookup table leads to.
        const std::string& target() const { return ownerID ? *ownerID : id; }

        friend bool operator==(const App&, const App&) = default;
    };

    /// The answer for one place.
    struct Match {
        std::optional<Owner> owner;
        /// The competing identifiers, ascending; empty when the owner is unique or nothing was found.
        std::vector<std::string> ambiguousIDs;
        std::string source;

        friend bool operator==(const Match&, const Match&) = default;
    };

    class Cache;

    using Targets = std::set<std::string>;
    using Table = std::map<std::string, Targets>;

    OwnerIndex() = default;
    /// Builds the tables in the given order; the first application with an identifier stays in `apps`.
    explicit OwnerIndex(const std::vector<App>& apps);

    // Keys are kept in their canonically composed form, so that two spellings of one text meet.
    const std::map<std::string, App>& apps() const { return apps_; }
    const Table& identifiers() const { return identifiers_; }
    const Table& names() const { return names_; }
    const Table& executables() const { return executables_; }
    const Table& groups() const { return groups_; }
    const Table& paths() const { return paths_; }

    /// The full matching of a place: always names an owner.
    Match match(const PlaceOwner::Candidate& candidate, std::optional<std::string_view> path) const;
    Match resolve(const Targets& ids, std::string_view source) const;
    Match matchBundleID(std::string_view name, bool includingCandidates) const;
    Match matchGroup(std::string_view name) const;
    Match matchAppName(std::string_view name, bool ignoringCase) const;
    Match matchExecutable(std::string_view name) const;
    static Match completed(Match match, std::string_view placeName);
    /// Trimmed, canonically composed and lower-cased: the text after "name:" in an owner key.
    static std::string normalizedName(std::string_view name);

    nlohmann::json json() const;
    /// Fails on a missing required key or a value of the wrong type anywhere in the index.
    static Expected<OwnerIndex, std::string> fromJSON(const nlohmann::json& json);

    static nlohmann::json json(const App& app);
    static Expected<App, std::string> appFromJSON(const nlohmann::json& json);
    static nlohmann::json json(const Owner& owner);
    static Expected<Owner, std::string> ownerFromJSON(const nlohmann::json& json);

    friend bool operator==(const OwnerIndex&, const OwnerIndex&) = default;

private:
    std::map<std::string, App> apps_;
    Table identifiers_;
    Table names_;
    Table executables_;
    Table groups_;
    Table paths_;
};

}  // namespace sablemere
