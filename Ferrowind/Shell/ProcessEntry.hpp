#pragma once
#include <span>
#include <string_view>

namespace ferrowind {

enum class LaunchRoute { application, commandLine };

/// Decides from the arguments after the program path whether this process is the command-line client
/// or the application. Options the application understands (its own and Qt's) begin with "-".
LaunchRoute launchRoute(std::span<const std::string_view> arguments);

}  // namespace ferrowind
