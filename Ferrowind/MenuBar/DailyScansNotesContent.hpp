#pragma once
#include <optional>
#include <string>
#include <vector>

namespace ferrowind {

class DailyScans;

/// The notes that ask the user to act for the daily snapshot: a disk that joins only after one scan in the
/// window, and a login item that waits for approval. Empty when nothing is asked.
struct DailyScansNotesContent {
    /// One per waiting disk, in the daily snapshots' order.
    std::vector<std::string> waitingNotes;
    std::optional<std::string> approval;

    bool isEmpty() const { return waitingNotes.empty() && !approval; }

    static DailyScansNotesContent make(const std::vector<std::string>& waitingDisks, bool needsApproval);
    static DailyScansNotesContent of(const DailyScans& daily);

    friend bool operator==(const DailyScansNotesContent&, const DailyScansNotesContent&) = default;
};

}  // namespace ferrowind
