#include "SablemereCore/History/SnapshotReadingBudget.hpp"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <cstdio>
#include <fstream>
#include <functional>
#include <memory>
#include <mutex>
#include <sstream>
#include <string>
#include <string_view>
#include <thread>
#include <utility>

#include "SablemereCore/History/SnapshotReadingCost.hpp"
#include "SablemereCore/Platform/Logger.hpp"
#include "SablemereCore/Platform/MainExecutor.hpp"
#include "SablemereCore/Platform/ProcessState.hpp"
#include "SablemereCore/Platform/WorkStop.hpp"

namespace sablemere {

namespace {

/// The turn each thread reads within; null outside any.
thread_local SnapshotReadingBudget::Turn* currentTurn = nullptr;
/// The innermost step of a turn on each thread; null outside any.
thread_local SnapshotReadingBudget::Turn::Step* currentStep = nullptr;
/// Whether each thread's readings outside a turn are dropped as read (`DroppedAsRead`).
thread_local bool droppedAsRead = false;

/// Turns' identities, counted across every budget of the process.
std::atomic<std::uint64_t> turnsMade{0};

// For whoever looks into the log: the answer of the work that was refused says so in its own words, so the
// line is kept for debugging and never lands beside that answer. It names the parts of what was needed, to the
// byte, so that a refusal that should not have been tells whether the reading's estimate or what its turn held
// was wrong.
void logRefusal(const SnapshotReadingBudget::Refusal& refusal) {
    using Reason = SnapshotReadingBudget::Refusal::Reason;
    const auto bytes = [](std::uint64_t count) { return std::to_string(count) + " bytes"; };
    const std::string why = refusal.reason == Reason::neverFits    ? "which it never fits"
                            : refusal.reason == Reason::besideKept ? "not beside what long-lived holders keep"
                                                                   : "not beside what is held now, where no reading waits";
    log(LogCategory::history, LogLevel::debug,
        "a snapshot was not read for want of memory, " + why + ": this reading takes " + bytes(refusal.reading) +
            " and its work holds " + bytes(refusal.held) + ", together " + bytes(refusal.needed) + " of the " +
            bytes(refusal.total) + " that snapshot readings may take; long-lived holders keep " + bytes(refusal.kept));
}

std::string_view useName(SnapshotReadingCost::Use use) {
    using Use = SnapshotReadingCost::Use;
    switch (use) {
        case Use::decode: return "decode";
        case Use::compare: return "compare";
        case Use::rebuild: return "rebuild";
        case Use::compareAndRebuild: return "compare and rebuild";
        case Use::shown: return "shown";
        case Use::everything: return "every use";
        case Use::history: return "history";
    }
    return "every use";
}

}  // namespace

SnapshotReadingBudget::Reservation::Reservation(Reservation&& other) noexcept
    : budget_(std::exchange(other.budget_, nullptr)),
      bytes_(std::exchange(other.bytes_, 0)),
      ticket_(other.ticket_),
      kept_(std::exchange(other.kept_, false)) {}

auto SnapshotReadingBudget::Reservation::operator=(Reservation&& other) noexcept -> Reservation& {
    if (this != &other) {
        release();
        budget_ = std::exchange(other.budget_, nullptr);
        bytes_ = std::exchange(other.bytes_, 0);
        ticket_ = other.ticket_;
        kept_ = std::exchange(other.kept_, false);
    }
    return *this;
}

bool SnapshotReadingBudget::Reservation::tryGrowTo(std::uint64_t bytes) {
    if (bytes <= bytes_) return true;
    if (!budget_ || !budget_->tryGrow(*this, bytes)) return false;
    bytes_ = bytes;
    return true;
}

bool SnapshotReadingBudget::Reservation::waitToGrowTo(std::uint64_t bytes) {
    SnapshotReadingBudget* const budget = budget_;
    if (!budget) return false;
    const bool kept = kept_;
    release();
    auto again = budget->reserveInLine(bytes, ticket_);
    if (!again) return false;
    *this = std::move(*again);
    if (kept) keep();
    return true;
}

void SnapshotReadingBudget::Reservation::shrinkTo(std::uint64_t bytes) {
    if (!budget_ || bytes >= bytes_) return;
    budget_->give(bytes_ - bytes, kept_);
    bytes_ = bytes;
}

void SnapshotReadingBudget::Reservation::keep() {
    if (kept_ || !budget_) return;
    kept_ = true;
    budget_->keep(bytes_);
}

void SnapshotReadingBudget::Reservation::release() {
    if (budget_ && bytes_ > 0) budget_->give(bytes_, kept_);
    bytes_ = 0;
}

SnapshotReadingBudget::Turn::Turn(SnapshotReadingBudget& budget) : Turn(std::stop_token(), budget) {}

SnapshotReadingBudget::Turn::Turn(std::stop_token stop, SnapshotReadingBudget& budget)
    : Turn(SnapshotReadingCost::Use::everything, std::move(stop), budget) {}

SnapshotReadingBudget::Turn::Turn(SnapshotReadingCost::Use use, std::stop_token stop, SnapshotReadingBudget& budget)
    : budget_(budget), previous_(currentTurn), identity_(turnsMade.fetch_add(1, std::memory_order_relaxed)),
      use_(use) {
    if (Turn* const outer = current(budget)) {
        outer_ = outer;
        // What the outer turn reads from now on may be put to this one's use too.
        SnapshotReadingCost::Use was = outer->use_.load(std::memory_order_relaxed);
        while (!outer->use_.compare_exchange_weak(was, SnapshotReadingCost::widest(was, use), std::memory_order_relaxed)) {}
        return;
    }
    owns_ = true;
    if (neverWaits(nullptr)) {
        // Its readings never wait, so no reading can wait for them to end while they wait in turn: the turn
        // needs no place in line.
        beside_ = true;
        currentTurn = this;
        return;
    }
    bool closed = false;
    {
        std::unique_lock lock(budget.mutex_);
        const std::uint64_t mine = budget.nextTurn_++;
        budget.turnsWaiting_.insert(mine);
        const bool given = budget.turnEnded_.wait(lock, stop, [&] {
            return budget.closed_ || (!budget.turnRuns_ && *budget.turnsWaiting_.begin() == mine);
        });
        budget.turnsWaiting_.erase(mine);
        closed = budget.closed_;
        if (given && !closed) budget.turnRuns_ = true;
        if (!given || closed) {
            lock.unlock();
            // The next in line may be the one behind this.
            budget.turnEnded_.notify_all();
            refuse(closed);
            return;
        }
    }
    // Another process's turn is waited for only once this one's has come, so that a process holds at most one
    // place in the shared line. The descriptor stays open for the process once made.
    if (!budget.takeSharedTurn(stop)) {
        {
            const std::lock_guard lock(budget.mutex_);
            budget.turnRuns_ = false;
            closed = budget.closed_;
        }
        budget.turnEnded_.notify_all();
        refuse(closed);
        return;
    }
    {
        const std::lock_guard lock(budget.mutex_);
        budget.running_ = this;
    }
    currentTurn = this;
}

void SnapshotReadingBudget::Turn::refuse(bool closed) {
    owns_ = false;
    if (!closed) return;
    // Work refused at the quit reads nothing: it holds the turn's place as a turn that runs beside the line, so
    // that its readings find it and are refused rather than read outside any turn.
    owns_ = true;
    beside_ = true;
    shut_ = true;
    currentTurn = this;
}

SnapshotReadingBudget::Turn::~Turn() {
    if (!owns_) return;
    currentTurn = previous_;
    std::uint64_t most = 0;
    {
        const std::lock_guard lock(budget_.mutex_);
        most = mostHeld_;
        budget_.reserved_ -= held_;
        held_ = 0;
        stepsHeld_ = 0;
        if (budget_.running_ == this) budget_.running_ = nullptr;
    }
    if (!beside_) {
        if (budget_.turnLock_.valid()) ::flock(budget_.turnLock_.get(), LOCK_UN);
        {
            const std::lock_guard lock(budget_.mutex_);
            budget_.turnRuns_ = false;
        }
        budget_.turnEnded_.notify_all();
    }
    budget_.freed_.notify_all();
    // What the budget counted the turn's work to take, to set beside what the process was seen to take.
    if (most > 0) {
        log(LogCategory::performance, LogLevel::debug,
            "a turn of snapshot readings counted for " + std::string(useName(use())) + " held at most " +
                std::to_string(most) + " bytes at once");
    }
}

std::uint64_t SnapshotReadingBudget::Turn::held() const {
    if (outer_) return outer_->held();
    const std::lock_guard lock(budget_.mutex_);
    return held_;
}

std::uint64_t SnapshotReadingBudget::Turn::mostHeld() const {
    if (outer_) return outer_->mostHeld();
    const std::lock_guard lock(budget_.mutex_);
    return mostHeld_;
}

bool SnapshotReadingBudget::Turn::refusedReading() const { return refusal().has_value(); }

auto SnapshotReadingBudget::Turn::refusal() const -> std::optional<Refusal> {
    if (outer_) return outer_->refusal();
    const std::lock_guard lock(budget_.mutex_);
    return refused_;
}

void SnapshotReadingBudget::Turn::hold(Reservation&& reservation) {
    if (outer_) return outer_->hold(std::move(reservation));
    // A turn left before it was given holds nothing: the reservation stays the caller's.
    if (!owns_) return;
    budget_.holdInTurn(*this, std::move(reservation), Step::current(budget_));
}

auto SnapshotReadingBudget::Turn::keep() -> Reservation {
    if (outer_) return outer_->keep();
    return budget_.takeFromTurn(*this, true);
}

auto SnapshotReadingBudget::Turn::handOff() -> Reservation {
    if (outer_) return outer_->handOff();
    return budget_.takeFromTurn(*this, false);
}

auto SnapshotReadingBudget::Turn::current(const SnapshotReadingBudget& budget) -> Turn* {
    Turn* turn = currentTurn;
    while (turn && turn->outer_) turn = turn->outer_;
    return turn && &turn->budget_ == &budget ? turn : nullptr;
}

SnapshotReadingCost::Use SnapshotReadingBudget::Turn::use() const {
    if (outer_) return outer_->use();
    return use_.load(std::memory_order_relaxed);
}

SnapshotReadingBudget::Turn::Joined::Joined(Turn* turn, Step* step)
    : previousTurn_(std::exchange(currentTurn, turn)), previousStep_(std::exchange(currentStep, step)) {}

SnapshotReadingBudget::Turn::Joined::~Joined() {
    currentTurn = previousTurn_;
    currentStep = previousStep_;
}

SnapshotReadingBudget::Turn::Step::Step(SnapshotReadingBudget& budget) : turn_(Turn::current(budget)) {
    if (!turn_) return;
    previous_ = std::exchange(currentStep, this);
}

SnapshotReadingBudget::Turn::Step::~Step() {
    if (!turn_) return;
    currentStep = previous_;
    giveBackBeyond(0);
}

void SnapshotReadingBudget::Turn::Step::giveBackBeyond(std::uint64_t bytes) {
    SnapshotReadingBudget& budget = turn_->budget_;
    {
        const std::lock_guard lock(budget.mutex_);
        const std::uint64_t beyond = held_ > bytes ? held_ - bytes : 0;
        held_ -= beyond;
        turn_->held_ -= beyond;
        turn_->stepsHeld_ -= beyond;
        budget.reserved_ -= beyond;
    }
    budget.freed_.notify_all();
}

std::uint64_t SnapshotReadingBudget::Turn::Step::held() const {
    if (!turn_) return 0;
    const std::lock_guard lock(turn_->budget_.mutex_);
    return held_;
}

void SnapshotReadingBudget::Turn::Step::leaveToTurn() {
    if (!turn_) return;
    const std::lock_guard lock(turn_->budget_.mutex_);
    if (previous_ && previous_->turn_ == turn_) previous_->held_ += held_;
    else turn_->stepsHeld_ -= held_;
    held_ = 0;
}

void SnapshotReadingBudget::Turn::Step::leaveToTurn(std::uint64_t bytes) {
    if (!turn_) return;
    giveBackBeyond(bytes);
    leaveToTurn();
}

auto SnapshotReadingBudget::Turn::Step::keep() -> Reservation {
    if (!turn_) return {};
    SnapshotReadingBudget& budget = turn_->budget_;
    std::uint64_t bytes = 0;
    {
        const std::lock_guard lock(budget.mutex_);
        bytes = std::exchange(held_, 0);
        turn_->held_ -= bytes;
        turn_->stepsHeld_ -= bytes;
        budget.kept_ += bytes;
    }
    budget.freed_.notify_all();
    Reservation taken(&budget, bytes, 0);
    taken.kept_ = true;
    return taken;
}

auto SnapshotReadingBudget::Turn::Step::current(const SnapshotReadingBudget& budget) -> Step* {
    Turn* const turn = Turn::current(budget);
    return turn && currentStep && currentStep->turn_ == turn ? currentStep : nullptr;
}

SnapshotReadingBudget& SnapshotReadingBudget::process() {
    // Never destroyed: a decode on a pool thread may still hold a reservation while the exit handlers run.
    static SnapshotReadingBudget* const budget = new SnapshotReadingBudget(SnapshotReadingCost::budget());
    return *budget;
}

std::uint64_t SnapshotReadingBudget::total() const {
    const std::lock_guard lock(mutex_);
    return total_;
}

void SnapshotReadingBudget::setTotal(std::uint64_t total) {
    {
        const std::lock_guard lock(mutex_);
        total_ = total;
    }
    freed_.notify_all();
}

void SnapshotReadingBudget::shareTurnsThrough(const std::filesystem::path& lockFile) {
    shareTurnsThrough(lockFile, OtherProcessWait{});
}

void SnapshotReadingBudget::shareTurnsThrough(const std::filesystem::path& lockFile, OtherProcessWait wait) {
    FileDescriptor opened(::open(lockFile.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600));
    const std::lock_guard lock(mutex_);
    if (opened.valid()) turnLock_ = std::move(opened);
    otherWait_ = std::move(wait);
}

namespace {

/// Told once the lock on a file is free: a thread of its own waits for it in the kernel, on an opening of the file
/// of its own, and lets go of it as soon as it has it. The kernel's wait ends with no bound and no stop request,
/// so the thread is left to it when whoever watched stops caring; it ends once the holder lets go.
class LockRelease {
public:
    /// None when the file cannot be opened again.
    static std::shared_ptr<LockRelease> watch(int descriptor) {
        // Opened anew through the descriptor's link: a lock of the file on another opening is another's.
        const std::string link = "/proc/self/fd/" + std::to_string(descriptor);
        FileDescriptor second(::open(link.c_str(), O_RDWR | O_CLOEXEC));
        if (!second.valid()) return nullptr;
        auto release = std::make_shared<LockRelease>();
        std::thread([release, second = std::move(second)] {
            while (::flock(second.get(), LOCK_EX) != 0 && errno == EINTR) {
            }
            ::flock(second.get(), LOCK_UN);
            {
                const std::lock_guard lock(release->mutex_);
                release->free_ = true;
            }
            release->changed_.notify_all();
        }).detach();
        return release;
    }

