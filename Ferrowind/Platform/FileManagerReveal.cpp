/*
 * Asks the desktop's file manager over D-Bus to show the given items, and falls back to opening
 * their folders. The reveal method works out the folders up front, sends the item URIs in one
 * asynchronous call and lets a watcher handle the reply. The fallback runs when the bus is not
 * connected or the call ends in an error.
 */
#include "Ferrowind/Platform/FileManagerReveal.hpp"
#include "Ferrowind/Platform/SessionBusProbe.hpp"

#include <algorithm>

#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QStringList>
#include <QUrl>

#include "SablemereCore/Platform/Logger.hpp"
#include "SablemereCore/Scan/FileURL.hpp"

namespace ferrowind {
namespace {

// An unanswered call must not leave the user waiting for the file manager for Qt's default 25 s.
constexpr int callTimeoutMilliseconds = 5000;

}  // namespace

FileManagerReveal::FileManagerReveal() : bus_(SessionBusProbe::sessionBus()) {}

FileManagerReveal::FileManagerReveal(QDBusConnection bus) : bus_(std::move(bus)) {}

std::vector<std::string> FileManagerReveal::parentFolders(const std::vector<std::string>& paths) {
    std::vector<std::string> folders;
    for (const auto& path : paths) {
        // Trailing slashes go before the comparison, so that one folder is not listed under two
        // spellings.
        auto folder = sablemere::FileURL::file(path).deletingLastPathComponent().path;
        folder = std::string(sablemere::withoutTrailingSlashes(folder));
        if (std::find(folders.begin(), folders.end(), folder) == folders.end()) folders.push_back(std::move(folder));
    }
    return folders;
}

std::string FileManagerReveal::fileURI(std::string_view path) {
    // Encoded from the bytes: a detour through QString would turn a name that is not UTF-8 into U+FFFD.
    const QByteArray encoded = QByteArray(path.data(), static_cast<qsizetype>(path.size())).toPercentEncoding("/");
    return "file://" + encoded.toStdString();
}

void FileManagerReveal::reveal(const std::vector<std::string>& paths) const {
    if (paths.empty()) return;
    // The callback and the folders are copied into the lambda, which must not use this: the reply
    // can arrive after this object is gone.
    const OpenFolders fallback = openFolders;
    const auto folders = parentFolders(paths);
    const auto runFallback = [fallback, folders] {
        if (fallback) fallback(folders);
    };
    // Here the fallback runs before reveal returns, unlike after a failed call, so callers must be
    // ready for both.
    if (!bus_.isConnected()) {
        runFallback();
        return;
    }
    QStringList uris;
    // Percent-encoding leaves only ASCII, so the Latin-1 conversion loses nothing.
    for (const auto& path : paths) uris << QString::fromLatin1(fileURI(path));
    auto message = QDBusMessage::createMethodCall("org.freedesktop.FileManager1", "/org/freedesktop/FileManager1",
                                                  "org.freedesktop.FileManager1", "ShowItems");
    // ShowItems takes a startup ID as its second argument; it is sent empty, since the call must
    // match the method's signature.
    message << uris << QString();
    auto* watcher = new QDBusPendingCallWatcher(bus_.asyncCall(message, callTimeoutMilliseconds));
    QObject::connect(watcher, &QDBusPendingCallWatcher::finished, watcher,
                     [runFallback](QDBusPendingCallWatcher* finished) {
                         // The watcher has no parent, so it must free itself here; deletion is
                         // deferred because it is still emitting this signal.
                         finished->deleteLater();
                         // A call that timed out also arrives here as an error.
                         if (finished->isError()) {
                             sablemere::log(sablemere::LogCategory::general, sablemere::LogLevel::info,
                                            "reveal: the file manager answered " +
                                                finished->error().name().toStdString());
                             runFallback();
                         }
                     });
}

}  // namespace ferrowind
