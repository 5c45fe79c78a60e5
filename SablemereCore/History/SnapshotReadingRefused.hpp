#pragma once
#include <exception>

namespace sablemere {

/// What work that makes more of its readings than their cost counts throws when the budget cannot give it the
/// room (`SnapshotReadingBudget::growHere`): the turn it runs within notes why, as for a reading refused, and
/// the work answers as it does when a reading is refused. Caught by the work that compared.
class SnapshotReadingRefused final : public std::exception {
public:
    const char* what() const noexcept override { return "a snapshot's comparison was refused for want of memory"; }
};

}  // namespace sablemere
