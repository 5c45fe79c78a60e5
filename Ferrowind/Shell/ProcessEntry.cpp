#include "Ferrowind/Shell/ProcessEntry.hpp"

namespace ferrowind {

LaunchRoute launchRoute(std::span<const std::string_view> arguments) {
    if (arguments.empty()) return LaunchRoute::application;
    const std::string_view first = arguments.front();
    if (first == "-h" || first == "--help" || first == "--version") return LaunchRoute::commandLine;
    if (first.empty() || first.front() != '-') return LaunchRoute::commandLine;
    return LaunchRoute::application;
}

}  // namespace ferrowind
