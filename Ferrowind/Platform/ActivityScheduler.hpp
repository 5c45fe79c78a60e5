#pragma once
#include <chrono>
#include <cstdint>
#include <functional>

#include <QObject>

namespace ferrowind {

/// Runs a repeating background activity about once an hour: the next run comes at a random moment
/// between half an hour and an hour after the activity was scheduled or last finished, ten minutes after
/// it deferred itself. A run that falls due while the system asks to hold back is put off by ten minutes.
/// Never two runs at once. GUI thread only.
class ActivityScheduler final : public QObject {
    Q_OBJECT

public:
    enum class Result { finished, deferred };
    using Completion = std::function<void(Result)>;
    /// The activity gets a completion it calls once, later or at once.
    using Activity = std::function<void(Completion)>;
    /// Runs `action` once after `delay` unless `context` is gone; a timer unless a test drives it.
    using Timer = std::function<void(QObject* context, std::chrono::milliseconds delay, std::function<void()> action)>;

    static constexpr std::chrono::seconds interval{3600};
    static constexpr std::chrono::seconds tolerance{1800};
    static constexpr std::chrono::seconds retryDelay{600};

    explicit ActivityScheduler(QObject* parent = nullptr);
    ~ActivityScheduler() override;

    Timer timer;
    /// A number in [0, 1) that places the next run in its window.
    std::function<double()> random;
    /// Whether the system asks background work to hold back now (battery, load).
    std::function<bool()> systemDefers;

    /// Starts the runs; a second call while scheduled does nothing.
    void schedule(Activity activity);
    /// Stops every later run; a run under way finishes, and its result is dropped.
    void invalidate();
    bool isScheduled() const { return scheduled_; }
    bool isRunning() const { return running_; }
    /// What a run asks while it works: true once invalidated, else whether the system defers.
    bool shouldDefer() const;

    /// The wait before the next run after `result`.
    std::chrono::milliseconds delayAfter(Result result) const;

private:
    void arm(std::chrono::milliseconds delay);
    void fire(std::uint64_t generation);

    Activity activity_;
    bool scheduled_ = false;
    bool running_ = false;
    /// Grows with every arming and at invalidation, so a timer armed earlier does nothing.
    std::uint64_t generation_ = 0;
};

}  // namespace ferrowind
