#pragma once
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include <QDBusConnection>

namespace ferrowind {

/// Selects items in a file-manager window through org.freedesktop.FileManager1, which takes file URIs, so
/// that no name ever reaches a shell. Where no file manager answers (no session bus, no such service, an
/// error reply), `openFolders` opens the items' folders instead.
class FileManagerReveal {
public:
    using OpenFolders = std::function<void(const std::vector<std::string>& folders)>;

    /// On the session bus.
    FileManagerReveal();
    explicit FileManagerReveal(QDBusConnection bus);

    /// Asynchronous: returns at once, and the fallback, when needed, runs later on this thread.
    void reveal(const std::vector<std::string>& paths) const;

    /// The folders that hold the items, each once, in the order of the items.
    static std::vector<std::string> parentFolders(const std::vector<std::string>& paths);
    /// A "file://" URI of a path taken as raw bytes, every byte outside the unreserved set and "/"
    /// percent-encoded.
    static std::string fileURI(std::string_view path);

    /// The windows set it to open folders on the desktop; without it the fallback does nothing.
    OpenFolders openFolders;

private:
    QDBusConnection bus_;
};

}  // namespace ferrowind
