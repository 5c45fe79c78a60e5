#pragma once
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <stop_token>
#include <string>
#include <utility>
#include <vector>

#include "SablemereCore/History/SnapshotReadingCost.hpp"
#include "SablemereCore/Platform/FileDescriptor.hpp"

namespace sablemere {

/// The memory that the snapshots read by the process may take, counted by `SnapshotReadingCost`: what readings
/// are decoding, what the work that read them still holds, and what long-lived holders keep. Without it, each
/// reading would keep to its own budget while several at once, or the snapshots they leave behind, take the
/// machine's memory between them.
///
/// Work that holds snapshots across readings (an answer comparing two, a model reading the result it shows)
/// reads within a `Turn`: turns are served one at a time, in the order they were asked for, and whatever is
/// read within one stays reserved until the turn ends, or until the holder it is handed to (`Turn::keep`)
/// drops it. A reading outside any turn gives its reservation back when it returns, so it suits only work
/// that drops the snapshot straight away.
///
/// A reading waits only for memory that comes back by itself, on whatever thread holds it, without any work
/// queued first: that of readings under way, of the turn running now, and of work a turn handed its snapshots
/// to. A reading that cannot fit beside what long-lived holders keep (and, within a turn, what the turn itself
/// holds) is refused at once, however long it would wait. Waiting readings are served in the order they asked;
/// readings of the running turn go before the others, which wait for the turn anyway.
///
/// The waits that remain, and why each ends by itself:
/// - A reading waits for readings under way, which wait for nothing but room that the running turn's readings
///   are given first, and for the running turn, whose work ends by itself: it waits for no other turn and
///   queues no step on a pool to give its memory back (pools have a thread per processor, which answers
///   waiting for their turns may all hold).
/// - A reading waits for work a turn handed its snapshots to (`Turn::handOff`): work that ends on the thread
///   that holds it, the main thread, which never waits for a turn or for memory. Once the process makes its
///   last wait for its work (`close`), the main thread runs nothing more: no reading waits from then on.
/// - A turn waits for the turn running now in the process, whose work ends by itself, and then for that of
///   another process sharing the lock file, for a bounded time only (`OtherProcessWait`): another process can
///   be stopped in its turn. A stop request ends both waits at once.
/// - A reading that joins another's decode waits for it (`sharingGroup`): one of the same turn, which waits
///   for nothing but room its turn is given first.
///
/// Nothing waits on the main thread, nor within a turn asked for there: such a turn runs beside the line
/// rather than in it, and its readings take the room that is free now or are refused. They cannot wait for
/// each other, and work that waits for them waits for the main thread's own work, which never waits.
///
/// A reading learns its cost in stages (the payload's size, then the header, then the records). It grows
/// its reservation without waiting; when that fails it gives back everything it holds and waits, keeping its
/// place in line, for its cost as now known before it starts again, so that no reading ever waits while it
/// holds a part of the budget another one waits for.
///
/// Thread-safe.
class SnapshotReadingBudget {
public:
    /// Why a reading was refused for want of memory.
    struct Refusal {
        enum class Reason : std::uint8_t {
            /// What it and the snapshots its work holds take together passes the whole budget: it never reads
            /// with this budget, however long it waits.
            neverFits,
            /// It would fit, but not beside what long-lived holders keep.
            besideKept,
            /// Where nothing waits: it does not fit beside what is held now.
            besideHeld,
        };
        Reason reason = Reason::neverFits;
        /// What the reading would have taken, with what its work holds.
        std::uint64_t needed = 0;
        std::uint64_t total = 0;
        /// What long-lived holders kept then.
        std::uint64_t kept = 0;
        /// The parts of `needed`: this reading's cost, and what its turn held already (none outside a turn).
        std::uint64_t reading = 0;
        std::uint64_t held = 0;
        friend bool operator==(const Refusal&, const Refusal&) = default;
    };

    /// The process that holds the turn shared through the lock file, as far as the system tells.
    struct TurnHolder {
        int pid = 0;
        /// Its command name; empty when it cannot be read.
        std::string name;
    };

