#include "SablemereCore/Platform/ProcessState.hpp"

#include <fstream>
#include <string>

namespace sablemere {

ProcessState processStateOfStatLine(const std::string& line) {
    // "1234 (name) S 1 …": the name ends at the last ")", which a name of its own may hold.
    const auto close = line.rfind(')');
    if (close == std::string::npos) return ProcessState::gone;
    const auto letter = line.find_first_not_of(' ', close + 1);
    if (letter == std::string::npos) return ProcessState::gone;
    switch (line[letter]) {
    case 'T':  // stopped by a signal
    case 't':  // stopped at a trace stop
        return ProcessState::stopped;
    case 'Z':  // ended, not yet reaped
    case 'X':  // dead
    case 'x':
        return ProcessState::gone;
    default:
        return ProcessState::running;
    }
}

ProcessState processState(int pid) {
    if (pid <= 0) return ProcessState::gone;
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    if (!std::getline(stat, line)) return ProcessState::gone;
    return processStateOfStatLine(line);
}

}  // namespace sablemere
