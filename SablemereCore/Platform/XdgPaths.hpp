#pragma once
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "SablemereCore/Platform/Expected.hpp"
#include "SablemereCore/Platform/PlatformError.hpp"

namespace sablemere {

// Each base folder comes from its XDG variable when that holds an absolute path (a relative value is
// ignored, as XDG says), else from the default below the home folder. The functions create nothing.

/// $XDG_DATA_HOME/Ferrowind, else ~/.local/share/Ferrowind.
std::filesystem::path dataDirectory();
/// $XDG_CACHE_HOME/Ferrowind, else ~/.cache/Ferrowind.
std::filesystem::path cacheDirectory();
/// $XDG_CONFIG_HOME/Ferrowind, else ~/.config/Ferrowind.
std::filesystem::path configDirectory();
/// $XDG_RUNTIME_DIR/Ferrowind, or nothing when the variable is unset or relative.
std::optional<std::filesystem::path> runtimeDirectory();
/// $HOME when absolute, else the user database's entry, else "/".
std::filesystem::path homeDirectory();

/// The path with the home folder written "~" ("/home/ann/Music" -> "~/Music"); other paths unchanged.
std::string abbreviatingHome(std::string_view path);
std::string abbreviatingHome(std::string_view path, std::string_view home);
/// "~" and "~/..." with the home folder; anything else (including "~ann") unchanged.
std::string expandingTilde(std::string_view path);
std::string expandingTilde(std::string_view path, std::string_view home);

/// Creates the folder and its missing parents (new ones with `mode`).
Expected<void, PlatformError> createDirectories(const std::filesystem::path& path, unsigned mode = 0700);

}  // namespace sablemere
