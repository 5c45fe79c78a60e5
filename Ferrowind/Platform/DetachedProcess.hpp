#pragma once
#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace ferrowind {

/// Starts a program that belongs to the user, not to Ferrowind: a document's or a folder's handler and the
/// application it runs, which may stay open long after Ferrowind quits. It runs in a session of its own
/// (no signal sent to Ferrowind's process group or terminal reaches it), with the signal mask Ferrowind was
/// started with, standard input from /dev/null, Ferrowind's standard output and error, and no other
/// descriptor of Ferrowind's. Quitting neither waits for it nor ends it.
///
/// While Ferrowind runs, the end of each program it started is noticed and the program reaped at once, so
/// none is left as a zombie; one still running when Ferrowind ends passes to the system's reaper. GUI thread,
/// under a running application.
class DetachedProcess {
public:
    /// How a started program ended.
    struct Ending {
        /// The exit status, or none when a signal ended it.
        std::optional<int> status;
        friend bool operator==(const Ending&, const Ending&) = default;
    };
    using Ended = std::function<void(const Ending&)>;

    /// Starts `program` (a path) with `arguments`; `ended`, when set, is called on this thread once it has
    /// ended. None when it started; otherwise why not.
    static std::optional<std::string> start(const std::string& program, const std::vector<std::string>& arguments,
                                            Ended ended);

    /// How many started programs have not been seen to end yet.
    static std::size_t running();
};

}  // namespace ferrowind
