/*
 * Turns members of one JSON object into typed values, checking each type before converting so that
 * a mismatch becomes a recorded failure and not an exception from the JSON library. The typed
 * reads by key all go through `member`, which looks the key up and settles absence, and report
 * mismatches through `fail`. They share `failure_`, so a caller can read a whole object in a row
 * and test `ok()` once at the end, before using any of the values.
 */
#include "SablemereCore/History/HistoryJSONReader.hpp"

#include "SablemereCore/Platform/Json.hpp"

#include <cmath>
#include <limits>

#include <nlohmann/json.hpp>

namespace sablemere {

HistoryJSONReader::HistoryJSONReader(const nlohmann::json& value) {
    if (value.is_object()) {
        // Only the address is kept, so the JSON value must outlive the reader. For anything but an
        // object the pointer stays null, and the failure set instead keeps `member` from following
        // it.
        object_ = &value;
    } else {
        failure_ = "not an object";
    }
}

void HistoryJSONReader::fail(std::string reason) {
    // The first reason wins. It must not be empty, since an empty `failure_` is what `ok()` takes
    // for success.
    if (failure_.empty()) failure_ = std::move(reason);
}

const nlohmann::json* HistoryJSONReader::member(const char* key, bool required) {
    // Comes before the lookup because `object_` is null when the constructor failed.
    if (!ok()) return nullptr;
    const auto found = object_->find(key);
    if (found == object_->end() || found->is_null()) {
        if (required) fail(std::string("missing \"") + key + "\"");
        return nullptr;
    }
    return &*found;
}

std::optional<std::int64_t> HistoryJSONReader::integer(const nlohmann::json& value) { return integralValue(value); }

std::string HistoryJSONReader::string(const char* key) {
    const nlohmann::json* value = member(key, true);
    if (!value) return {};
    if (!value->is_string()) {
        fail(std::string("\"") + key + "\" is not a string");
        return {};
    }
    return value->get<std::string>();
}

std::optional<std::string> HistoryJSONReader::optionalString(const char* key) {
    const nlohmann::json* value = member(key, false);
    if (!value) return std::nullopt;
    if (!value->is_string()) {
        fail(std::string("\"") + key + "\" is not a string");
        return std::nullopt;
    }
    return value->get<std::string>();
}

std::int64_t HistoryJSONReader::int64(const char* key) {
    const nlohmann::json* value = member(key, true);
    if (!value) return 0;
    const auto result = integer(*value);
    // The 0 returned here looks like a stored 0; only `ok()` tells them apart.
    if (!result) fail(std::string("\"") + key + "\" is not a 64-bit integer");
    return result.value_or(0);
}

std::optional<std::int64_t> HistoryJSONReader::optionalInt64(const char* key) {
    const nlohmann::json* value = member(key, false);
    if (!value) return std::nullopt;
    const auto result = integer(*value);
    if (!result) fail(std::string("\"") + key + "\" is not a 64-bit integer");
    return result;
}

bool HistoryJSONReader::boolean(const char* key) {
    const nlohmann::json* value = member(key, true);
    if (!value) return false;
    if (!value->is_boolean()) {
        fail(std::string("\"") + key + "\" is not a boolean");
        return false;
    }
    return value->get<bool>();
}

std::optional<bool> HistoryJSONReader::optionalBoolean(const char* key) {
    const nlohmann::json* value = member(key, false);
    if (!value) return std::nullopt;
    if (!value->is_boolean()) {
        fail(std::string("\"") + key + "\" is not a boolean");
        return std::nullopt;
    }
    return value->get<bool>();
}

Date HistoryJSONReader::date(const char* key) {
    const nlohmann::json* value = member(key, true);
    if (!value) return Date{};
    // Whole numbers pass too: 5 is read as 5.0.
    if (!value->is_number()) {
        fail(std::string("\"") + key + "\" is not a number");
        return Date{};
    }
    return Date{value->get<double>()};
}

std::optional<std::vector<std::string>> HistoryJSONReader::optionalStrings(const char* key) {
    const nlohmann::json* value = member(key, false);
    if (!value) return std::nullopt;
    if (!value->is_array()) {
        fail(std::string("\"") + key + "\" is not a list");
        return std::nullopt;
    }
    std::vector<std::string> result;
    result.reserve(value->size());
    for (const auto& item : *value) {
        // One wrong item drops the whole list: ["a", 1] gives no value, not ["a"]. An empty array
        // is still a value, an empty list.
        if (!item.is_string()) {
            fail(std::string("\"") + key + "\" holds a value that is not a string");
            return std::nullopt;
        }
        result.push_back(item.get<std::string>());
    }
    return result;
}

}  // namespace sablemere
