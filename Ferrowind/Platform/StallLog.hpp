#pragma once
#include <chrono>
#include <memory>

#include <QObject>
#include <QTimer>

#include "SablemereCore/Platform/FileDescriptor.hpp"

namespace ferrowind {

/// A developer's measure of how long the GUI thread keeps input waiting, for runs of the real program
/// (scripts/desktop-run): a timer on the GUI thread ticks every few milliseconds, and every gap between two
/// ticks longer than `reported` is appended to a file as one line, "<unix seconds when the gap began>
/// <milliseconds>", the seconds with three decimals. Started only when the environment variable
/// FERROWIND_STALL_LOG names that file; the user never sees it.
class StallLog final : public QObject {
public:
    static constexpr const char* variable = "FERROWIND_STALL_LOG";
    static constexpr std::chrono::milliseconds reported{20};

    /// The log the environment asks for, ticking from now on; none when the variable is unset or empty, or
    /// the file cannot be opened for appending (said on standard error). GUI thread.
    static std::unique_ptr<StallLog> fromEnvironment();

    StallLog(sablemere::FileDescriptor file, std::chrono::milliseconds reportedGap);

private:
    void tick();

    sablemere::FileDescriptor file_;
    std::chrono::milliseconds reported_;
    QTimer timer_;
    std::chrono::steady_clock::time_point last_;
};

}  // namespace ferrowind