    /// Sleeps until the lock is free, `until`, a stop request or `ends` holds (looked at whenever woken).
    void waitUntil(std::chrono::steady_clock::time_point until, std::stop_token stop, const std::function<bool()>& ends) {
        std::unique_lock lock(mutex_);
        changed_.wait_until(lock, stop, until, [&] { return free_ || ends(); });
    }
    bool isFree() {
        const std::lock_guard lock(mutex_);
        return free_;
    }

private:
    std::mutex mutex_;
    std::condition_variable_any changed_;
    bool free_ = false;
};

}  // namespace

bool SnapshotReadingBudget::takeSharedTurn(std::stop_token stop) {
    // Set before any turn is asked for, and never again: read without the lock.
    if (!turnLock_.valid()) return true;
    const int descriptor = turnLock_.get();
    // Reading the holder's state takes a look into /proc: a few times a second tells a stop soon enough.
    constexpr std::chrono::milliseconds stateInterval{100};
    // Where the file cannot be watched, the lock is asked for again after pauses that grow to a small fraction of
    // a turn, so that a turn given up by another is taken soon.
    constexpr std::chrono::milliseconds longestPause{20};
    using Clock = std::chrono::steady_clock;
    const auto started = Clock::now();
    // Plain time points with flags: GCC's optimiser takes optional ones for uninitialised here.
    Clock::time_point lastLook = started, stoppedSince = started;
    bool looked = false, seenStopped = false;
    std::chrono::milliseconds pause{1};
    bool told = false;
    // The wait sleeps until the lock is free or its next look at the holder is due, never asking in between.
    std::shared_ptr<LockRelease> release;
    while (true) {
        if (::flock(descriptor, LOCK_EX | LOCK_NB) == 0) return true;
        // A lock the system will not give for another reason leaves the turns to this process, as a lock file
        // that cannot be opened does.
        if (errno != EWOULDBLOCK && errno != EINTR) return true;
        const auto now = Clock::now();
        const auto waited = now - started;
        if (!looked || now - lastLook >= stateInterval || (!told && waited >= otherWait_.reportAfter)) {
            looked = true;
            lastLook = now;
            const auto holder = lockHolder(descriptor);
            if (!told && waited >= otherWait_.reportAfter) {
                told = true;
                if (otherWait_.waiting) otherWait_.waiting(holder);
            }
            // A holder the system does not name is waited for as one that runs: only the outer bound ends it.
            const bool stopped = holder && processState(holder->pid) == ProcessState::stopped;
            if (!stopped) {
                seenStopped = false;
            } else if (!seenStopped) {
                seenStopped = true;
                stoppedSince = now;
            }
            const auto giveUp = [&](OtherProcessWait::GiveUp why) {
                if (otherWait_.gaveUp) otherWait_.gaveUp(holder, why);
                return false;
            };
            if (seenStopped && now - stoppedSince >= otherWait_.stoppedBound) {
                return giveUp(OtherProcessWait::GiveUp::holderStopped);
            }
            if (waited >= otherWait_.runningBound) return giveUp(OtherProcessWait::GiveUp::pastBound);
        }
        // A release already told was taken by another: the next one is watched for.
        if (!release || release->isFree()) release = LockRelease::watch(descriptor);
        if (release) {
            const auto nextLook = lastLook + stateInterval;
            const auto report = told ? nextLook : std::min(nextLook, started + otherWait_.reportAfter);
            release->waitUntil(report, stop, [this, &stop] { return stop.stop_requested() || isClosed(); });
            if (stop.stop_requested() || isClosed()) return false;
            continue;
        }
        std::unique_lock lock(mutex_);
        if (turnEnded_.wait_for(lock, stop, pause, [&] { return stop.stop_requested() || closed_; })) return false;
        pause = std::min(pause * 2, longestPause);
    }
}

std::optional<SnapshotReadingBudget::TurnHolder> SnapshotReadingBudget::lockHolder(int descriptor) {
    struct stat file {};
    if (::fstat(descriptor, &file) != 0) return std::nullopt;
    // "1: FLOCK  ADVISORY  WRITE 1234 08:02:131 0 EOF"; a waiter's line has "->" after its number. The device
    // is the file system's own, which a file system of subvolumes may not report as the file's: the inode
    // alone names the file where no line names both.
    char device[32];
    std::snprintf(device, sizeof device, "%02x:%02x", ::major(file.st_dev), ::minor(file.st_dev));
    const std::string inode = ":" + std::to_string(file.st_ino);
    std::optional<long> exact, byInode;
    std::ifstream locks("/proc/locks");
    for (std::string line; std::getline(locks, line);) {
        std::istringstream words(line);
        std::string number, kind, advisory, access, identity;
        long pid = 0;
        if (!(words >> number >> kind) || kind == "->") continue;
        if (!(words >> advisory >> access >> pid >> identity) || pid <= 0) continue;
        if (!identity.ends_with(inode)) continue;
        if (identity == device + inode) exact = exact.value_or(pid);
        byInode = byInode.value_or(pid);
    }
    const auto pid = exact ? exact : byInode;
    if (!pid) return std::nullopt;
    TurnHolder holder{static_cast<int>(*pid), {}};
    std::ifstream command("/proc/" + std::to_string(*pid) + "/comm");
    std::getline(command, holder.name);
    return holder;
}

void SnapshotReadingBudget::close() {
    {
        const std::lock_guard lock(mutex_);
        closed_ = true;
    }
    freed_.notify_all();
    turnEnded_.notify_all();
}

std::function<bool()> SnapshotReadingBudget::workHereStopsCheck() const {
    // Decided here, on the thread whose work it is: a thread the work is shared out to is never the main
    // thread and holds no turn, so `workHereStops` asked there would stop the main thread's work too. The
    // thread's own stop (`WorkStop`: whoever asked for the work has gone) holds there as well.
    auto asked = WorkStop::current();
    if (!readingsHereStop()) return asked;
    if (!asked) return [this] { return isClosed(); };
    return [this, asked = std::move(asked)] { return isClosed() || asked(); };
}

void SnapshotReadingBudget::refuseBeyondTotal(std::uint64_t bytes) {
    Turn* const turn = Turn::current(*this);
    std::unique_lock lock(mutex_);
    const std::uint64_t held = turn ? turn->held_ : 0;
    const Refusal refusal{Refusal::Reason::neverFits, bytes > UINT64_MAX - held ? UINT64_MAX : bytes + held, total_, kept_,
                          bytes, held};
    const bool tell = noteRefusal(turn, refusal);
    lock.unlock();
    if (tell) logRefusal(refusal);
}

bool SnapshotReadingBudget::growHere(std::uint64_t bytes) {
    Turn* const turn = Turn::current(*this);
    if (!turn || bytes == 0 || turn->use() == SnapshotReadingCost::Use::everything) return true;
    std::optional<Reservation> more = reserve(bytes);
    if (!more) return false;
    turn->hold(std::move(*more));
    return true;
}

bool SnapshotReadingBudget::noteRefusal(Turn* turn, Refusal refusal) {
    ++refusals_;
    // Told once for each turn's work: the rest of its refusals say nothing new.
    if (!turn) return true;
    const bool first = !turn->refused_;
    if (first || refusal.reason == Refusal::Reason::neverFits) turn->refused_ = refusal;
    return first;
}

bool SnapshotReadingBudget::neverWaits(const Turn* turn) {
    return (turn && turn->beside_) || mainExecutor().isMainThread();
}

SnapshotReadingCost::Use SnapshotReadingBudget::useHere() const {
    const Turn* const turn = Turn::current(*this);
    if (turn) return turn->use();
    return droppedAsRead ? SnapshotReadingCost::Use::decode : SnapshotReadingCost::Use::everything;
}

SnapshotReadingBudget::DroppedAsRead::DroppedAsRead() : previous_(std::exchange(droppedAsRead, true)) {}

SnapshotReadingBudget::DroppedAsRead::~DroppedAsRead() { droppedAsRead = previous_; }

std::string SnapshotReadingBudget::sharingGroup() const {
    if (const Turn* const turn = Turn::current(*this)) {
        return "turn " + std::to_string(turn->identity_);
    }
    // A reading counted for a decode alone shares with no reading counted for more.
    std::string group = neverWaits(nullptr) ? "main" : "";
    if (droppedAsRead) group += " dropped as read";
    return group;
}

auto SnapshotReadingBudget::placeOf(const Turn* turn, std::uint64_t ticket) const -> Place {
    return Place{turn == nullptr || turn != running_, ticket};
}

bool SnapshotReadingBudget::aheadWaits(const Place& place) const {
    return !waiting_.empty() && *waiting_.begin() < place;
}

std::optional<SnapshotReadingBudget::Reservation> SnapshotReadingBudget::reserve(std::uint64_t bytes) {
    std::uint64_t ticket = 0;
    {
        const std::lock_guard lock(mutex_);
        ticket = nextTicket_++;
    }
    return reserveInLine(bytes, ticket);
}

std::optional<SnapshotReadingBudget::Reservation> SnapshotReadingBudget::reserveInLine(std::uint64_t bytes,
                                                                                      std::uint64_t ticket) {
    Turn* const turn = Turn::current(*this);
    const bool mayWait = !neverWaits(turn);
    std::unique_lock lock(mutex_);
    bool fits = false;
    const bool shut = turn && turn->shut_;
    // What may never come back to this reading: what long-lived holders keep and, within a turn, what the turn
    // itself holds.
    const auto held = [&] { return turn ? turn->held_ : 0; };
    if (shut) {
        fits = false;
    } else if (!mayWait || closed_) {
        fits = bytes <= total_ && reserved_ <= total_ - bytes;
    } else {
        // A reading of the running turn stays first in line for as long as it waits: the turn cannot end
        // while its own reading waits.
        const Place place = placeOf(turn, ticket);
        waiting_.insert(place);
        while (!closed_) {
            if (bytes > total_ || kept_ + held() > total_ - bytes) break;
            if (!aheadWaits(place) && reserved_ <= total_ - bytes) {
                fits = true;
                break;
            }
            freed_.wait(lock);
        }
        waiting_.erase(place);
    }
    std::optional<Refusal> refused;
    if (fits) {
        reserved_ += bytes;
        peak_ = std::max(peak_, reserved_);
    } else {
        const std::uint64_t needed = bytes > UINT64_MAX - held() ? UINT64_MAX : bytes + held();
        const auto reason = needed > total_ ? Refusal::Reason::neverFits
                            : mayWait && !closed_ ? Refusal::Reason::besideKept
                                                  : Refusal::Reason::besideHeld;
        refused = Refusal{reason, needed, total_, kept_, bytes, held()};
    }
    const bool tell = refused && noteRefusal(turn, *refused);
    lock.unlock();
    // The next in line may fit beside this one, or wait no longer behind a reading that was refused.
    if (mayWait) freed_.notify_all();
    if (tell) logRefusal(*refused);
    if (!fits) return std::nullopt;
    return Reservation(this, bytes, ticket);
}

bool SnapshotReadingBudget::tryGrow(const Reservation& reservation, std::uint64_t to) {
    const Turn* const turn = reservation.kept_ ? nullptr : Turn::current(*this);
    const bool mayWait = !reservation.kept_ && !neverWaits(turn);
    const std::lock_guard lock(mutex_);
    const std::uint64_t others = reserved_ - reservation.bytes_;
    if (to > total_ || others > total_ - to) return false;
    // A reading that grows past one waiting ahead of it would keep that one waiting for as long as readings
    // come; it gives back and takes its place in line instead. One that never waits has no place in line.
    if (mayWait && aheadWaits(placeOf(turn, reservation.ticket_))) return false;
    reserved_ += to - reservation.bytes_;
    if (reservation.kept_) kept_ += to - reservation.bytes_;
    peak_ = std::max(peak_, reserved_);
    return true;
}

void SnapshotReadingBudget::give(std::uint64_t bytes, bool kept) {
    {
        const std::lock_guard lock(mutex_);
        reserved_ -= bytes;
        if (kept) kept_ -= bytes;
    }
    freed_.notify_all();
}

void SnapshotReadingBudget::keep(std::uint64_t bytes) {
    {
        const std::lock_guard lock(mutex_);
        kept_ += bytes;
    }
    // Readings that waited for room a long-lived holder now keeps may never have it: they look again, and
    // are refused.
    freed_.notify_all();
}

void SnapshotReadingBudget::holdInTurn(Turn& turn, Reservation&& reservation, Turn::Step* step) {
    if (reservation.budget_ != this || reservation.bytes_ == 0) return;
    {
        const std::lock_guard lock(mutex_);
        if (reservation.kept_) kept_ -= reservation.bytes_;
        turn.held_ += reservation.bytes_;
        turn.mostHeld_ = std::max(turn.mostHeld_, turn.held_);
        if (step) {
            step->held_ += reservation.bytes_;
            turn.stepsHeld_ += reservation.bytes_;
        }
    }
    reservation.budget_ = nullptr;
    reservation.bytes_ = 0;
    reservation.kept_ = false;
    freed_.notify_all();
}

auto SnapshotReadingBudget::takeFromTurn(Turn& turn, bool kept) -> Reservation {
    std::uint64_t bytes = 0;
    {
        const std::lock_guard lock(mutex_);
        bytes = turn.held_ - turn.stepsHeld_;
        turn.held_ = turn.stepsHeld_;
        if (kept) kept_ += bytes;
    }
    if (kept) freed_.notify_all();
    Reservation taken(this, bytes, 0);
    taken.kept_ = kept;
    return taken;
}

std::uint64_t SnapshotReadingBudget::reserved() const {
    const std::lock_guard lock(mutex_);
    return reserved_;
}

std::uint64_t SnapshotReadingBudget::kept() const {
    const std::lock_guard lock(mutex_);
    return kept_;
}

std::uint64_t SnapshotReadingBudget::peakReserved() const {
    const std::lock_guard lock(mutex_);
    return peak_;
}

void SnapshotReadingBudget::resetPeak() {
    const std::lock_guard lock(mutex_);
    peak_ = reserved_;
}

std::size_t SnapshotReadingBudget::waiting() const {
    const std::lock_guard lock(mutex_);
    return waiting_.size();
}

std::uint64_t SnapshotReadingBudget::refusals() const {
    const std::lock_guard lock(mutex_);
    return refusals_;
}

}  // namespace sablemere
