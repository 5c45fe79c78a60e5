#pragma once
#include <optional>

#include "SablemereCore/Platform/FileDescriptor.hpp"

namespace ferrowind {

/// The readiness pipe of a background start: one byte once this process holds the instance lock or the
/// running instance has answered, then the descriptor is closed. Closed without a byte when the start fails,
/// so the waiting client learns at once.
class ReadySignal {
public:
    /// A descriptor that is not open is ignored.
    explicit ReadySignal(std::optional<int> descriptor);
    void signal();

private:
    sablemere::FileDescriptor descriptor_;
};

}  // namespace ferrowind
