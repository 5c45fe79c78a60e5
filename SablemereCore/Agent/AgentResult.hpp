#pragma once
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json_fwd.hpp>

#include "SablemereCore/Agent/JSONValue.hpp"
#include "SablemereCore/Platform/Expected.hpp"

namespace sablemere {

/// The one answer of every command: a text for people, the same facts for programs, and whether it failed.
struct AgentResult {
    std::string text;
    std::optional<JSONValue> structured;
    bool isError = false;

    /// The error answer: text "CODE: message", structured {"error": code, "message": message}.
    static AgentResult failure(std::string_view code, std::string_view message);

    /// None for a success; the "error" string of the structured object, else "ERROR".
    std::optional<std::string> errorCode() const;
    /// 0 for a success, 4 when the application did not start, 1 for every other failure.
    int exitStatus() const;

    /// {"text", "isError"} and "structured" when present.
    nlohmann::json toJSON() const;
    /// Needs "text" (string) and "isError" (Boolean); a null or absent "structured" reads as none.
    static Expected<AgentResult, std::string> fromJSON(const nlohmann::json& json);
    /// One compact line for the agent socket (no line feed). A structured value holding a non-finite
    /// number is written as null, as its encoded text would be.
    std::string encodedLine() const;
    static Expected<AgentResult, std::string> decode(std::string_view line);

    friend bool operator==(const AgentResult&, const AgentResult&) = default;
};

}  // namespace sablemere
