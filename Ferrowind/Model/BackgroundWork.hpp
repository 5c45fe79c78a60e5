#pragma once
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <stop_token>
#include <utility>

class QObject;
class QThreadPool;

namespace ferrowind {

/// The three pools background work runs on. Utility threads run at nice +5, background threads at
/// nice +10 with the idle I/O class.
enum class WorkPriority { userInitiated, utility, background };

/// A handle on one piece of background work. Cancelling asks the work to stop (through its stop token,
/// if it takes one) and makes sure its result is never delivered. An empty handle does nothing.
class WorkHandle {
public:
    WorkHandle() = default;

    void cancel() const;
    bool isCancelled() const;
    /// The result was handed to the receiver (not dropped).
    bool isDelivered() const;
    /// Blocks until the work function has returned (or was skipped, being cancelled before it began).
    /// Only for an owner that must have the work's effects before it goes away.
    void waitUntilFinished() const;
    explicit operator bool() const { return state_ != nullptr; }

private:
    friend class BackgroundWork;
    struct State {
        std::stop_source stop;
        std::atomic<bool> delivered{false};
        std::mutex mutex;
        std::condition_variable finishedChanged;
        bool finished = false;
    };
    explicit WorkHandle(std::shared_ptr<State> state) : state_(std::move(state)) {}

    std::shared_ptr<State> state_;
};

/// Runs a function off the GUI thread and hands its result back as a queued call on the GUI thread, where
/// `context` lives. The result is dropped when `context` is gone by then or the work was cancelled; the
/// receiver makes its own staleness test on top. What must happen in every case belongs in a guard owned by the work
/// function, which is destroyed on the worker thread when the work ends.
class BackgroundWork {
public:
    BackgroundWork() = delete;

    template <class Result>
    static WorkHandle run(WorkPriority priority, QObject* context, std::function<Result(std::stop_token)> work,
                          std::function<void(Result)> deliver) {
        auto result = std::make_shared<std::optional<Result>>();
        auto state = std::make_shared<WorkHandle::State>();
        start(
            priority, context, state,
            [result, work = std::move(work), token = state->stop.get_token()] { result->emplace(work(token)); },
            [result, deliver = std::move(deliver)] {
                if (result->has_value()) deliver(std::move(**result));
            });
        return WorkHandle(std::move(state));
    }

    /// For work that is never cancelled by what it computes: it takes no token.
    template <class Result>
    static WorkHandle run(WorkPriority priority, QObject* context, std::function<Result()> work,
                          std::function<void(Result)> deliver) {
        return run<Result>(
            priority, context, [work = std::move(work)](std::stop_token) { return work(); }, std::move(deliver));
    }

    /// Lets go of `held` on a worker thread. The last holder of a large tree or snapshot gives its memory
    /// back to the system as it lets go, and unmapping hundreds of megabytes keeps a thread busy for tens of
    /// milliseconds: the GUI thread hands such a holder over instead of dropping it. Past `closeAndWait`,
    /// where nothing runs any more, it is let go of at once on the calling thread. Releases have a thread of
    /// their own: queued behind the readings a new result starts, the old one would stay resident, and
    /// counted against the reading budget, while those readings need the room.
    template <class Held>
    static void release(Held held) {
        auto box = std::make_shared<Held>(std::move(held));
        start(releasePool(), WorkPriority::userInitiated, nullptr, std::make_shared<WorkHandle::State>(),
              [box = std::move(box)]() mutable { box.reset(); }, [] {});
    }

    /// The pool of a priority (made on first use, for the life of the process).
    static QThreadPool& pool(WorkPriority priority);
    /// Waits until no work runs in any pool: before the objects the work reads are torn down, at the exit
    /// or between tests.
    static void waitForAll();
    /// Refuses all work from now on and waits until none runs: the last wait of the process, after which
    /// nothing reads what the exit tears down. Refused work never runs and is never delivered; its handle
    /// counts as finished.
    static void closeAndWait();
    /// How many pieces of work the process has handed to the pools: a teardown that must start none can be
    /// checked by it.
    static std::uint64_t startedCount();

private:
    /// What `waitUntilFinished` waits for: the work ran, or will never run.
    static void markFinished(WorkHandle::State& state);
    /// The one thread that lets go of what `release` is handed.
    static QThreadPool& releasePool();
    static void start(WorkPriority priority, QObject* context, std::shared_ptr<WorkHandle::State> state,
                      std::function<void()> work, std::function<void()> deliver);
    static void start(QThreadPool& pool, WorkPriority priority, QObject* context,
                      std::shared_ptr<WorkHandle::State> state, std::function<void()> work,
                      std::function<void()> deliver);
};

}  // namespace ferrowind