    /// How a turn waits for another process's turn. The wait follows whether the holder can still move: a process
    /// stopped in its turn (Ctrl-Z) would hold every other for good, while one that runs is reading and ends its
    /// turn by itself. `waiting` is told once the wait passes `reportAfter`. The turn is given up on, `gaveUp`
    /// told why, and the turn not given, as when stopped, once the holder has stayed stopped for `stoppedBound`,
    /// or past `runningBound` in any case, a bound far above any turn.
    struct OtherProcessWait {
        enum class GiveUp : std::uint8_t { holderStopped, pastBound };
        std::chrono::milliseconds reportAfter{1000};
        std::chrono::milliseconds stoppedBound{5000};
        std::chrono::milliseconds runningBound{std::chrono::minutes(30)};
        std::function<void(const std::optional<TurnHolder>&)> waiting;
        std::function<void(const std::optional<TurnHolder>&, GiveUp)> gaveUp;
    };

    /// Part of the budget, held until destroyed.
    class Reservation {
    public:
        Reservation() = default;
        Reservation(Reservation&& other) noexcept;
        Reservation& operator=(Reservation&& other) noexcept;
        Reservation(const Reservation&) = delete;
        Reservation& operator=(const Reservation&) = delete;
        ~Reservation() { release(); }

        std::uint64_t bytes() const { return bytes_; }
        bool isKept() const { return kept_; }
        /// Grows to `bytes` when that fits now and no reading ahead of this one waits; never waits.
        bool tryGrowTo(std::uint64_t bytes);
        /// Gives back what it holds and waits, in its first place in line, until `bytes` fit; false, holding
        /// nothing, when they never can (or, where nothing waits, when they do not fit now).
        bool waitToGrowTo(std::uint64_t bytes);
        /// Gives back what it holds beyond `bytes`: room taken ahead of a cost that stopped short of it.
        void shrinkTo(std::uint64_t bytes);
        /// Marks it held by a long-lived holder, which may never give it back: readings no longer wait for it.
        void keep();
        void release();

    private:
        friend class SnapshotReadingBudget;
        Reservation(SnapshotReadingBudget* budget, std::uint64_t bytes, std::uint64_t ticket)
            : budget_(budget), bytes_(bytes), ticket_(ticket) {}

        SnapshotReadingBudget* budget_ = nullptr;
        std::uint64_t bytes_ = 0;
        /// The reading's place in line, kept when it starts again.
        std::uint64_t ticket_ = 0;
        bool kept_ = false;
    };

    /// `value` held together with `reservation`, which is given back when the last holder of the value
    /// drops it: what a long-lived holder keeps stays counted exactly as long as anything holds it.
    template <class T>
    static std::shared_ptr<const T> holding(T value, Reservation reservation) {
        struct Both {
            T value;
            Reservation reservation;
        };
        auto both = std::make_shared<Both>(Both{std::move(value), std::move(reservation)});
        return std::shared_ptr<const T>(both, &both->value);
    }
    template <class T>
    static std::shared_ptr<const T> holding(T value, std::vector<Reservation> reservations) {
        struct Both {
            T value;
            std::vector<Reservation> reservations;
        };
        auto both = std::make_shared<Both>(Both{std::move(value), std::move(reservations)});
        return std::shared_ptr<const T>(both, &both->value);
    }

    /// The right to hold what is read until the work ends: one turn at a time for the process (and for the
    /// processes sharing a lock file, `shareTurnsThrough`), served in the order asked. Everything read on this
    /// thread, or on a thread that `Joined` it, while it lasts is held until it ends. A turn asked for on a
    /// thread that holds one already is that one.
    ///
    /// The work done within a turn must end by itself, and wait for no other turn: readings of other work
    /// wait for it. A turn asked for on the main thread is given at once, beside the line: its readings, on
    /// whatever thread, never wait.
    class Turn {
    public:
        explicit Turn(SnapshotReadingBudget& budget = SnapshotReadingBudget::process());
        /// Stops waiting for the turn once `stop` is requested: the work is not wanted any more, and leaves the
        /// line rather than hold a thread in it. It then reads outside any turn, and should read nothing.
        Turn(std::stop_token stop, SnapshotReadingBudget& budget = SnapshotReadingBudget::process());
        /// A turn whose readings are put to `use` only, each counted for that use (`SnapshotReadingCost::Use`);
        /// the others count them for every use. Within another turn, it widens that one's use.
        explicit Turn(SnapshotReadingCost::Use use, std::stop_token stop = {},
                      SnapshotReadingBudget& budget = SnapshotReadingBudget::process());
        ~Turn();
        Turn(const Turn&) = delete;
        Turn& operator=(const Turn&) = delete;

