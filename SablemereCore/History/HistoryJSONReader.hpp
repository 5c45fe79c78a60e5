#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "SablemereCore/Platform/Date.hpp"

namespace sablemere {

/// Reads the members of one JSON object of the history files with their strict rules: a required member
/// that is missing, null or of the wrong type, or an optional one of the wrong type, fails the object;
/// an optional member that is absent or null gives no value; unknown members are ignored. Integers must
/// be integral and fit 64 bits. After the first failure every read answers a default and `failure()`
/// tells the first problem.
class HistoryJSONReader {
public:
    explicit HistoryJSONReader(const nlohmann::json& value);

    bool ok() const { return failure_.empty(); }
    const std::string& failure() const { return failure_; }

    std::string string(const char* key);
    std::optional<std::string> optionalString(const char* key);
    std::int64_t int64(const char* key);
    std::optional<std::int64_t> optionalInt64(const char* key);
    bool boolean(const char* key);
    std::optional<bool> optionalBoolean(const char* key);
    /// Seconds since 2001-01-01 00:00 UTC, any JSON number.
    Date date(const char* key);
    std::optional<std::vector<std::string>> optionalStrings(const char* key);
    /// The member itself, for nested objects and lists; null when it failed (or is absent and optional).
    const nlohmann::json* member(const char* key, bool required);

    void fail(std::string reason);

    /// The integer a JSON number holds when it is integral and fits 64 bits.
    static std::optional<std::int64_t> integer(const nlohmann::json& value);

private:
    const nlohmann::json* object_ = nullptr;
    std::string failure_;
};

}  // namespace sablemere
