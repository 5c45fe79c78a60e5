#pragma once
#include <functional>
#include <memory>
#include <optional>
#include <stop_token>
#include <utility>

#include "Ferrowind/Model/BackgroundWork.hpp"
#include "SablemereCore/History/SnapshotReadingBudget.hpp"
#include "SablemereCore/Platform/MemoryTrim.hpp"
#include "SablemereCore/Platform/WorkStop.hpp"

namespace ferrowind {

/// The work of an answer, run off the GUI thread for an asker who may stop waiting for it (a client of the
/// agent socket that hangs up, an agent that gave up and asks again). Once `askerGone` is requested the work
/// is cancelled: queued, it never starts; waiting for its turn (when it passes its token to the turn), it
/// leaves the line; under way, its long steps end at their next look (`WorkStop`) and give back their turn
/// and what they read; nothing is delivered. Whoever asked again is then served as if it had asked once.
class AnswerWork {
public:
    AnswerWork() = delete;

    template <class Result>
    static WorkHandle run(std::stop_token askerGone, QObject* context, std::function<Result(std::stop_token)> work,
                          std::function<void(Result)> deliver) {
        // Kept by the delivery, which lives until the work has ended, delivered or not.
        auto link = std::make_shared<std::optional<std::stop_callback<std::function<void()>>>>();
        const WorkHandle handle = BackgroundWork::run<Result>(
            WorkPriority::userInitiated, context,
            std::function<Result(std::stop_token)>([work = std::move(work)](std::stop_token stop) {
                const Ended ended;
                // The thread's stop of now is the quit's: the answer's looks at both.
                const sablemere::WorkStop::Scope scope(
                    [stop, quit = sablemere::SnapshotReadingBudget::process().workHereStopsCheck()] {
                        return stop.stop_requested() || (quit && quit());
                    });
                return work(stop);
            }),
            std::function<void(Result)>([link, deliver = std::move(deliver)](Result result) {
                // Delivered, the work has ended: nothing is left to stop.
                link->reset();
                deliver(std::move(result));
            }));
        if (askerGone.stop_possible()) {
            link->emplace(std::move(askerGone), std::function<void()>([handle] { handle.cancel(); }));
        }
        return handle;
    }

private:
    /// What an answer decoded is freed by the time its work ends, much of it in small blocks the C library
    /// keeps: a trim follows, however the work ended, so that the memory goes back to the system.
    struct Ended {
        ~Ended() { sablemere::MemoryTrim::release(std::make_shared<const bool>(true)); }
    };
};

}  // namespace ferrowind
