/*
 * Translates errno values into a coarse class, a symbolic name or a full error record. The number
 * is always passed in and errno itself is never read here, so a caller can save it before other
 * calls overwrite it.
 */
#include "SablemereCore/Platform/PlatformError.hpp"

#include <cerrno>
#include <cstring>

namespace sablemere {

ErrnoClass classifyErrno(int errnoValue) {
    switch (errnoValue) {
    case EPERM:
    case EACCES:
        return ErrnoClass::permissionDenied;
    case ENOENT:
    case ENOTDIR:
        return ErrnoClass::notFound;
    case EIO:
    case ENXIO:
    case ENODEV:
        return ErrnoClass::volumeUnavailable;
    default:
        return ErrnoClass::other;
    }
}

std::string errnoName(int errnoValue) {
    // glibc's own table; unlike strerror these are neither translated nor shared between threads.
    if (const char* name = strerrorname_np(errnoValue)) return name;
    return std::to_string(errnoValue);
}

PlatformError platformErrorFromErrno(int errnoValue, std::string message) {
    // Null for a number glibc does not know; the text then falls back to "Unknown error" and the
    // number.
    const char* description = strerrordesc_np(errnoValue);
    return PlatformError{
        .domain = "posix",
        .code = errnoValue,
        .underlying = description ? std::string(description) : "Unknown error " + std::to_string(errnoValue),
        .message = std::move(message),
    };
}

}  // namespace sablemere
