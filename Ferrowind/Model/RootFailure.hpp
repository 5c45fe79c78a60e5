#pragma once
#include <string>
#include <vector>

#include "SablemereCore/Scan/IssueKind.hpp"

namespace ferrowind {

/// Why the scan root could not be read; shown instead of a result.
struct RootFailure {
    sablemere::IssueKind kind = sablemere::IssueKind::other;
    std::string message;
    /// The folders that could not be read, as paths, when the scan read only these of its source: the source's
    /// own name would name a place that may read well. Empty when the whole source failed.
    std::vector<std::string> places;

    friend bool operator==(const RootFailure&, const RootFailure&) = default;
};

}  // namespace ferrowind
