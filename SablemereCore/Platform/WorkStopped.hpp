#pragma once
#include <exception>

namespace sablemere {

/// What long work throws where it looks whether to end and is told to (`WorkStop::checkpoint`): nobody takes
/// its result any more. Caught where the work was handed out, which then hands nothing back.
class WorkStopped final : public std::exception {
public:
    const char* what() const noexcept override { return "the work was told to stop"; }
};

}  // namespace sablemere
