#pragma once
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "SablemereCore/Platform/Expected.hpp"

namespace sablemere {

/// A JSON value as the agent protocol carries it: the structured part of an answer and the arguments of a
/// request. An integer and a floating-point number are different values (1 is not 1.0).
class JSONValue {
public:
    using Array = std::vector<JSONValue>;
    using Object = std::map<std::string, JSONValue, std::less<>>;

    /// The cases in their fixed order; `null` is last.
    enum class Kind { boolean, integer, floating, string, array, object, null };

    JSONValue() = default;
    JSONValue(std::nullptr_t) {}
    JSONValue(bool value) : storage_(value) {}
    template <class I>
    requires(std::is_integral_v<I> && !std::is_same_v<I, bool>) JSONValue(I value)
        : storage_(static_cast<std::int64_t>(value)) {}
    JSONValue(double value) : storage_(value) {}
    JSONValue(std::string value) : storage_(std::move(value)) {}
    JSONValue(std::string_view value) : storage_(std::string(value)) {}
    JSONValue(const char* value) : storage_(std::string(value)) {}
    JSONValue(Array value) : storage_(std::move(value)) {}
    JSONValue(Object value) : storage_(std::move(value)) {}

    /// An object from key and value pairs; a repeated key takes the later pair's value.
    static JSONValue fromPairs(std::initializer_list<std::pair<std::string, JSONValue>> pairs);
    static JSONValue fromPairs(std::vector<std::pair<std::string, JSONValue>> pairs);

    Kind kind() const { return static_cast<Kind>(storage_.index()); }
    bool isNull() const { return kind() == Kind::null; }

    std::optional<bool> boolValue() const;
    /// The integer of an integer, or of a floating-point number without a fraction (the rule of every reader
    /// of an integer field, `integralValue`) and below 9e18 in magnitude.
    std::optional<std::int64_t> intValue() const;
    /// The number of a floating-point value, or an integer converted.
    std::optional<double> doubleValue() const;
    const std::string* stringValue() const;
    const Array* arrayValue() const;
    const Object* objectValue() const;
    /// The member of an object under `key`; none for a missing key or a value that is no object.
    const JSONValue* member(std::string_view key) const;

    /// JSON text with keys sorted and "/" left bare; pretty-printed (two-space indent) when asked.
    /// A non-finite number anywhere makes the whole text "null". Never throws.
    std::string encodedText(bool pretty) const;

    /// True when a NaN or an infinity stands anywhere inside.
    bool containsNonFiniteNumber() const;

    nlohmann::json toJSON() const;
    /// Reads null, Booleans, integers that fit a signed 64-bit value, other numbers as doubles, strings,
    /// arrays and objects. Nesting deeper than `maximumDepth` is refused so that hostile input cannot
    /// exhaust the stack.
    static Expected<JSONValue, std::string> fromJSON(const nlohmann::json& json);
    /// Parses JSON text; never throws.
    static Expected<JSONValue, std::string> decode(std::string_view text);

    static constexpr int maximumDepth = 512;

    /// Same case and equal payloads; a NaN equals nothing.
    friend bool operator==(const JSONValue&, const JSONValue&) = default;

private:
    std::variant<bool, std::int64_t, double, std::string, Array, Object, std::monostate> storage_{
        std::monostate{}};
};

}  // namespace sablemere
