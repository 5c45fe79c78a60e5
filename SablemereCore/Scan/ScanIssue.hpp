#pragma once
#include <cstdint>
#include <optional>
#include <string>

#include "SablemereCore/Scan/IssueKind.hpp"
#include "SablemereCore/Scan/NodeID.hpp"

namespace sablemere {

struct PlatformError;

/// One item below the scan root that was not read completely.
struct ScanIssue {
    NodeID node;
    IssueKind kind = IssueKind::other;
    /// The errno value when there was one, else the platform error's own code.
    std::int64_t code = 0;
    /// The system's description of the error.
    std::string message;

    /// What a failure says for an issue record.
    struct Classification {
        IssueKind kind = IssueKind::other;
        std::int64_t code = 0;
        std::string message;

        friend bool operator==(const Classification&, const Classification&) = default;
    };

    /// The errno value of an error of the POSIX domain; none for any other domain.
    static std::optional<std::int32_t> posixCode(const PlatformError& error);
    /// The kind, code and message of any platform error; never fails (what matches no rule is `other`).
    static Classification classify(const PlatformError& error);
    /// The same for a bare errno value, with the system's description as message.
    static Classification classify(int errnoValue);

    friend bool operator==(const ScanIssue&, const ScanIssue&) = default;
};

}  // namespace sablemere
