#pragma once
#include <optional>
#include <string>
#include <string_view>

#include "SablemereCore/Platform/Date.hpp"

namespace ferrowind {

/// Why the snapshot of the latest scan was not kept in the history, held by the model until a later save
/// succeeds: the history then ends at an older snapshot, which the user and an agent must be told.
struct SnapshotSaveFailure {
    enum class Reason {
        /// The file system holding the history is full, or the user's quota on it is used up.
        noSpace,
        /// The history folder, or a file in it, may not be written (permissions, a read-only mount).
        permission,
        other,
    };
    Reason reason = Reason::other;
    /// What failed, as the store describes it (a path and the system's words).
    std::string detail;
    /// The date of the scan whose snapshot was not kept.
    sablemere::Date date;

    /// The reason an error number of the system gives.
    static Reason reasonOf(int errorNumber);
    /// "no_space", "permission" or "other", as JSON answers give the reason.
    std::string_view reasonKey() const;
    /// One sentence or two: that the snapshot was not kept, why, and what brings the history back.
    std::string sentence() const;
    /// The same without the store's detail, short enough for a notice bar's three lines.
    std::string shortSentence() const;

    friend bool operator==(const SnapshotSaveFailure&, const SnapshotSaveFailure&) = default;
};

}  // namespace ferrowind
