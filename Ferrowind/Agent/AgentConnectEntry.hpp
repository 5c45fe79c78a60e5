#pragma once
#include <string>
#include <string_view>
#include <vector>

namespace ferrowind {

/// One way to hand Ferrowind to a coding agent or a terminal: a title, what it does, and the text to copy.
struct AgentConnectEntry {
    std::string title;
    std::string explanation;
    std::string text;

    /// The request for an agent, then the command that links the tool into the search path, both naming the
    /// executable at `executablePath` quoted for a POSIX shell.
    static std::vector<AgentConnectEntry> entries(std::string_view executablePath);
    /// Asks the agent to install the tool's skill for later sessions.
    static std::string agentRequest(std::string_view executablePath);
    /// Makes /usr/local/bin/ferrowind a link to the executable, with the administrator's password.
    static std::string linkCommand(std::string_view executablePath);

    friend bool operator==(const AgentConnectEntry&, const AgentConnectEntry&) = default;
};

}  // namespace ferrowind
