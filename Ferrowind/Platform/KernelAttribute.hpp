#pragma once
#include <filesystem>
#include <optional>
#include <string>

namespace ferrowind {

/// A sysfs or procfs attribute: a short text of one line, without its trailing line feed and spaces.
/// None when the file cannot be read or is longer than any attribute.
std::optional<std::string> readKernelAttribute(const std::filesystem::path& file);

}  // namespace ferrowind
