#pragma once
#include <string>

namespace sablemere {

/// A failure reported by the system: where it happened, its number, the system's own text and ours.
struct PlatformError {
    std::string domain;      // "posix" for errno values
    int code = 0;
    std::string underlying;  // the system's description, e.g. "No such file or directory"
    std::string message;     // what we were doing

    friend bool operator==(const PlatformError&, const PlatformError&) = default;
};

enum class ErrnoClass { permissionDenied, notFound, volumeUnavailable, other };

/// EPERM, EACCES: permission denied; ENOENT, ENOTDIR: not found; EIO, ENXIO, ENODEV: volume unavailable.
ErrnoClass classifyErrno(int errnoValue);

PlatformError platformErrorFromErrno(int errnoValue, std::string message);

/// The errno's symbolic name ("ENOENT"), or its number as text when unknown.
std::string errnoName(int errnoValue);

}  // namespace sablemere
