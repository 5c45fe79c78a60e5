#pragma once
#include <span>
#include <string>
#include <string_view>

namespace sablemere {

/// A wording of the agent texts that names another desktop platform's parts, and what is true here.
struct PlatformWording {
    std::string_view elsewhere;
    std::string_view onLinux;
};

/// Every such change of the application's texts (the agent's help, skill and command texts, the windows'
/// words), in one table so that it is made in one place.
std::span<const PlatformWording> agentPlatformWordings();

/// The text with each wording of the table replaced.
std::string inLinuxWords(std::string_view text);

}  // namespace sablemere