        /// What the turn holds so far, and the most it held at once: what the budget counted its work to take.
        std::uint64_t held() const;
        std::uint64_t mostHeld() const;
        /// Whether a reading within it was refused for want of memory: what the work answers then says so,
        /// rather than that the snapshot is missing.
        bool refusedReading() const;
        /// Why, for the first refusal; a refusal that can never fit tells more than one beside what is kept.
        std::optional<Refusal> refusal() const;
        /// Holds `reservation`, a reading's, until the turn ends.
        void hold(Reservation&& reservation);
        /// Hands what the turn holds, but for what its steps under way hold, to a long-lived holder, which
        /// keeps the returned reservation beside what it keeps of the readings; the turn goes on holding what
        /// is read after.
        Reservation keep();

        /// Hands what the turn holds, but for what its steps under way hold, to work that goes on after the turn
        /// with what was read on a thread that never waits for a turn or for memory (an answer written on the
        /// main thread), with nothing queued on a pool before it: readings wait for it as for the turn.
        Reservation handOff();

        /// The turn of `budget` that the calling thread reads within, if any.
        static Turn* current(const SnapshotReadingBudget& budget);
        /// What the readings of the turn are put to.
        SnapshotReadingCost::Use use() const;

        class Step;

        /// Makes the calling thread read within `turn` while it lasts (a helper thread of the turn's work), and
        /// within `step` of it when given, so that what it reads is given back with that step.
        class Joined {
        public:
            explicit Joined(Turn* turn, Step* step = nullptr);
            ~Joined();
            Joined(const Joined&) = delete;
            Joined& operator=(const Joined&) = delete;

        private:
            Turn* previousTurn_;
            Step* previousStep_;
        };

        /// A part of the turn's work that drops what it reads before it ends (one of many snapshots read one
        /// after the other): what is read on this thread, or on threads joined to it, while it lasts is given
        /// back when it ends rather than with the turn. Outside a turn it does nothing.
        class Step {
        public:
            explicit Step(SnapshotReadingBudget& budget = SnapshotReadingBudget::process());
            ~Step();
            Step(const Step&) = delete;
            Step& operator=(const Step&) = delete;

            /// What the step holds so far.
            std::uint64_t held() const;
            /// The work kept what the step read after all (the one snapshot of many that it was looking for):
            /// the step this one is within holds it until that one ends, or the turn when there is none. Held
            /// by the turn, what a step of many inside a larger one found would stay counted long after that
            /// one dropped it, and would crowd out the readings of the steps after it.
            void leaveToTurn();
            /// `leaveToTurn` for readings of which the work keeps `bytes` at most, what it holds once they are
            /// done; the rest is given back now. A snapshot held while others are read one after another takes
            /// its own memory all along, not what its decode took at its peak.
            void leaveToTurn(std::uint64_t bytes);
            /// Hands what the step holds so far to a long-lived holder, which keeps the returned reservation
            /// beside what it keeps of the readings.
            Reservation keep();
            /// The innermost step of `budget`'s turn on the calling thread, if any.
            static Step* current(const SnapshotReadingBudget& budget);

        private:
            friend class SnapshotReadingBudget;
            /// Gives back what the step holds beyond `bytes`, telling the readings that wait.
            void giveBackBeyond(std::uint64_t bytes);

            Turn* turn_;
            Step* previous_ = nullptr;
            /// Under the budget's lock.
            std::uint64_t held_ = 0;
        };

    private:
        friend class SnapshotReadingBudget;
        /// Leaves the line not given; `closed`: because the budget closed.
        void refuse(bool closed);

