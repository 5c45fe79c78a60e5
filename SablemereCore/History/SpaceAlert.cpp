/*
 * Turns alert rules into JSON and back, compares conditions by kind, and normalises the
 * identifiers of rules. Reading goes from the list to a rule, then its condition, then single
 * members, and the first value that cannot be read ends it with an error. That error carries the
 * keys leading to the value, extended on the way in, with the list index put in front on the way
 * out. Writing produces the shape that reading accepts, so a change to one side needs the same
 * change to the other. The functions share no mutable state.
 */
#include "SablemereCore/History/SpaceAlert.hpp"

#include <array>
#include <cmath>

#include <nlohmann/json.hpp>

#include "SablemereCore/Platform/Uuid.hpp"

namespace sablemere {

namespace {

using Error = SpaceAlert::DecodingError;
using json = nlohmann::json;

// The keys `decodeCondition` looks for. `SpaceAlert::json` spells the same names by hand, so a new
// or renamed case has to change here, there and in the branches of `decodeCondition`.
constexpr std::array<std::string_view, 4> kCaseNames{"diskUsed", "size", "share", "growth"};

Unexpected<Error> failure(Error::Kind kind, std::vector<std::string> path, std::string description) {
    return Unexpected(Error{kind, std::move(path), std::move(description)});
}

// Works on its own copy, so the caller can go on using its path for the next member.
std::vector<std::string> appending(std::vector<std::string> path, std::string key) {
    path.push_back(std::move(key));
    return path;
}

/// The member `key` of an object, or the error a missing or null member gives.
Expected<const json*, Error> member(const json& object, const std::string& key, const std::vector<std::string>& path) {
    // A missing key is reported at the object that lacks it, a null at the key itself. For a share
    // rule without "percent" the path is condition, share; with a null "percent" it is condition,
    // share, percent.
    const auto found = object.find(key);
    if (found == object.end()) {
        return failure(Error::Kind::keyNotFound, path, "No value associated with key \"" + key + "\".");
    }
    if (found->is_null()) {
        return failure(Error::Kind::valueNotFound, appending(path, key), "Expected a value but found null instead.");
    }
    // The pointer leads into `object`, so it holds only while the caller keeps that JSON alive and
    // unchanged.
    return &*found;
}

Expected<std::string, Error> stringMember(const json& object, const std::string& key,
                                          const std::vector<std::string>& path) {
    auto value = member(object, key, path);
    if (!value) return Unexpected(value.error());
    if (!(*value)->is_string()) {
        return failure(Error::Kind::typeMismatch, appending(path, key), "Expected to decode String but found another kind.");
    }
    return (*value)->get<std::string>();
}

/// An integer that fits 64 bits; a number written with a fraction counts when it has none.
Expected<std::int64_t, Error> integerMember(const json& object, const std::string& key,
                                            const std::vector<std::string>& path) {
    auto value = member(object, key, path);
    if (!value) return Unexpected(value.error());
    const json& number = **value;
    if (number.is_number_integer()) {
        // The library also calls unsigned numbers integers, and `get` would convert one above the
        // signed range without an error. 9223372036854775808 is therefore refused here, before the
        // conversion below.
        if (number.is_number_unsigned() && number.get<std::uint64_t>() > static_cast<std::uint64_t>(INT64_MAX)) {
            return failure(Error::Kind::dataCorrupted, appending(path, key), "The number does not fit in Int.");
        }
        return number.get<std::int64_t>();
    }
    if (number.is_number_float()) {
        // 80.0 is read as 80, while 80.5 is refused. The range is tested before the cast because
        // casting a double that does not fit is undefined behaviour.
        const double d = number.get<double>();
        // 2^63 itself is out of range; every integral double below it converts exactly.
        if (std::isfinite(d) && d == std::trunc(d) && d >= -9223372036854775808.0 && d < 9223372036854775808.0) {
            return static_cast<std::int64_t>(d);
        }
        return failure(Error::Kind::dataCorrupted, appending(path, key), "The number does not fit in Int.");
    }
    return failure(Error::Kind::typeMismatch, appending(path, key), "Expected to decode Int but found another kind.");
}

Expected<const json*, Error> objectMember(const json& object, const std::string& key,
                                          const std::vector<std::string>& path) {
    auto value = member(object, key, path);
    if (!value) return value;
    if (!(*value)->is_object()) {
        return failure(Error::Kind::typeMismatch, appending(path, key),
                       "Expected to decode Dictionary<String, Any> but found another kind.");
    }
    return value;
}

Expected<SpaceAlert::Condition, Error> decodeCondition(const json& object, const std::vector<std::string>& path) {
    std::string_view found;
    int count = 0;
    // Counts the known cases instead of stopping at the first, so that an object with both "size"
    // and "share" fails just as one with neither does.
    for (const std::string_view name : kCaseNames) {
        if (object.contains(std::string(name))) {
            found = name;
            ++count;
        }
    }
    // Keys other than the case names do not count.
    if (count != 1) return failure(Error::Kind::typeMismatch, path, std::string(SpaceAlert::invalidConditionKeys));

    const std::string key(found);
    auto inner = objectMember(object, key, path);
    if (!inner) return Unexpected(inner.error());
    const json& payload = **inner;
    const std::vector<std::string> innerPath = appending(path, key);
    if (key == "diskUsed" || key == "share") {
        auto percent = integerMember(payload, "percent", innerPath);
        if (!percent) return Unexpected(percent.error());
        return key == "diskUsed" ? SpaceAlert::Condition::diskUsed(*percent) : SpaceAlert::Condition::share(*percent);
    }
    auto bytes = integerMember(payload, "bytes", innerPath);
    if (!bytes) return Unexpected(bytes.error());
    // With "diskUsed" and "share" handled above and "size" here, what goes on below can only be
    // "growth", which needs a period besides its bytes.
    if (key == "size") return SpaceAlert::Condition::size(*bytes);
    auto periodText = stringMember(payload, "period", innerPath);
    if (!periodText) return Unexpected(periodText.error());
    const std::optional<HistoryPeriod> period = historyPeriod(*periodText);
    if (!period) {
        return failure(Error::Kind::dataCorrupted, appending(innerPath, "period"),
                       "Cannot initialize HistoryPeriod from invalid String value " + *periodText);
    }
    return SpaceAlert::Condition::growth(*bytes, *period);
}

bool isHexDigit(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

}  // namespace

// The index test has to come first: `std::get<Growth>` throws when the other condition holds
// another case. Growth of 1 GB and of 5 GB over the same period are the same kind; 1 GB over two
// different periods are not.
bool SpaceAlert::Condition::isSameKind(const Condition& other) const {
    if (value.index() != other.value.index()) return false;
    if (const auto* growth = std::get_if<Growth>(&value)) return growth->period == std::get<Growth>(other.value).period;
    return true;
}

// The fresh identifier takes part in `==`, so two rules made from the same arguments are not
// equal.
SpaceAlert SpaceAlert::make(std::string path, Condition condition, std::optional<std::string> volume) {
    return SpaceAlert{randomUUIDString(), std::move(path), condition, std::move(volume)};
}

// In a standard UUID the first hyphen stands at index 8, so the eight characters taken are all
// digits. Letters are lowered by ASCII arithmetic, independent of the locale.
std::string SpaceAlert::shortID() const {
    std::string text = id.substr(0, 8);
    for (char& c : text) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return text;
}

// Accepts 32 hexadecimal digits with hyphens at indexes 8, 13, 18 and 23, so braces or a form
// without hyphens give none. The version and variant digits are not checked. Raising a to f gives
// one text per UUID, which lets identifiers be compared as plain strings.
std::optional<std::string> SpaceAlert::standardUUID(std::string_view text) {
    if (text.size() != 36) return std::nullopt;
    std::string standard(text);
    for (std::size_t i = 0; i < standard.size(); ++i) {
        char& c = standard[i];
        if (i == 8 || i == 13 || i == 18 || i == 23) {
            if (c != '-') return std::nullopt;
            continue;
        }
        if (!isHexDigit(c)) return std::nullopt;
        if (c >= 'a' && c <= 'f') c = static_cast<char>(c - 'a' + 'A');
    }
    return standard;
}

nlohmann::json SpaceAlert::json() const {
    // For each case one branch is compiled in; a new case without a branch would leave the lambda
    // without a return value. The nested braces build objects: a disk threshold of 90 becomes
    // {"diskUsed": {"percent": 90}}.
    nlohmann::json conditionObject = std::visit(
        [](const auto& c) -> nlohmann::json {
            using T = std::decay_t<decltype(c)>;
            if constexpr (std::is_same_v<T, Condition::DiskUsed>) return {{"diskUsed", {{"percent", c.percent}}}};
            if constexpr (std::is_same_v<T, Condition::Size>) return {{"size", {{"bytes", c.bytes}}}};
            if constexpr (std::is_same_v<T, Condition::Share>) return {{"share", {{"percent", c.percent}}}};
            if constexpr (std::is_same_v<T, Condition::Growth>) {
                return {{"growth", {{"bytes", c.bytes}, {"period", std::string(rawValue(c.period))}}}};
            }
        },
        condition.value);
    nlohmann::json object{{"id", id}, {"path", path}, {"condition", std::move(conditionObject)}};
    // The key is left out rather than written as null, because `fromJSON` takes a null volume for
    // an error.
    if (volume) object["volume"] = *volume;
    return object;
}

// Members are read in the order id, path, condition, volume, so with several faults the earliest
// in that order is reported. Other keys are ignored.
Expected<SpaceAlert, SpaceAlert::DecodingError> SpaceAlert::fromJSON(const nlohmann::json& value) {
    if (!value.is_object()) {
        return failure(Error::Kind::typeMismatch, {}, "Expected to decode Dictionary<String, Any> but found another kind.");
    }
    auto idText = stringMember(value, "id", {});
    if (!idText) return Unexpected(idText.error());
    // An identifier stored in lower case comes out in upper case, so the rule read may differ in
    // text from what was stored.
    const std::optional<std::string> id = standardUUID(*idText);
    if (!id) return failure(Error::Kind::dataCorrupted, {"id"}, "Attempted to decode UUID from invalid UUID string.");
    auto path = stringMember(value, "path", {});
    if (!path) return Unexpected(path.error());
    auto conditionObject = objectMember(value, "condition", {});
    if (!conditionObject) return Unexpected(conditionObject.error());
    auto condition = decodeCondition(**conditionObject, {"condition"});
    if (!condition) return Unexpected(condition.error());
    // Rules stored before they kept their volume have none; earlier versions pass over the key.
    std::optional<std::string> volume;
    // `contains` is also true for a null, which `stringMember` then refuses; just an absent key
    // gives a rule without a volume.
    if (value.contains("volume")) {
        auto key = stringMember(value, "volume", {});
        if (!key) return Unexpected(key.error());
        volume = std::move(*key);
    }
    return SpaceAlert{*id, std::move(*path), *condition, std::move(volume)};
}

nlohmann::json SpaceAlert::json(const std::vector<SpaceAlert>& alerts) {
    // Starts as an explicit array, since a default JSON value is null: with no alerts the result
    // must be [], which `listFromJSON` reads back as an empty list.
    nlohmann::json list = nlohmann::json::array();
    for (const SpaceAlert& alert : alerts) list.push_back(alert.json());
    return list;
}

Expected<std::vector<SpaceAlert>, SpaceAlert::DecodingError> SpaceAlert::listFromJSON(const nlohmann::json& value) {
    if (!value.is_array()) {
        return failure(Error::Kind::typeMismatch, {}, "Expected to decode Array<Any> but found another kind.");
    }
    std::vector<SpaceAlert> alerts;
    alerts.reserve(value.size());
    for (std::size_t i = 0; i < value.size(); ++i) {
        auto alert = fromJSON(value[i]);
        if (!alert) {
            Error error = alert.error();
            // `fromJSON` knows nothing of the list, so its path starts inside the rule. A bad
            // percent in the third rule ends up as Index 2, condition, share, percent.
            error.codingPath.insert(error.codingPath.begin(), "Index " + std::to_string(i));
            return Unexpected(std::move(error));
        }
        alerts.push_back(std::move(*alert));
    }
    return alerts;
}

}  // namespace sablemere
