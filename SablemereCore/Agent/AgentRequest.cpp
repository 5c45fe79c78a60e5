/*
 * Turns a request into one line of JSON text and back. Encoding builds an object and dumps it;
 * decoding parses the line, then checks the fields one after another and stops at the first fault,
 * so a caller gets either a complete request or one error text.
 */
#include "SablemereCore/Agent/AgentRequest.hpp"

#include <nlohmann/json.hpp>

#include "SablemereCore/Platform/Json.hpp"

namespace sablemere::AgentCommands {

nlohmann::json Request::toJSON() const {
    auto json = nlohmann::json::object();
    json["command"] = command;
    json["arguments"] = JSONValue(arguments).toJSON();
    json["json"] = this->json;
    return json;
}

Expected<Request, std::string> Request::fromJSON(const nlohmann::json& json) {
    if (!json.is_object()) return Unexpected{std::string("a request is a JSON object")};
    const auto command = json.find("command");
    if (command == json.end() || !command->is_string()) {
        return Unexpected{std::string("the request has no command")};
    }
    const auto arguments = json.find("arguments");
    if (arguments == json.end() || !arguments->is_object()) {
        return Unexpected{std::string("the request has no arguments object")};
    }
    const auto flag = json.find("json");
    if (flag == json.end() || !flag->is_boolean())
        return Unexpected{std::string("the request has no json flag")};
    // The object check above is what lets the return below dereference objectValue(): a JSON
    // object converts to the Object case, so what can still fail here is its content, such as
    // nesting that is too deep.
    auto values = JSONValue::fromJSON(*arguments);
    if (!values) return Unexpected{values.error()};
    return Request{command->get<std::string>(), *values.value().objectValue(), flag->get<bool>()};
}

std::string Request::encodedLine() const { return dumpJSON(toJSON()); }

Expected<Request, std::string> Request::decode(std::string_view line) {
    auto json = parseJSON(line);
    if (!json) return Unexpected{json.error()};
    return fromJSON(json.value());
}

}  // namespace sablemere::AgentCommands
