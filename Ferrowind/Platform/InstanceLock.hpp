#pragma once
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <variant>

#include "SablemereCore/Platform/Expected.hpp"
#include "SablemereCore/Platform/FileDescriptor.hpp"

namespace ferrowind {

/// The one-instance-per-user lock: an open-file-description write lock on "instance.lock" in the agent
/// socket's private folder. It belongs to this open file, so a second open in the same process conflicts
/// too, and the kernel drops it when the process ends in any way, including kill -9.
class InstanceLock {
public:
    static constexpr const char* fileName = "instance.lock";
    /// The name of the socket on which the lock holder takes requests from later starts.
    static constexpr const char* socketFileName = "Ferrowind.instance.sock";

    struct HeldElsewhere {};
    using Outcome = std::variant<std::unique_ptr<InstanceLock>, HeldElsewhere>;

    /// Takes the lock without waiting; HeldElsewhere when another open file holds it.
    static sablemere::Expected<Outcome, std::string> acquire(const std::filesystem::path& folder);
    /// Whether someone holds the lock, without taking it (a missing file means no).
    static bool isHeld(const std::filesystem::path& folder);

    /// The same lock beside the user's data (the data folder, made when missing), which no cleanup of the
    /// runtime folder takes away: one application per user and data folder. An flock, so that the system
    /// names its holder.
    static sablemere::Expected<Outcome, std::string> acquireBesideData(const std::filesystem::path& folder);
    /// The process holding the lock beside the data in `folder`, when one does and the system names it.
    static std::optional<int> holderBesideData(const std::filesystem::path& folder);

    /// Whether this lock is on the file now named "instance.lock" in `folder` (not on one removed since).
    bool isAt(const std::filesystem::path& folder) const;

    explicit InstanceLock(sablemere::FileDescriptor descriptor) : descriptor_(std::move(descriptor)) {}

private:
    sablemere::FileDescriptor descriptor_;
};

}  // namespace ferrowind
