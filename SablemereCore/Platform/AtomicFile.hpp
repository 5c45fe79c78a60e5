#pragma once
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

#include "SablemereCore/Platform/Expected.hpp"
#include "SablemereCore/Platform/PlatformError.hpp"

namespace sablemere {

/// Replaces the file's contents all at once: a temporary file in the same folder is written, synced and
/// renamed over the target, then the folder is synced. Readers see the old or the new bytes, never a mix.
Expected<void, PlatformError> writeFileAtomically(const std::filesystem::path& path, std::string_view bytes,
                                                  unsigned mode = 0644);

/// The same for the plain name `name` inside the open folder `folder`: the temporary file is made there and
/// renamed over `name` relative to that descriptor, never through a symbolic link (a link at `name` is
/// replaced, not followed). `shown` names the file in error messages.
Expected<void, PlatformError> writeFileAtomicallyAt(int folder, std::string_view name, std::string_view bytes,
                                                    unsigned mode, const std::filesystem::path& shown);

/// Appends `line` and a line feed with O_APPEND. When the file does not end with a line feed (a torn
/// write), one is written first so the torn line cannot swallow this one. Creates the file (0644). A
/// symbolic link at the file's own name is refused (ELOOP), and so is anything but a regular file (EINVAL).
Expected<void, PlatformError> appendLine(const std::filesystem::path& path, std::string_view line);

/// The same for the plain name `name` inside the open folder `folder`, created with `mode`: opened relative
/// to that descriptor, never through a symbolic link. `shown` names the file in error messages.
Expected<void, PlatformError> appendLineAt(int folder, std::string_view name, std::string_view line, unsigned mode,
                                           const std::filesystem::path& shown);

/// The whole file; fails with EFBIG when it is larger than maxBytes.
Expected<std::string, PlatformError> readFile(const std::filesystem::path& path, std::size_t maxBytes = SIZE_MAX);

}  // namespace sablemere