        SnapshotReadingBudget& budget_;
        /// Null for a turn asked for within another of the same budget: the outer one holds.
        Turn* outer_ = nullptr;
        Turn* previous_ = nullptr;
        bool owns_ = false;
        /// Asked for where nothing may wait: given at once beside the line, its readings never waiting.
        bool beside_ = false;
        /// Refused because the budget closed: its readings are refused at once.
        bool shut_ = false;
        /// Never the same for two turns of the process, as an address may be once the first has ended.
        std::uint64_t identity_ = 0;
        /// Read by the threads joined to the turn; widened by a turn asked for within this one.
        std::atomic<SnapshotReadingCost::Use> use_{SnapshotReadingCost::Use::everything};
        /// Under the budget's lock: what the turn holds, the part of it its steps give back when they end,
        /// and why a reading within it was refused for want of memory.
        std::uint64_t held_ = 0;
        std::uint64_t stepsHeld_ = 0;
        /// The most it held at once, for the debug line its end writes.
        std::uint64_t mostHeld_ = 0;
        std::optional<Refusal> refused_;
    };

    explicit SnapshotReadingBudget(std::uint64_t total) : total_(total) {}
    SnapshotReadingBudget(const SnapshotReadingBudget&) = delete;
    SnapshotReadingBudget& operator=(const SnapshotReadingBudget&) = delete;

    /// The process's budget: what one reading may cost (`SnapshotReadingCost::budget`), for all at once.
    static SnapshotReadingBudget& process();

    std::uint64_t total() const;
    /// A smaller budget for a test, or the machine's again. Waiting readings look at it afresh.
    void setTotal(std::uint64_t total);
    /// Waits, in line, until `bytes` fit beside what the others hold. None, at once, when they cannot fit
    /// beside what long-lived holders keep and, within a turn, what the turn holds; where nothing waits,
    /// none unless they fit now.
    std::optional<Reservation> reserve(std::uint64_t bytes);

    /// The readings of the calling thread that may share one decode of a file with each other: those of one
    /// turn, those of the main thread, or those outside any turn elsewhere. A reading that joins another's
    /// decode waits for it, so none joins one that may wait for it in turn, or wait where it may not.
    std::string sharingGroup() const;

    /// Turns of the process also take turns, through an exclusive lock on `lockFile`, with every other process
    /// that does so: command lines answering side by side then keep within one budget between them. A file
    /// that cannot be opened leaves the turns to this process. Called before any turn is asked for.
    void shareTurnsThrough(const std::filesystem::path& lockFile);
    void shareTurnsThrough(const std::filesystem::path& lockFile, OtherProcessWait wait);
    /// The holder of the lock on the file open as `descriptor`, from the system's table of locks.
    static std::optional<TurnHolder> lockHolder(int descriptor);

    /// The process's last wait for its work begins: no reading and no turn waits from now on, and those waiting
    /// are refused, since what they wait for may be work that will not run any more. A turn refused so reads
    /// nothing: its readings are refused at once, so that work asked for before the quit ends without reading.
    void close();
    /// Whether `close` was called: a decode under way checks it block by block and gives up, since the work
    /// that asked for it is not wanted any more and the last wait waits for it.
    bool isClosed() const { return closed_.load(std::memory_order_relaxed); }
    /// Whether a reading on the calling thread gives up once the budget closes: any but one that never waits
    /// (the main thread's), which the last wait does not wait for, and which stores what the quit must store.
    bool readingsHereStop() const { return !neverWaits(Turn::current(*this)); }
    /// Whether work on the calling thread that makes something of what it read is to end where it is, as a reading
    /// does: the budget is closed and readings here stop. Nobody takes its answer any more, and a rebuild or a
    /// breakdown of millions of folders takes seconds, longer than the last wait may wait.
    bool workHereStops() const { return isClosed() && readingsHereStop(); }
    /// What a reading on the calling thread is counted for: its turn's use; outside a turn, every use, or the
    /// use a `DroppedAsRead` scope says.
    SnapshotReadingCost::Use useHere() const;

