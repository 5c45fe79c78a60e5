#pragma once
#include <chrono>
#include <cstddef>
#include <map>
#include <mutex>
#include <optional>
#include <string>

#include "SablemereCore/Agent/CodeIdentity.hpp"

namespace sablemere {

/// Which refusals of agent peers reach the log: the first of each peer program, then at most one a minute per
/// program, so that a program that connects over and over cannot flood the journal with one line a
/// connection. The program is the peer's identity (its user and executable); peers whose identity could not
/// be read count as one program. Any thread.
class PeerRefusalLog {
public:
    using Clock = std::chrono::steady_clock;
    static constexpr std::chrono::seconds interval{60};
    /// Programs remembered at once; refusals of further programs within the minute share one line a minute.
    static constexpr std::size_t rememberedPrograms = 1024;

    /// Whether a refusal of `program` at `now` is to be logged; when so, the minute starts anew for it.
    bool admits(const std::optional<CodeIdentity::Signer>& program, Clock::time_point now);

private:
    std::mutex mutex_;
    std::map<std::string, Clock::time_point> lastLogged_;
};

}  // namespace sablemere
