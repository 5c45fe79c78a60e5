#pragma once
#include <string>
#include <string_view>

#include <nlohmann/json_fwd.hpp>

#include "SablemereCore/Agent/JSONValue.hpp"
#include "SablemereCore/Platform/Expected.hpp"

namespace sablemere::AgentCommands {

/// One request of the command line or of an agent, as the command engine answers it.
struct Request {
    std::string command;
    /// Option values under their keys, and the positional argument under "path".
    JSONValue::Object arguments;
    /// The answer is wanted as JSON.
    bool json = false;

    /// {"command", "arguments", "json"}, all three always.
    nlohmann::json toJSON() const;
    /// All three keys are required with their types; other keys are ignored.
    static Expected<Request, std::string> fromJSON(const nlohmann::json& json);
    /// One compact line for the agent socket (no line feed).
    std::string encodedLine() const;
    static Expected<Request, std::string> decode(std::string_view line);

    friend bool operator==(const Request&, const Request&) = default;
};

}  // namespace sablemere::AgentCommands
