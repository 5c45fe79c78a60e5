#include "SablemereCore/Owners/PlaceOwner.hpp"

#include <array>
#include <utility>

namespace sablemere {
namespace {

using Kind = PlaceOwner::Candidate::Kind;

constexpr std::array<std::pair<Kind, std::string_view>, 7> kindNames{{
    {Kind::collection, "collection"},
    {Kind::homeDot, "homeDot"},
    {Kind::appBundle, "appBundle"},
    {Kind::system, "system"},
    {Kind::game, "game"},
    {Kind::bottle, "bottle"},
    {Kind::developer, "developer"},
}};

}  // namespace

std::string_view PlaceOwner::Candidate::rawValue(Kind kind) {
    for (const auto& [k, name] : kindNames) {
        if (k == kind) return name;
    }
    return {};
}

std::optional<Kind> PlaceOwner::Candidate::kindFromRawValue(std::string_view rawValue) {
    for (const auto& [k, name] : kindNames) {
        if (name == rawValue) return k;
    }
    return std::nullopt;
}

}  // namespace sablemere
