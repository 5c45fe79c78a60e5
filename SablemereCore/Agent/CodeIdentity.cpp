/*
 * Describes a process by its user id and the path behind its /proc exe link. Our own signer and
 * the peer's are built by the same signerOf(), so that serves() can compare them field by field.
 */
#include "SablemereCore/Agent/CodeIdentity.hpp"

#include <climits>
#include <vector>

#include <unistd.h>

namespace sablemere::CodeIdentity {

namespace {

std::optional<std::string> linkTarget(const std::string& link) {
    std::vector<char> buffer(PATH_MAX);
    // readlink does not report truncation: a count that fills the buffer may be a cut path, so the
    // buffer doubles until there is room to spare.
    while (true) {
        const ssize_t length = ::readlink(link.c_str(), buffer.data(), buffer.size());
        if (length < 0) return std::nullopt;
        if (static_cast<std::size_t>(length) < buffer.size()) {
            return std::string(buffer.data(), static_cast<std::size_t>(length));
        }
        buffer.resize(buffer.size() * 2);
    }
}

std::optional<Signer> signerOf(const std::string& exeLink, unsigned long uid) {
    const auto target = linkTarget(exeLink);
    if (!target || target->empty() || target->front() != '/') return std::nullopt;
    return Signer{std::to_string(uid), executableIdentifier(*target)};
}

}  // namespace

std::string executableIdentifier(std::string_view linkTarget) {
    constexpr std::string_view deleted = " (deleted)";
    if (linkTarget.ends_with(deleted)) linkTarget.remove_suffix(deleted.size());
    return std::string(linkTarget);
}

std::optional<Signer> ownSigner() { return signerOf("/proc/self/exe", ::geteuid()); }

std::optional<Signer> peerSigner(const PeerCredentials& credentials) {
    // Pid 0 means the peer lives in a process namespace we cannot see into.
    if (credentials.pid <= 0) return std::nullopt;
    // The user id comes from the connection's credentials, not from /proc; ownSigner() supplies
    // the effective user id it is compared with.
    return signerOf("/proc/" + std::to_string(credentials.pid) + "/exe", credentials.uid);
}

bool serves(const Signer& own, const std::optional<Signer>& peer) {
    return peer && own.team && own.identifier && *peer == own;
}

}  // namespace sablemere::CodeIdentity
