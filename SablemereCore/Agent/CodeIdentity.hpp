#pragma once
#include <optional>
#include <string>
#include <string_view>

#include "SablemereCore/Agent/LineConnection.hpp"

namespace sablemere::CodeIdentity {

/// Who a process is, for the agent socket's peer check: the team is the effective user id (as text), the
/// identifier the path of the executable the process runs.
struct Signer {
    std::optional<std::string> team;
    std::optional<std::string> identifier;
    friend bool operator==(const Signer&, const Signer&) = default;
};

/// This process; none when its executable cannot be read (no /proc).
std::optional<Signer> ownSigner();
/// The process at the other end of a connection; none when it cannot be read (it exited, it is not
/// dumpable, it lives in another process namespace).
std::optional<Signer> peerSigner(const PeerCredentials& credentials);

/// The executable path from a /proc/<pid>/exe link: a binary replaced by a package upgrade reads
/// "<path> (deleted)", and is still the same program.
std::string executableIdentifier(std::string_view linkTarget);

/// Whether a peer is served: its signer is known and equals ours, and both carry a team and an identifier.
/// Two signers without a team never match: the same user is always required.
bool serves(const Signer& own, const std::optional<Signer>& peer);

}  // namespace sablemere::CodeIdentity
