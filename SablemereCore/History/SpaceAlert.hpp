#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "SablemereCore/History/HistoryPeriod.hpp"
#include "SablemereCore/Platform/Expected.hpp"

namespace sablemere {

/// An alert rule: one place (a volume or a folder, by its absolute path) watched for one condition.
/// Its identity is `id`, the standard upper-case text of a UUID, fixed for the rule's life; it is also
/// the identifier of the notification the rule raises. The place is measured only on the volume the rule
/// was made for, `volume`, so that another disk mounted at the path, or the startup disk once the rule's
/// disk is gone, never stands in for it.
struct SpaceAlert {
    /// What a rule watches; each case carries its threshold.
    struct Condition {
        /// The volume that holds the place is fuller than `percent` %.
        struct DiskUsed {
            std::int64_t percent = 0;
            friend bool operator==(const DiskUsed&, const DiskUsed&) = default;
        };
        /// The place is larger than `bytes`.
        struct Size {
            std::int64_t bytes = 0;
            friend bool operator==(const Size&, const Size&) = default;
        };
        /// The place takes more than `percent` % of its volume's capacity.
        struct Share {
            std::int64_t percent = 0;
            friend bool operator==(const Share&, const Share&) = default;
        };
        /// The place grew by more than `bytes` over `period`.
        struct Growth {
            std::int64_t bytes = 0;
            HistoryPeriod period = HistoryPeriod::week;
            friend bool operator==(const Growth&, const Growth&) = default;
        };

        std::variant<DiskUsed, Size, Share, Growth> value;

        static Condition diskUsed(std::int64_t percent) { return {DiskUsed{percent}}; }
        static Condition size(std::int64_t bytes) { return {Size{bytes}}; }
        static Condition share(std::int64_t percent) { return {Share{percent}}; }
        static Condition growth(std::int64_t bytes, HistoryPeriod period) { return {Growth{bytes, period}}; }

        /// The same case and, for growth, the same period; the thresholds may differ.
        bool isSameKind(const Condition& other) const;
        bool isDiskUsed() const { return std::holds_alternative<DiskUsed>(value); }

        friend bool operator==(const Condition&, const Condition&) = default;
    };

    /// Why a rule's JSON could not be read, with the keys that lead to the offending value.
    struct DecodingError {
        enum class Kind : std::uint8_t { keyNotFound, valueNotFound, typeMismatch, dataCorrupted };
        Kind kind = Kind::dataCorrupted;
        std::vector<std::string> codingPath;
        std::string description;
        friend bool operator==(const DecodingError&, const DecodingError&) = default;
    };

    static constexpr std::string_view invalidConditionKeys = "Invalid number of keys found, expected one.";

    std::string id;
    std::string path;
    Condition condition;
    /// The history key of the volume that held the place when the rule was made; none in a rule stored
    /// before rules kept it.
    std::optional<std::string> volume = std::nullopt;

    /// A new rule with a fresh identifier.
    static SpaceAlert make(std::string path, Condition condition, std::optional<std::string> volume = std::nullopt);

    /// The first 8 hexadecimal digits of the identifier, in lower case: how the commands name a rule.
    std::string shortID() const;

    /// {"id", "path", "condition": {<case>: {...}}}, and "volume" when the rule has one.
    nlohmann::json json() const;
    static Expected<SpaceAlert, DecodingError> fromJSON(const nlohmann::json& value);
    /// The stored list of rules: a JSON array of rule objects. One rule that cannot be read fails the list.
    static nlohmann::json json(const std::vector<SpaceAlert>& alerts);
    static Expected<std::vector<SpaceAlert>, DecodingError> listFromJSON(const nlohmann::json& value);

    /// The standard (upper-case) text of a UUID written in either case; none for anything else.
    static std::optional<std::string> standardUUID(std::string_view text);

    friend bool operator==(const SpaceAlert&, const SpaceAlert&) = default;
};

}  // namespace sablemere