    /// While it lasts, the readings of the calling thread outside any turn are counted for a decode alone:
    /// for work that reads a file only to tell whether it decodes, and drops it as read. Such a reading gives
    /// its room back when it returns, as any reading outside a turn does; counted for every use, a check of a
    /// large file would be refused where it fits. Within a turn it does nothing.
    class DroppedAsRead {
    public:
        DroppedAsRead();
        ~DroppedAsRead();
        DroppedAsRead(const DroppedAsRead&) = delete;
        DroppedAsRead& operator=(const DroppedAsRead&) = delete;

    private:
        bool previous_;
    };
    /// `workHereStops` of the calling thread's work, for the threads that it shares the work out to (the
    /// passes of a rebuild): asked on any thread, it answers as the calling thread would. Empty where work
    /// never stops. Asked no longer than the budget lives.
    std::function<bool()> workHereStopsCheck() const;
    /// Work within a turn that makes more of its readings than their use counts for them (a comparison's
    /// changes, which only the comparison finds) takes `bytes` more: held as a reading of the turn is, by its
    /// innermost step or the turn, and waited for as such a reading waits. False when they cannot be had, the
    /// refusal noted in the turn as a reading's is. Outside a turn, and within one counted for every use, the
    /// readings' count holds all of it already: true.
    bool growHere(std::uint64_t bytes);
    /// A reading whose cost passes what one reading may take never reads with this budget: it is counted
    /// among the refusals, and the turn it reads within learns that it can never fit.
    void refuseBeyondTotal(std::uint64_t bytes);

    std::uint64_t reserved() const;
    /// What long-lived holders keep.
    std::uint64_t kept() const;
    /// The most reserved at once since the last `resetPeak`.
    std::uint64_t peakReserved() const;
    void resetPeak();
    /// How many readings wait for room now.
    std::size_t waiting() const;
    /// How many readings were refused for want of room so far.
    std::uint64_t refusals() const;

private:
    /// A waiting reading's place: readings of the running turn first, then by ticket.
    using Place = std::pair<bool, std::uint64_t>;

    std::optional<Reservation> reserveInLine(std::uint64_t bytes, std::uint64_t ticket);
    /// Notes a refusal of `bytes` within `turn` (none: outside any), under the lock; whether to log it.
    bool noteRefusal(Turn* turn, Refusal refusal);
    /// Takes the lock shared with other processes, for as long as `otherWait_` allows; false when given up on,
    /// stopped or closed.
    bool takeSharedTurn(std::stop_token stop);
    bool tryGrow(const Reservation& reservation, std::uint64_t to);
    /// Whether a reading within `turn` (none: outside any) on the calling thread must never wait.
    static bool neverWaits(const Turn* turn);
    Place placeOf(const Turn* turn, std::uint64_t ticket) const;
    bool aheadWaits(const Place& place) const;
    void give(std::uint64_t bytes, bool kept);
    void keep(std::uint64_t bytes);
    void holdInTurn(Turn& turn, Reservation&& reservation, Turn::Step* step);
    /// What the turn holds outside its steps, taken from it; `kept` for a long-lived holder.
    Reservation takeFromTurn(Turn& turn, bool kept);

    mutable std::mutex mutex_;
    std::condition_variable freed_;
    std::uint64_t total_;
    std::uint64_t reserved_ = 0;
    std::uint64_t kept_ = 0;
    std::uint64_t peak_ = 0;
    std::uint64_t nextTicket_ = 0;
    std::uint64_t refusals_ = 0;
    /// Written under the lock; read without it by decodes under way.
    std::atomic<bool> closed_{false};
    std::set<Place> waiting_;

    std::condition_variable_any turnEnded_;
    std::uint64_t nextTurn_ = 0;
    /// The places in line of the turns waiting; the first is served once no turn runs.
    std::set<std::uint64_t> turnsWaiting_;
    bool turnRuns_ = false;
    /// The turn served in line now, if any.
    Turn* running_ = nullptr;
    FileDescriptor turnLock_;
    OtherProcessWait otherWait_;
};

}  // namespace sablemere
