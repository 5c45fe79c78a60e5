/*
 * Runs one activity again and again at randomly spread times, and puts a run off while the system
 * asks for it. schedule() arms a timer, the timer fires the activity, and the activity's
 * completion callback arms the next one. A generation number ties each timer and run to its
 * schedule, so whatever an invalidation left behind does nothing.
 */
#include "Ferrowind/Platform/ActivityScheduler.hpp"

#include "Ferrowind/Platform/SystemConditions.hpp"
#include "SablemereCore/Platform/MainExecutor.hpp"

#include <QPointer>
#include <QTimer>

#include <algorithm>
#include <memory>
#include <random>
#include <utility>

namespace ferrowind {

ActivityScheduler::ActivityScheduler(QObject* parent) : QObject(parent) {
    timer = [](QObject* context, std::chrono::milliseconds delay, std::function<void()> action) {
        QTimer::singleShot(delay, context, std::move(action));
    };
    random = [] {
        static thread_local std::mt19937_64 engine{std::random_device{}()};
        return std::uniform_real_distribution<double>(0.0, 1.0)(engine);
    };
    systemDefers = [] { return SystemConditions().shouldDeferActivity(); };
}

ActivityScheduler::~ActivityScheduler() = default;

void ActivityScheduler::schedule(Activity activity) {
    sablemere::assertMainThread("ActivityScheduler::schedule");
    // A second activity is ignored until invalidate() is called.
    if (scheduled_) return;
    scheduled_ = true;
    activity_ = std::move(activity);
    arm(delayAfter(Result::finished));
}

void ActivityScheduler::invalidate() {
    sablemere::assertMainThread("ActivityScheduler::invalidate");
    scheduled_ = false;
    // Timers already armed cannot be recalled; the new number makes them return without effect.
    ++generation_;
    activity_ = nullptr;
}

bool ActivityScheduler::shouldDefer() const {
    // Also true after an invalidation, so a run still working that asks is told to give way.
    return !scheduled_ || (systemDefers && systemDefers());
}

std::chrono::milliseconds ActivityScheduler::delayAfter(Result result) const {
    if (result == Result::deferred) return retryDelay;
    // The share spreads the delay between tolerance and interval: with 15 and 60 minutes, say, 0
    // gives 15, 0.5 gives 37.5 and 1 gives 60.
    const double share = std::clamp(random ? random() : 0.0, 0.0, 1.0);
    const auto window = std::chrono::milliseconds(interval - tolerance).count();
    return std::chrono::milliseconds(tolerance) + std::chrono::milliseconds(static_cast<std::int64_t>(share * window));
}

void ActivityScheduler::arm(std::chrono::milliseconds delay) {
    const std::uint64_t generation = ++generation_;
    const QPointer<ActivityScheduler> self(this);
    timer(this, delay, [self, generation] {
        if (self) self->fire(generation);
    });
}

void ActivityScheduler::fire(std::uint64_t generation) {
    if (!scheduled_ || generation != generation_) return;
    // A run of before an invalidation may still be working: never two at once.
    if (running_ || shouldDefer()) {
        arm(retryDelay);
        return;
    }
    // Set before the call, because the activity may report its result before it returns.
    running_ = true;
    const QPointer<ActivityScheduler> self(this);
    const std::uint64_t runGeneration = generation_;
    auto done = std::make_shared<bool>(false);
    activity_([self, runGeneration, done](Result result) {
        // Only the first report counts; a repeated one would arm a second timer.
        if (std::exchange(*done, true) || !self) return;
        // Cleared even for an outdated run, or a later schedule would be put off forever.
        self->running_ = false;
        // An invalidation while it ran stopped the runs; a later schedule armed its own.
        if (self->scheduled_ && self->generation_ == runGeneration) self->arm(self->delayAfter(result));
    });
}

}  // namespace ferrowind
