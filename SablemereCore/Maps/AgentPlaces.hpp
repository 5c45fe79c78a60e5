#pragma once
#include <span>
#include <string_view>

namespace sablemere {

/// The folders in which coding agents keep their data, relative to the user's home folder.
/// The sidebar offers the large ones as favourites; the content classifier treats each one
/// as an AI folder. Several rows may name the same agent.
namespace AgentPlaces {

/// One known folder. The texts live in the static table, so a `Place` stays valid for the
/// whole process.
struct Place {
    std::string_view agent; ///< the agent's display name
    std::string_view path;  ///< relative to the home folder, "/"-separated, no leading "/"

    friend bool operator==(const Place&, const Place&) = default;
};

/// Every known folder, in a fixed order.
std::span<const Place> all();

} // namespace AgentPlaces
} // namespace sablemere
