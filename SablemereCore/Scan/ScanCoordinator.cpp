/*
 * Runs one scan at a time and delivers the outcome of the newest submission only. A new job
 * cancels the running scan and waits in a single slot until that scan has ended. The end of a scan
 * is posted to the main thread, where `complete` frees the running slot, starts the waiting job
 * and delivers the outcome if its generation is still current. The state has no lock and relies on
 * being used on the main thread.
 */
#include "SablemereCore/Scan/ScanCoordinator.hpp"

#include <utility>

#include "SablemereCore/Platform/Clock.hpp"
#include "SablemereCore/Platform/MainExecutor.hpp"
#include "SablemereCore/Scan/FileScanner.hpp"
#include "SablemereCore/Scan/ScanCoverage.hpp"

namespace sablemere {

struct ScanCoordinator::State {
    std::int64_t generation = 0;
    std::optional<Job> running;
    std::optional<Job> queued;
    std::optional<Job> currentJob;

    static void startJob(const std::shared_ptr<State>& state, Job job);
    void complete(std::int64_t generation, ScanOutcome outcome, const std::shared_ptr<State>& self);
};

void ScanCoordinator::State::startJob(const std::shared_ptr<State>& state, Job job) {
    // Copied first, because `job` is moved into the state before the scan starts.
    const std::int64_t generation = job.generation;
    const std::shared_ptr<FileScanner> scanner = job.scanner;
    state->running = std::move(job);
    std::weak_ptr<State> weak = state;
    scanner->start([weak, generation](ScanOutcome outcome) {
        // On the scan's own thread: hop to the main thread before touching the coordinator.
        mainExecutor().post([weak, generation, outcome = std::move(outcome)]() mutable {
            // The coordinator may be gone by now, and then the outcome is dropped. Otherwise the
            // locked pointer keeps the state alive even if `deliver` destroys the coordinator.
            if (auto state = weak.lock()) state->complete(generation, std::move(outcome), state);
        });
    });
}

void ScanCoordinator::State::complete(std::int64_t finished, ScanOutcome outcome, const std::shared_ptr<State>& self) {
    std::optional<Job> done = std::exchange(running, std::nullopt);
    Deliver deliver;
    // If job 2 was submitted while scan 1 ran, `generation` is 2 when scan 1 ends: its outcome is
    // dropped and job 2 starts.
    if (finished == generation && currentJob && currentJob->generation == finished) {
        deliver = std::move(currentJob->deliver);
        currentJob.reset();
    }
    if (queued) {
        Job next = std::move(*queued);
        queued.reset();
        startJob(self, std::move(next));
    }
    // Comes last, when the slots are settled, so that `deliver` can submit another scan from here.
    if (deliver) deliver(std::move(outcome));
}

ScanCoordinator::ScanCoordinator() : state_(std::make_shared<State>()) {}

ScanCoordinator::~ScanCoordinator() = default;

std::shared_ptr<FileScanner> ScanCoordinator::submit(std::shared_ptr<FileScanner> scanner, Deliver deliver) {
    assertMainThread("ScanCoordinator::submit");
    State& state = *state_;
    const std::int64_t generation = ++state.generation;
    Job job{scanner, generation, std::move(deliver)};
    state.currentJob = job;
    if (state.running) {
        state.running->scanner->cancel();
        // Replaces a job already waiting, whose `deliver` is then never called.
        state.queued = std::move(job);
    } else {
        State::startJob(state_, std::move(job));
    }
    return scanner;
}

void ScanCoordinator::cancel() {
    assertMainThread("ScanCoordinator::cancel");
    State& state = *state_;
    if (!state.currentJob) return;
    if (state.queued && state.queued->generation == state.currentJob->generation) {
        // The waiting job never started: answer it now. The older scan, already asked to stop, ends
        // without an answer and nothing starts after it.
        Deliver deliver = std::move(state.currentJob->deliver);
        state.queued.reset();
        state.currentJob.reset();
        const Date now = SystemClock().now();
        if (deliver) deliver(ScanOutcome(ScanOutcome::Stopped{}, nullptr, now, now, 0));
        return;
    }
    // The generation stays the same, so the stopped scan's outcome still reaches `deliver` through
    // `complete`.
    state.currentJob->scanner->cancel();
}

void ScanCoordinator::cancelAll() {
    assertMainThread("ScanCoordinator::cancelAll");
    State& state = *state_;
    // Makes the running scan's generation stale, so no `deliver` is called for it. `running` stays
    // set until that scan ends, and a job submitted meanwhile waits for it.
    ++state.generation;
    if (state.running) state.running->scanner->cancel();
    state.queued.reset();
    state.currentJob.reset();
}

std::shared_ptr<FileScanner> ScanCoordinator::currentScanner() const {
    return state_->currentJob ? state_->currentJob->scanner : nullptr;
}

bool ScanCoordinator::hasQueuedJob() const { return state_->queued.has_value(); }

std::int64_t ScanCoordinator::generation() const { return state_->generation; }

std::shared_ptr<FileScanner> ScanCoordinator::scan(const FileURL& url, Deliver deliver) {
    auto scanner = FileScanner::make(url, ScanCoverage::defaultCoverage(), ScanWorkers::adaptive(), false,
                                     ScanPriority::userInitiated);
    return submit(std::move(scanner), std::move(deliver));
}

}  // namespace sablemere
