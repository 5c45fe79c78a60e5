#include "Ferrowind/Platform/KernelAttribute.hpp"

#include "SablemereCore/Platform/AtomicFile.hpp"

namespace ferrowind {

// Attributes are a line each; anything longer is not one.
constexpr std::size_t maximumAttributeBytes = 4096;

std::optional<std::string> readKernelAttribute(const std::filesystem::path& file) {
    auto text = sablemere::readFile(file, maximumAttributeBytes);
    if (!text) return std::nullopt;
    std::string value = std::move(*text);
    while (!value.empty() && (value.back() == '\n' || value.back() == ' ')) value.pop_back();
    return value;
}

}  // namespace ferrowind
