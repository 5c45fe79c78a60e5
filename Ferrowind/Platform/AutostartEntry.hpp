#pragma once
#include <filesystem>
#include <string>
#include <string_view>

#include "SablemereCore/Platform/Expected.hpp"

namespace ferrowind {

/// The desktop's autostart entry that starts Ferrowind at login: "ferrowind.desktop" in the autostart
/// folder, running the executable with "--login-item".
class AutostartEntry {
public:
    static constexpr std::string_view fileName = "ferrowind.desktop";
    static constexpr std::string_view loginOption = "--login-item";
    /// The theme icon of the installed desktop entry and of the windows: no icon of its own is installed.
    static constexpr std::string_view iconName = "drive-harddisk";

    /// `folder` is the autostart folder, `executable` the program the entry starts.
    AutostartEntry(std::filesystem::path folder, std::string executable);
    /// $XDG_CONFIG_HOME/autostart (a relative value ignored, else ~/.config/autostart) and this process's
    /// own executable.
    static AutostartEntry system();

    const std::filesystem::path& folder() const { return folder_; }
    std::filesystem::path file() const { return folder_ / fileName; }
    const std::string& executable() const { return executable_; }

    /// Present, and neither hidden nor disabled (the two ways autostart editors switch an entry off).
    bool isEnabled() const;
    /// Writes the entry atomically (mode 0644), creating the folder. Fails with a description, also for an
    /// executable path that holds a line break, which no Exec line can carry.
    sablemere::Expected<void, std::string> write() const;
    /// Removes the entry; an entry that is not there counts as removed.
    sablemere::Expected<void, std::string> remove() const;
    /// An enabled entry that starts another program (Ferrowind was moved or reinstalled elsewhere) is
    /// written again for this one; true when it was.
    bool rewriteIfStale() const;

    /// The file's bytes for `executable`; fails for a path with a line break.
    static sablemere::Expected<std::string, std::string> contents(std::string_view executable);
    /// One argument of an Exec line, quoted as desktop entries quote it and escaped as a key file value.
    static std::string quotedExecArgument(std::string_view argument);

private:
    std::filesystem::path folder_;
    std::string executable_;
};

}  // namespace ferrowind
