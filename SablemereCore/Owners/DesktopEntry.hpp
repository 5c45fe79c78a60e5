#pragma once
#include <string>
#include <string_view>
#include <vector>

#include "SablemereCore/Owners/OwnerIndex.hpp"
#include "SablemereCore/Platform/Expected.hpp"

namespace sablemere {

/// The keys of a desktop entry file's "Desktop Entry" group that identify an installed application.
struct DesktopEntry {
    std::string type;
    bool hidden = false;
    std::string name;
    /// The best translation of Name for the given languages; empty when none fits.
    std::string localizedName;
    std::string tryExec;
    std::string exec;
    std::string startupWMClass;
    /// The application ID that Flatpak writes into the entries it exports.
    std::string flatpakID;
    std::string snapInstanceName;

    /// Parses the file's bytes; fails with the parser's own description, or when the group is missing.
    /// `languages` are locale names, best first (see preferredLanguages()).
    static Expected<DesktopEntry, std::string> parse(std::string_view bytes, const std::vector<std::string>& languages);

    /// Type=Application and not Hidden: an entry that names an installed application.
    bool isApplication() const { return type == "Application" && !hidden; }

    /// The application this entry describes. `id` is its desktop-file ID, `root` the application folder
    /// the file was found under.
    OwnerIndex::App application(const std::string& id, const std::string& desktopPath, std::string_view root) const;

    /// The words of an Exec value, unquoted as the desktop entry rules quote them.
    static std::vector<std::string> execWords(std::string_view exec);

    friend bool operator==(const DesktopEntry&, const DesktopEntry&) = default;
};

/// The desktop-file ID of a file below an application folder: "kde4/foo.desktop" gives "kde4-foo".
std::string desktopFileID(std::string_view relativePath);

}  // namespace sablemere
