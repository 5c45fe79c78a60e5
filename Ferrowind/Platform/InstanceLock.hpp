#pragma once
#include <filesystem>
#include <memory>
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

    explicit InstanceLock(sablemere::FileDescriptor descriptor) : descriptor_(std::move(descriptor)) {}

private:
    sablemere::FileDescriptor descriptor_;
};

}  // namespace ferrowind
