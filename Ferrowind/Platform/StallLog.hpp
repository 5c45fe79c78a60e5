#pragma once
#include <array>
#include <chrono>
#include <memory>

#include <QEvent>
#include <QObject>
#include <QTimer>

#include "Ferrowind/Platform/StackSampler.hpp"
#include "SablemereCore/Platform/FileDescriptor.hpp"

namespace ferrowind {

/// A developer's measure of how long the GUI thread keeps input waiting, and of where it was meanwhile, for
/// runs of the real program (scripts/desktop-run): a timer on the GUI thread ticks every few milliseconds, and
/// every gap between two ticks longer than `reported` is appended to a file as one line, "<unix seconds when
/// the gap began> <milliseconds>", the seconds with three decimals, followed by "<the same> ran <milliseconds>",
/// how much of the gap the thread ran on a processor. Every delivery of an event on the GUI
/// thread that lasts `reportedEvent` or longer is a line of its own, "<unix seconds when it began>
/// <milliseconds> event <depth> <event type> <receiver's class>", depth 0 for one the event loop delivered and
/// more for one sent while another was handled; while a gap lasts longer than `sampledAfter`, the GUI thread's
/// call stack is taken every `sampledEvery` (StackSampler's lines). Started only when the environment variable
/// FERROWIND_STALL_LOG names that file; the user never sees it.
class StallLog final : public QObject {
public:
    static constexpr const char* variable = "FERROWIND_STALL_LOG";
    static constexpr std::chrono::milliseconds reported{20};
    static constexpr std::chrono::milliseconds reportedEvent{8};
    static constexpr std::chrono::milliseconds sampledAfter{15};
    static constexpr std::chrono::milliseconds sampledEvery{5};

    /// The log the environment asks for, ticking from now on; none when the variable is unset or empty, or
    /// the file cannot be opened for appending (said on standard error). GUI thread.
    static std::unique_ptr<StallLog> fromEnvironment();

    /// Gaps and events only, no stacks: `sample` starts those.
    StallLog(sablemere::FileDescriptor file, std::chrono::milliseconds reportedGap,
             std::chrono::milliseconds reportedEventDelivery);
    ~StallLog() override;

    /// Takes the GUI thread's stacks in long gaps from now on. GUI thread.
    void sample(std::chrono::milliseconds after, std::chrono::milliseconds every);

    /// An event's delivery to `receiver` begins and ends, in pairs, nested as the deliveries are. GUI thread.
    void eventBegins(const QObject* receiver, const QEvent* event);
    void eventEnds();

private:
    struct Delivery {
        std::chrono::steady_clock::time_point began;
        const char* receiverClass;
        QEvent::Type type;
    };
    static constexpr int deepest = 32;

    void tick();
    /// The processor time the calling thread has used.
    static std::chrono::nanoseconds threadTime();

    sablemere::FileDescriptor file_;
    std::chrono::milliseconds reported_;
    std::chrono::milliseconds reportedEvent_;
    QTimer timer_;
    std::chrono::steady_clock::time_point last_;
    std::chrono::nanoseconds lastRan_;
    std::array<Delivery, deepest> deliveries_{};
    int depth_ = 0;
    std::unique_ptr<StackSampler> sampler_;
};

}  // namespace ferrowind
