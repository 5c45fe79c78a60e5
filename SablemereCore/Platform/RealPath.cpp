#include "SablemereCore/Platform/RealPath.hpp"

#include <cstdlib>
#include <memory>

namespace sablemere {

std::optional<std::string> resolvedRealPath(std::string_view path) {
    if (path.empty() || path.find('\0') != std::string_view::npos) return std::nullopt;
    const std::string terminated(path);
    // With a null buffer realpath allocates one as long as the path needs, so no PATH_MAX truncation.
    const std::unique_ptr<char, decltype(&std::free)> resolved(realpath(terminated.c_str(), nullptr), &std::free);
    if (!resolved) return std::nullopt;
    return std::string(resolved.get());
}

}  // namespace sablemere
