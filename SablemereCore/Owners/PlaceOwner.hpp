#pragma once
#include <optional>
#include <string>
#include <string_view>

namespace sablemere {

/// The owner places of a scan tree: folders whose position or name says whom they belong to.
struct PlaceOwner {
    PlaceOwner() = delete;

    /// What one folder offers to the owner matching.
    struct Candidate {
        enum class Kind { collection, homeDot, appBundle, system, game, bottle, developer };

        std::string name;
        Kind kind = Kind::collection;
        /// What the place sits in: the collection folder's name, "home", ".app", "/System" or
        /// "~/Library/Developer".
        std::string collection;
        bool isBundle = false;

        static std::string_view rawValue(Kind kind);
        static std::optional<Kind> kindFromRawValue(std::string_view rawValue);

        friend bool operator==(const Candidate&, const Candidate&) = default;
    };
};

}  // namespace sablemere
