/*
 * Turns a platform error into the kind, code and message of an issue record; a bare errno value is
 * first made into a platform error, so both ways in follow the same rules.
 */
#include "SablemereCore/Scan/ScanIssue.hpp"

#include "SablemereCore/Platform/PlatformError.hpp"

namespace sablemere {

namespace {

constexpr std::string_view posixDomain = "posix";
// The other platform's file-error domain; kept so errors carried over from it classify as they did there.
constexpr std::string_view fileErrorDomain = "NSCocoaErrorDomain";

// The underlying text wins when there is one; the error's own message is the fallback.
std::string descriptionOf(const PlatformError& error) {
    return error.underlying.empty() ? error.message : error.underlying;
}

}  // namespace

std::optional<std::int32_t> ScanIssue::posixCode(const PlatformError& error) {
    if (error.domain == posixDomain) return static_cast<std::int32_t>(error.code);
    return std::nullopt;
}

ScanIssue::Classification ScanIssue::classify(const PlatformError& error) {
    if (const auto errnoValue = posixCode(error)) {
        return {issueKindFromErrno(*errnoValue), *errnoValue, descriptionOf(error)};
    }
    IssueKind kind = IssueKind::other;
    // A code means something only within its domain: 260 here gives `notFound` and 513
    // `permissionDenied`, while 260 from a domain that is neither this one nor POSIX stays
    // `other`.
    if (error.domain == fileErrorDomain) {
        switch (error.code) {
            case 4:
            case 260: kind = IssueKind::notFound; break;
            case 257:
            case 513: kind = IssueKind::permissionDenied; break;
            default: break;
        }
    }
    return {kind, error.code, descriptionOf(error)};
}

ScanIssue::Classification ScanIssue::classify(int errnoValue) {
    return classify(platformErrorFromErrno(errnoValue, {}));
}

}  // namespace sablemere
