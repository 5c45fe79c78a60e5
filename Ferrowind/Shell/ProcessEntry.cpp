#include "Ferrowind/Shell/ProcessEntry.hpp"

#include "SablemereCore/Agent/AgentCommandParser.hpp"

#include <string>
#include <vector>

namespace ferrowind {

LaunchRoute launchRoute(std::span<const std::string_view> arguments) {
    // Only the first word decides, so there is no need to copy the rest.
    const std::vector<std::string> first(arguments.begin(), arguments.begin() + (arguments.empty() ? 0 : 1));
    return sablemere::AgentCommands::isInvocation(first) ? LaunchRoute::commandLine : LaunchRoute::application;
}

}  // namespace ferrowind
