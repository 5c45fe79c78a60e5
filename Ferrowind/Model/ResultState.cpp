/*
 * Chooses how unreadable items are reported, taking the tree's own issue list before any count
 * known from a snapshot.
 */
#include "Ferrowind/Model/ResultState.hpp"

#include "SablemereCore/Scan/ScanTree.hpp"

namespace ferrowind {

ResultState::ReadIssues ResultState::readIssues() const {
    using Kind = ReadIssues::Kind;
    if (tree && !tree->issues().empty()) {
        return ReadIssues{Kind::listed, static_cast<std::int64_t>(tree->issues().size()), inaccessible.hasOpenableAreas()};
    }
    if (!isFromSnapshot) return ReadIssues{Kind::none, 0, false};
    if (!knownIssueCount) return ReadIssues{Kind::unknown, 0, false};
    if (*knownIssueCount == 0) return ReadIssues{Kind::none, 0, false};
    // A known count of 3 with no allowable flag gives counted, 3, false.
    return ReadIssues{Kind::counted, *knownIssueCount, knownHasAllowableIssues.value_or(false)};
}

}  // namespace ferrowind
