#include "SablemereCore/Agent/AgentPlatformWords.hpp"

#include <array>

namespace sablemere {

namespace {

// The texts came from a platform whose tool starts the application by name, runs in a sandbox of its own
// and shows system consent dialogs; none of that is true here.
constexpr std::array<PlatformWording, 7> wordings{{
    {"this Mac", "this computer"},
    {"open -a Ferrowind ", "ferrowind --open "},
    {"as Finder counts it", "as the file manager counts it"},
    {"a macOS notification", "a desktop notification"},
    {"The user may have to confirm in Ferrowind or in a macOS dialog.",
     "The user may have to confirm in Ferrowind."},
    {"  - Ferrowind can't start inside an agent's own sandbox (exit status 133 or 134, no output): run it "
     "outside.",
     "  - From inside an agent's own sandbox the tool may be unable to reach the Ferrowind app: run it "
     "outside."},
    {"Ferrowind runs in the App Sandbox and can't start inside an agent's own sandbox: there it stops at "
     "once with exit status 133 or 134 and prints nothing.",
     "From inside an agent's own sandbox the tool may be unable to reach the Ferrowind app or to start it: a "
     "command that needs the app then fails with APP_NOT_RUNNING (exit status 4)."},
}};

}  // namespace

std::span<const PlatformWording> agentPlatformWordings() { return wordings; }

std::string inLinuxWords(std::string_view text) {
    std::string result(text);
    for (const auto& [elsewhere, onLinux] : wordings) {
        for (auto at = result.find(elsewhere); at != std::string::npos;
             at = result.find(elsewhere, at + onLinux.size())) {
            result.replace(at, elsewhere.size(), onLinux);
        }
    }
    return result;
}

}  // namespace sablemere
