/*
 * Builds, reads, writes and removes the desktop entry file that makes the session start the
 * program at login. Reading goes through readEntry, which folds every way of being off into one
 * disabled result, and isEnabled and rewriteIfStale both decide from it. Writing goes through
 * contents, which quotes the executable for the Exec line, and then replaces the file atomically.
 * Nothing is cached: each call looks at the file again, so edits made by other tools count at
 * once.
 */
#include "Ferrowind/Platform/AutostartEntry.hpp"

#include "SablemereCore/Agent/LocalCommandLine.hpp"
#include "SablemereCore/Owners/DesktopEntry.hpp"
#include "SablemereCore/Platform/AtomicFile.hpp"
#include "SablemereCore/Platform/XdgPaths.hpp"

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include <glib.h>
#include <unistd.h>

namespace ferrowind {
namespace {

using Failure = sablemere::Unexpected<std::string>;

constexpr std::size_t maximumEntryBytes = 1 << 20;

std::filesystem::path configBase() {
    // Only an absolute value is taken; an empty one fails the same test, since its first character
    // is the terminating null.
    if (const char* value = std::getenv("XDG_CONFIG_HOME"); value && value[0] == '/') return value;
    return sablemere::homeDirectory() / ".config";
}

/// X-GNOME-Autostart-enabled=false is how GNOME's editors switch an entry off without removing it.
bool isSwitchedOff(std::string_view bytes) {
    GKeyFile* file = g_key_file_new();
    bool off = false;
    if (g_key_file_load_from_data(file, bytes.data(), bytes.size(), G_KEY_FILE_NONE, nullptr)) {
        GError* error = nullptr;
        // A missing or malformed key sets the error, and the entry then counts as switched on;
        // only a readable false switches it off.
        const gboolean enabled = g_key_file_get_boolean(file, "Desktop Entry", "X-GNOME-Autostart-enabled", &error);
        if (error) g_error_free(error);
        else off = !enabled;
    }
    g_key_file_free(file);
    return off;
}

struct Read {
    bool enabled = false;
    std::string exec;
};

// A file that is missing, unreadable, unparsable, hidden or switched off gives the default Read,
// disabled with an empty exec.
Read readEntry(const std::filesystem::path& file) {
    auto bytes = sablemere::readFile(file, maximumEntryBytes);
    if (!bytes) return {};
    auto entry = sablemere::DesktopEntry::parse(*bytes, {});
    if (!entry || entry->hidden || isSwitchedOff(*bytes)) return {};
    return {true, entry->exec};
}

}  // namespace

AutostartEntry::AutostartEntry(std::filesystem::path folder, std::string executable)
    : folder_(std::move(folder)), executable_(std::move(executable)) {}

AutostartEntry AutostartEntry::system() {
    return AutostartEntry(configBase() / "autostart", sablemere::currentExecutablePath(""));
}

std::string AutostartEntry::quotedExecArgument(std::string_view argument) {
    // Inside the quotes of an Exec argument '"', '`', '$' and '\' take a backslash and '%' is doubled;
    // the whole value is then a key file string, in which every backslash is written twice.
    std::string quoted = "\"";
    for (const char c : argument) {
        switch (c) {
        case '"':
        case '`':
        case '$':
            // Two backslashes reach the file: the key file reader makes them one, and that one
            // escapes the character inside the quotes. So $ is stored as \\$, read as \$ and run
            // as $.
            quoted += "\\\\";
            quoted += c;
            break;
        case '\\':
            // Four backslashes reach the file for one in the path: the key file layer halves them
            // to two, the Exec quoting to one.
            quoted += "\\\\\\\\";
            break;
        case '%':
            quoted += "%%";
            break;
        case '\t':
            // A tab or carriage return is escaped for the key file layer alone, hence the single
            // backslash.
            quoted += "\\t";
            break;
        case '\r':
            quoted += "\\r";
            break;
        default:
            quoted += c;
        }
    }
    quoted += '"';
    return quoted;
}

sablemere::Expected<std::string, std::string> AutostartEntry::contents(std::string_view executable) {
    if (executable.find('\n') != std::string_view::npos) {
        return Failure{std::string("the program's path holds a line break")};
    }
    if (executable.empty()) return Failure{std::string("the program's path is unknown")};
    std::string text = "[Desktop Entry]\n"
                       "Type=Application\n"
                       "Name=Ferrowind\n";
    text += "Exec=" + quotedExecArgument(executable) + " " + std::string(loginOption) + "\n";
    text += "Icon=" + std::string(iconName) + "\n";
    text += "Terminal=false\n";
    return text;
}

bool AutostartEntry::isEnabled() const {
    return readEntry(file()).enabled;
}

sablemere::Expected<void, std::string> AutostartEntry::write() const {
    auto text = contents(executable_);
    if (!text) return Failure{text.error()};
    if (auto made = sablemere::createDirectories(folder_, 0700); !made) return Failure{made.error().underlying};
    if (auto written = sablemere::writeFileAtomically(file(), *text, 0644); !written) {
        return Failure{written.error().underlying};
    }
    return {};
}

sablemere::Expected<void, std::string> AutostartEntry::remove() const {
    const std::string path = file().string();
    // ENOENT is success, so removing twice is harmless.
    if (::unlink(path.c_str()) != 0 && errno != ENOENT) {
        return Failure{std::string(std::strerror(errno))};
    }
    return {};
}

// A disabled entry is left alone, so the user's switch-off survives a move of the program. An Exec
// line that yields no words counts as stale. False also covers a write that failed.
bool AutostartEntry::rewriteIfStale() const {
    const Read entry = readEntry(file());
    if (!entry.enabled) return false;
    const auto words = sablemere::DesktopEntry::execWords(entry.exec);
    if (!words.empty() && words.front() == executable_) return false;
    return write().hasValue();
}

}  // namespace ferrowind
