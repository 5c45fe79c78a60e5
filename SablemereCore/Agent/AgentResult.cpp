/*
 * Builds the answers of commands, classifies them and carries them over the socket. A failure
 * stores its code in the structured part, errorCode() reads it back from there, and exitStatus()
 * derives the process status from that code. An answer leaves as one line through toJSON() and
 * returns through decode() and fromJSON().
 */
#include "SablemereCore/Agent/AgentResult.hpp"

#include <nlohmann/json.hpp>

#include "SablemereCore/Platform/Json.hpp"

namespace sablemere {

AgentResult AgentResult::failure(std::string_view code, std::string_view message) {
    std::string text;
    text.reserve(code.size() + 2 + message.size());
    text.append(code).append(": ").append(message);
    return AgentResult{std::move(text),
                       JSONValue::fromPairs({{"error", JSONValue(code)}, {"message", JSONValue(message)}}),
                       true};
}

// An error whose structured part is absent, is no object or has no string under "error" falls
// through to the generic code, so a failed answer still yields a code.
std::optional<std::string> AgentResult::errorCode() const {
    if (!isError) return std::nullopt;
    if (structured) {
        if (const auto* code = structured->member("error")) {
            if (const auto* text = code->stringValue()) return *text;
        }
    }
    return "ERROR";
}

int AgentResult::exitStatus() const {
    if (!isError) return 0;
    return errorCode() == "APP_NOT_RUNNING" ? 4 : 1;
}

nlohmann::json AgentResult::toJSON() const {
    auto json = nlohmann::json::object();
    json["text"] = text;
    json["isError"] = isError;
    // The key is left out when there is no structured value, and is null when the value holds a
    // NaN or an infinity. fromJSON() reads both as none, so such a value does not survive the
    // round trip.
    if (structured) {
        json["structured"] =
            structured->containsNonFiniteNumber() ? nlohmann::json(nullptr) : structured->toJSON();
    }
    return json;
}

Expected<AgentResult, std::string> AgentResult::fromJSON(const nlohmann::json& json) {
    if (!json.is_object()) return Unexpected{std::string("an answer is a JSON object")};
    const auto text = json.find("text");
    if (text == json.end() || !text->is_string()) return Unexpected{std::string("the answer has no text")};
    const auto isError = json.find("isError");
    if (isError == json.end() || !isError->is_boolean()) {
        return Unexpected{std::string("the answer has no isError flag")};
    }
    AgentResult result{text->get<std::string>(), std::nullopt, isError->get<bool>()};
    const auto structured = json.find("structured");
    if (structured != json.end() && !structured->is_null()) {
        auto value = JSONValue::fromJSON(*structured);
        if (!value) return Unexpected{value.error()};
        result.structured = std::move(value).value();
    }
    return result;
}

std::string AgentResult::encodedLine() const { return dumpJSON(toJSON()); }

Expected<AgentResult, std::string> AgentResult::decode(std::string_view line) {
    auto json = parseJSON(line);
    if (!json) return Unexpected{json.error()};
    return fromJSON(json.value());
}

}  // namespace sablemere
