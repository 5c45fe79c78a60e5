#pragma once
#include <cstddef>
#include <functional>

namespace sablemere {

/// Whether the work on the calling thread is to end where it is, for steps that take seconds on millions of
/// rows (cutting a snapshot, building a map of it) and know nothing of who asked for them.
///
/// The thread that hands work out says, for as long as the work runs, what tells it to stop (`Scope`); the
/// steps look at it between blocks of rows (`checkpoint`) and throw `WorkStopped` when told. A thread with no
/// scope is never told: its steps run whole. Steps look only where they run on the thread that took the work,
/// never within tasks shared out to other threads, so that the stop unwinds nothing but that thread's own
/// frames.
class WorkStop {
public:
    WorkStop() = delete;

    /// Rows a step works through between two looks: few enough that a stop ends it within a millisecond or so,
    /// enough that the looks cost nothing next to the rows.
    static constexpr std::size_t rowsBetweenLooks = 4096;

    /// For its life, the calling thread's work stops once `stopRequested` says so (an empty one never does).
    /// Scopes nest: the inner one holds until it ends.
    class Scope {
    public:
        explicit Scope(std::function<bool()> stopRequested);
        ~Scope();
        Scope(const Scope&) = delete;
        Scope& operator=(const Scope&) = delete;

    private:
        std::function<bool()> stopRequested_;
        const std::function<bool()>* outer_;
    };

    /// Throws `WorkStopped` when the calling thread's scope says its work is to stop.
    static void checkpoint();
    /// Whether the calling thread's scope says its work is to stop, for a step that ends without throwing.
    static bool requested();
    /// The calling thread's stop, for the threads its work is shared out to (asked there, it answers as here);
    /// empty where there is none. Asked no longer than the work runs.
    static std::function<bool()> current();
    /// `checkpoint` once every `rowsBetweenLooks` rows of a loop over `row`.
    static void checkpointAt(std::size_t row) {
        if (row % rowsBetweenLooks == 0) checkpoint();
    }
};

}  // namespace sablemere
