#include "SablemereCore/Scan/IssueKind.hpp"

#include "SablemereCore/Platform/PlatformError.hpp"

namespace sablemere {

IssueKind issueKindFromErrno(int errnoValue) {
    switch (classifyErrno(errnoValue)) {
        case ErrnoClass::permissionDenied: return IssueKind::permissionDenied;
        case ErrnoClass::notFound: return IssueKind::notFound;
        case ErrnoClass::volumeUnavailable: return IssueKind::volumeUnavailable;
        case ErrnoClass::other: break;
    }
    return IssueKind::other;
}

}  // namespace sablemere
