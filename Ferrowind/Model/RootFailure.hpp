#pragma once
#include <string>

#include "SablemereCore/Scan/IssueKind.hpp"

namespace ferrowind {

/// Why the scan root could not be read; shown instead of a result.
struct RootFailure {
    sablemere::IssueKind kind = sablemere::IssueKind::other;
    std::string message;

    friend bool operator==(const RootFailure&, const RootFailure&) = default;
};

}  // namespace ferrowind
