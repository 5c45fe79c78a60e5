#pragma once
#include <array>
#include <cstdint>
#include <optional>

namespace sablemere {

/// Why an item below the scan root was not read completely. Stored as one byte.
enum class IssueKind : std::uint8_t {
    permissionDenied = 0,
    notFound = 1,
    volumeUnavailable = 2,
    /// Reading a cloud-only file that may not be downloaded; Linux has no such files.
    cloudPlaceholder = 3,
    /// A listed entry whose attributes could not be read (set by the scanner).
    metadataUnavailable = 4,
    other = 5,
};

inline constexpr std::array<IssueKind, 6> allIssueKinds{
    IssueKind::permissionDenied, IssueKind::notFound,            IssueKind::volumeUnavailable,
    IssueKind::cloudPlaceholder, IssueKind::metadataUnavailable, IssueKind::other,
};

/// None for the bytes 6 to 255.
constexpr std::optional<IssueKind> issueKindFromRawValue(std::uint8_t rawValue) {
    if (rawValue > static_cast<std::uint8_t>(IssueKind::other)) return std::nullopt;
    return static_cast<IssueKind>(rawValue);
}

constexpr std::uint8_t rawValue(IssueKind kind) { return static_cast<std::uint8_t>(kind); }

/// EPERM and EACCES: permission denied; ENOENT and ENOTDIR: not found; EIO, ENXIO and ENODEV: volume
/// unavailable; every other value, zero and negative ones included: other.
IssueKind issueKindFromErrno(int errnoValue);

}  // namespace sablemere
