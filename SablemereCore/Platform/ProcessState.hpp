#pragma once
#include <string>

namespace sablemere {

/// Whether another process can still move, as the system's process table says: the answer a wait on that
/// process needs, since a process stopped by Ctrl-Z or a debugger holds what it holds until someone continues it.
enum class ProcessState {
    /// Running, sleeping or waiting on the disk: it moves on by itself.
    running,
    /// Stopped by a signal or traced at a stop: it moves only when someone continues it.
    stopped,
    /// Ended (or a zombie that ended its work): it will never move again.
    gone,
};

/// The state of process `pid`, read from /proc/PID/stat; `gone` where the process does not exist.
ProcessState processState(int pid);
/// The state letter of a /proc/PID/stat line; the command name in parentheses may hold any bytes, ")" too.
ProcessState processStateOfStatLine(const std::string& line);

}  // namespace sablemere
