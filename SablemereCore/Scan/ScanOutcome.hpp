#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <variant>

#include "SablemereCore/Platform/Date.hpp"
#include "SablemereCore/Scan/IssueKind.hpp"

namespace sablemere {

class ContentMap;
class ScanTree;

/// What a scan ends with.
struct ScanOutcome {
    /// The scanned source went away during the scan (unmounted, replaced).
    struct SourceUnavailable {
        std::string message;
        friend bool operator==(const SourceUnavailable&, const SourceUnavailable&) = default;
    };
    /// The root itself could not be read; there is no tree.
    struct RootUnreadable {
        IssueKind kind = IssueKind::other;
        std::string message;
        friend bool operator==(const RootUnreadable&, const RootUnreadable&) = default;
    };
    struct Completed {
        friend bool operator==(const Completed&, const Completed&) = default;
    };
    /// The scan was cancelled; the tree holds what was read.
    struct Stopped {
        friend bool operator==(const Stopped&, const Stopped&) = default;
    };
    using Status = std::variant<SourceUnavailable, RootUnreadable, Completed, Stopped>;

    Status status = Completed{};
    /// Absent when the root could not be read.
    std::shared_ptr<const ScanTree> tree;
    Date startedAt;
    Date finishedAt;
    /// Listed entries added to the tree (0 without a tree); rows made only to lead to the covered roots of
    /// a partial scan are not counted.
    std::int64_t itemCount = 0;
    /// Filled after a completed scan started with `FileScanner::start`.
    std::shared_ptr<const ContentMap> content;

    ScanOutcome() = default;
    ScanOutcome(Status status, std::shared_ptr<const ScanTree> tree, Date startedAt, Date finishedAt,
                std::int64_t itemCount)
        : status(std::move(status)), tree(std::move(tree)), startedAt(startedAt), finishedAt(finishedAt),
          itemCount(itemCount) {}

    bool isCompleted() const { return std::holds_alternative<Completed>(status); }
    bool isStopped() const { return std::holds_alternative<Stopped>(status); }
    const RootUnreadable* rootUnreadable() const { return std::get_if<RootUnreadable>(&status); }
    const SourceUnavailable* sourceUnavailable() const { return std::get_if<SourceUnavailable>(&status); }
};

}  // namespace sablemere
