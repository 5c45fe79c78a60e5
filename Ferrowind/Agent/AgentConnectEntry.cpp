/*
 * Builds the ready-to-copy texts that connect a coding agent or a terminal to the executable;
 * nothing here runs them, and each builder quotes the path itself.
 */
#include "Ferrowind/Agent/AgentConnectEntry.hpp"

#include "Ferrowind/Platform/LocalizedText.hpp"
#include "SablemereCore/Agent/AgentHelpTexts.hpp"

namespace ferrowind {

std::vector<AgentConnectEntry> AgentConnectEntry::entries(std::string_view executablePath) {
    // Pass the raw path on to both builders: one already quoted here would be quoted twice and
    // name no real file.
    return {
        {localized("Coding agent"),
         localized("Paste this request into your agent to connect Ferrowind for future sessions."),
         agentRequest(executablePath)},
        {localized("Terminal"), localized("Lets you type ferrowind instead of the full path; asks for your password."),
         linkCommand(executablePath)},
    };
}

std::string AgentConnectEntry::agentRequest(std::string_view executablePath) {
    const std::string quoted = sablemere::AgentCommands::shellQuoted(executablePath);
    // Both placeholders take the same quoted path, since the full path works before any link into
    // the search path exists.
    return localized("Connect Ferrowind permanently. Run %1 skill to get its skill, then install it in your persistent "
                     "skills directory for future sessions, following your own installation rules. Preserve existing "
                     "skills and ask for any required permissions. Ferrowind cannot run inside another sandbox; request "
                     "permission to run it outside yours if needed. Run %2 help to learn its commands.",
                     {quoted, quoted});
}

// `mkdir -p` covers a system without the folder and accepts one that exists; `&&` skips the link
// if that fails, and `-f` replaces an earlier `ferrowind` there, so the command can be run again
// after the executable moves.
std::string AgentConnectEntry::linkCommand(std::string_view executablePath) {
    // A shell command, the same in every language.
    return "sudo mkdir -p /usr/local/bin && sudo ln -sf " + sablemere::AgentCommands::shellQuoted(executablePath) +
           " /usr/local/bin/ferrowind";
}

}  // namespace ferrowind
