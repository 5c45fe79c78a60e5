#include "SablemereCore/Agent/PeerRefusalLog.hpp"

#include <iterator>

namespace sablemere {
namespace {

// Neither part of a known identity can hold a NUL, so no real program's key starts with one.
const std::string unreadableProgram(1, '\0');
const std::string overflowingPrograms(2, '\0');

std::string key(const std::optional<CodeIdentity::Signer>& program) {
    if (!program) return unreadableProgram;
    std::string made = program->team.value_or("");
    made.push_back('\n');
    made += program->identifier.value_or("");
    return made;
}

}  // namespace

bool PeerRefusalLog::admits(const std::optional<CodeIdentity::Signer>& program, Clock::time_point now) {
    const std::lock_guard guard(mutex_);
    std::string name = key(program);
    auto found = lastLogged_.find(name);
    if (found == lastLogged_.end() && lastLogged_.size() >= rememberedPrograms) {
        // Forget the programs whose minute is over; should that not make room, the rest share a line.
        for (auto it = lastLogged_.begin(); it != lastLogged_.end();) {
            it = now - it->second >= interval ? lastLogged_.erase(it) : std::next(it);
        }
        if (lastLogged_.size() >= rememberedPrograms) {
            name = overflowingPrograms;
            found = lastLogged_.find(name);
        }
    }
    if (found != lastLogged_.end()) {
        if (now - found->second < interval) return false;
        found->second = now;
        return true;
    }
    lastLogged_.emplace(std::move(name), now);
    return true;
}

}  // namespace sablemere
