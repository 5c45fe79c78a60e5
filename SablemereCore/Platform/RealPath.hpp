#pragma once
#include <optional>
#include <string>
#include <string_view>

namespace sablemere {

/// realpath(3) of the path: symbolic links, "." and ".." resolved; none when any part cannot be resolved.
std::optional<std::string> resolvedRealPath(std::string_view path);

}  // namespace sablemere
