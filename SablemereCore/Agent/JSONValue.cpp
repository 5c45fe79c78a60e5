/*
 * Holds a JSON value as a variant and converts it to and from nlohmann's tree and text. Reading
 * goes from decode() through fromJSON() to the recursive readValue(); writing goes from
 * encodedText() through toJSON() to a dump, in which some characters are then escaped. The
 * accessors give none or a null pointer when another case is stored, except that intValue() and
 * doubleValue() also convert between the two number cases. Returned pointers refer into the value
 * itself, so they must not outlive it or a change to it.
 */
#include "SablemereCore/Agent/JSONValue.hpp"

#include <cmath>
#include <limits>

#include <nlohmann/json.hpp>

#include "SablemereCore/Platform/Json.hpp"

namespace sablemere {

namespace {

// Bound for the doubles that intValue() accepts, a little under the signed 64-bit maximum of about
// 9.22e18; the bound itself is already refused.
constexpr double agentIntegerLimit = 9e18;

// The root has depth 0, so a value at depth 512 is still read and one at 513 is refused. The first
// element that fails ends the whole read and its error is passed up unchanged; no partly filled
// value is returned.
Expected<JSONValue, std::string> readValue(const nlohmann::json& json, int depth) {
    using Type = nlohmann::json::value_t;
    if (depth > JSONValue::maximumDepth) return Unexpected{std::string("JSON nesting is too deep")};
    switch (json.type()) {
    case Type::null: return JSONValue();
    case Type::boolean: return JSONValue(json.get<bool>());
    case Type::number_integer: return JSONValue(json.get<std::int64_t>());
    // nlohmann's parser gives non-negative integers the unsigned type, so a plain 5 comes this
    // way. Up to 9223372036854775807 the value stays an integer; from 9223372036854775808 on it
    // becomes a double and may lose its low digits.
    case Type::number_unsigned: {
        const auto value = json.get<std::uint64_t>();
        if (value <= static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) {
            return JSONValue(static_cast<std::int64_t>(value));
        }
        return JSONValue(static_cast<double>(value));
    }
    case Type::number_float: return JSONValue(json.get<double>());
    case Type::string: return JSONValue(json.get_ref<const std::string&>());
    case Type::array: {
        JSONValue::Array elements;
        elements.reserve(json.size());
        for (const auto& element : json) {
            auto value = readValue(element, depth + 1);
            if (!value) return value;
            elements.push_back(std::move(value).value());
        }
        return JSONValue(std::move(elements));
    }
    case Type::object: {
        JSONValue::Object members;
        for (const auto& [key, element] : json.items()) {
            auto value = readValue(element, depth + 1);
            if (!value) return value;
            members.insert_or_assign(key, std::move(value).value());
        }
        return JSONValue(std::move(members));
    }
    // Raw bytes and the marker of a failed parse have no counterpart among the cases of JSONValue,
    // so both leave the switch for the error below.
    case Type::binary:
    case Type::discarded: break;
    }
    return Unexpected{std::string("not a JSON value")};
}

}  // namespace

JSONValue JSONValue::fromPairs(std::initializer_list<std::pair<std::string, JSONValue>> pairs) {
    Object members;
    for (const auto& [key, value] : pairs) members.insert_or_assign(key, value);
    return JSONValue(std::move(members));
}

JSONValue JSONValue::fromPairs(std::vector<std::pair<std::string, JSONValue>> pairs) {
    Object members;
    // The vector belongs to this call, so its keys and values can be moved out; the elements of an
    // initializer_list are const and have to be copied.
    for (auto& [key, value] : pairs) members.insert_or_assign(std::move(key), std::move(value));
    return JSONValue(std::move(members));
}

std::optional<bool> JSONValue::boolValue() const {
    if (const auto* value = std::get_if<bool>(&storage_)) return *value;
    return std::nullopt;
}

std::optional<std::int64_t> JSONValue::intValue() const {
    // A stored integer is returned as it is, even beyond 9e18; the limit below concerns doubles
    // only.
    if (const auto* value = std::get_if<std::int64_t>(&storage_)) return *value;
    if (const auto* value = std::get_if<double>(&storage_)) {
        // The agent's arguments stop short of the 64-bit edge, where a double no longer names one integer
        // reliably; below it, the rule of every integer field.
        if (std::fabs(*value) >= agentIntegerLimit) return std::nullopt;
        return integralValue(*value);
    }
    return std::nullopt;
}

std::optional<double> JSONValue::doubleValue() const {
    if (const auto* value = std::get_if<double>(&storage_)) return *value;
    // Beyond 2^53 in magnitude not every integer has a double of its own, so the result may be
    // rounded.
    if (const auto* value = std::get_if<std::int64_t>(&storage_)) return static_cast<double>(*value);
    return std::nullopt;
}

const std::string* JSONValue::stringValue() const { return std::get_if<std::string>(&storage_); }
const JSONValue::Array* JSONValue::arrayValue() const { return std::get_if<Array>(&storage_); }
const JSONValue::Object* JSONValue::objectValue() const { return std::get_if<Object>(&storage_); }

const JSONValue* JSONValue::member(std::string_view key) const {
    const auto* members = objectValue();
    if (!members) return nullptr;
    // The map's transparent comparator allows a lookup by string_view without building a
    // std::string.
    const auto found = members->find(key);
    return found == members->end() ? nullptr : &found->second;
}

bool JSONValue::containsNonFiniteNumber() const {
    // An explicit stack: the values read from outside may be nested deeply.
    std::vector<const JSONValue*> pending{this};
    while (!pending.empty()) {
        const JSONValue* value = pending.back();
        pending.pop_back();
        if (const auto* number = std::get_if<double>(&value->storage_)) {
            if (!std::isfinite(*number)) return true;
        } else if (const auto* elements = value->arrayValue()) {
            for (const auto& element : *elements) pending.push_back(&element);
        } else if (const auto* members = value->objectValue()) {
            for (const auto& [key, member] : *members) pending.push_back(&member);
        }
    }
    return false;
}

nlohmann::json JSONValue::toJSON() const {
    return std::visit(
        [](const auto& payload) -> nlohmann::json {
            using T = std::decay_t<decltype(payload)>;
            if constexpr (std::is_same_v<T, std::monostate>) {
                return nullptr;
            } else if constexpr (std::is_same_v<T, Array>) {
                // Starting from an explicit array, as the object case does from an explicit
                // object, makes an empty container come out as [] or {}; a default nlohmann value
                // would stay null.
                auto array = nlohmann::json::array();
                for (const auto& element : payload) array.push_back(element.toJSON());
                return array;
            } else if constexpr (std::is_same_v<T, Object>) {
                auto object = nlohmann::json::object();
                for (const auto& [key, member] : payload) object[key] = member.toJSON();
                return object;
            } else {
                return payload;
            }
        },
        storage_);
}

std::string JSONValue::encodedText(bool pretty) const {
    // nlohmann writes a lone "null" for a non-finite number; the whole value becomes "null" instead, so a
    // reader never mistakes a damaged value for a real one. Its object keys are sorted and "/" is not
    // escaped, and invalid UTF-8 in names is replaced rather than thrown.
    if (containsNonFiniteNumber()) return "null";
    // An indent of -1 gives the compact form on one line. The false leaves non-ASCII characters as
    // raw UTF-8, which is why the pass below has to look for multi-byte sequences.
    std::string text = toJSON().dump(pretty ? 2 : -1, ' ', false, nlohmann::json::error_handler_t::replace);
    // JSON may hold DEL, the C1 controls and the line and paragraph separators raw, and a reader that splits
    // lines at them would see a name end its line: written as escapes they read back the same. The dump is
    // valid UTF-8, and such characters stand only inside strings.
    const auto special = [&](std::size_t i) -> int {
        const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(text[k]); };
        // The result is the byte length of a character to escape, or 0 for a byte to copy: 1 for
        // DEL, 2 for U+0080 to U+009F (C2 80 to C2 9F), 3 for U+2028 and U+2029 (E2 80 A8 and E2
        // 80 A9).
        if (byte(i) == 0x7F) return 1;
        if (byte(i) == 0xC2 && i + 1 < text.size() && byte(i + 1) >= 0x80 && byte(i + 1) <= 0x9F) return 2;
        if (byte(i) == 0xE2 && i + 2 < text.size() && byte(i + 1) == 0x80 && (byte(i + 2) == 0xA8 || byte(i + 2) == 0xA9)) {
            return 3;
        }
        return 0;
    };
    std::size_t first = 0;
    while (first < text.size() && special(first) == 0) ++first;
    // With nothing to escape, the dump is returned without building a second string.
    if (first == text.size()) return text;
    static constexpr char digits[] = "0123456789abcdef";
    std::string escaped = text.substr(0, first);
    for (std::size_t i = first; i < text.size();) {
        const int length = special(i);
        if (length == 0) {
            escaped.push_back(text[i++]);
            continue;
        }
        unsigned codePoint = static_cast<unsigned char>(text[i]);
        // After a C2 lead byte the second byte equals the code point: C2 85 is U+0085.
        if (length == 2) codePoint = static_cast<unsigned char>(text[i + 1]);
        // The last byte carries the low six bits: for E2 80 A8, A8 & 3F is 28, and 2000 | 28 gives
        // 2028.
        if (length == 3) codePoint = 0x2000 | (static_cast<unsigned char>(text[i + 2]) & 0x3F);
        escaped += "\\u";
        for (int shift = 12; shift >= 0; shift -= 4) escaped.push_back(digits[(codePoint >> shift) & 0xF]);
        i += static_cast<std::size_t>(length);
    }
    return escaped;
}

Expected<JSONValue, std::string> JSONValue::fromJSON(const nlohmann::json& json) {
    return readValue(json, 0);
}

Expected<JSONValue, std::string> JSONValue::decode(std::string_view text) {
    auto json = parseJSON(text);
    if (!json) return Unexpected{json.error()};
    return fromJSON(json.value());
}

}  // namespace sablemere
