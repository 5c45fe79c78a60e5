#pragma once
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "SablemereCore/Maps/VolumeCapacity.hpp"
#include "SablemereCore/Platform/Date.hpp"
#include "SablemereCore/Scan/InaccessibleSummary.hpp"
#include "SablemereCore/Scan/ScanOutcome.hpp"

namespace sablemere {
class ContentMap;
class ScanTree;
}

namespace ferrowind {

/// The result on screen: the tree and how it came to be.
struct ResultState {
    /// The line above the result.
    struct Notice {
        enum class Kind {
            /// A rescan ended with an unavailable source or an unreadable root; `text` is the engine's message.
            rescanFailed,
            /// A folder of a saved result differs from the disk; `text` is its path.
            changedOnDisk,
            rescanning,
            sourceDisconnected,
            /// Only in the state made from a running scan's preview.
            scanning,
        };
        Kind kind = Kind::rescanning;
        std::string text;

        static Notice rescanFailed(std::string message) { return Notice{Kind::rescanFailed, std::move(message)}; }
        static Notice changedOnDisk(std::string path) { return Notice{Kind::changedOnDisk, std::move(path)}; }
        static Notice rescanning() { return Notice{Kind::rescanning, {}}; }
        static Notice sourceDisconnected() { return Notice{Kind::sourceDisconnected, {}}; }
        static Notice scanning() { return Notice{Kind::scanning, {}}; }

        friend bool operator==(const Notice&, const Notice&) = default;
    };

    /// How unreadable items are reported.
    struct ReadIssues {
        enum class Kind {
            /// The tree lists them.
            listed,
            /// A saved result knows only their number.
            counted,
            none,
            /// A saved result that does not know.
            unknown,
        };
        Kind kind = Kind::none;
        std::int64_t count = 0;
        bool canBeAllowed = false;

        friend bool operator==(const ReadIssues&, const ReadIssues&) = default;
    };

    std::shared_ptr<const sablemere::ScanTree> tree;
    sablemere::ScanOutcome::Status status = sablemere::ScanOutcome::Completed{};
    /// When the scan finished, or the saved snapshot's date.
    sablemere::Date finishedAt;
    std::int64_t itemCount = 0;
    /// Absent for a folder scope.
    std::optional<std::int64_t> volumeUsedBytes;
    std::optional<Notice> notice;
    std::optional<sablemere::VolumeCapacity> volumeCapacity;
    sablemere::InaccessibleSummary inaccessible;
    bool isFromSnapshot = false;
    std::optional<std::int64_t> knownIssueCount;
    std::optional<bool> knownHasAllowableIssues;
    bool snapshotStands = false;
    std::shared_ptr<const sablemere::ContentMap> content;

    bool isCompleted() const { return std::holds_alternative<sablemere::ScanOutcome::Completed>(status); }
    ReadIssues readIssues() const;
};

}  // namespace ferrowind
