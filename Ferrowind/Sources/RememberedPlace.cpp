/*
 * Opens a stored bookmark in a fixed order: resolve it, start access, check that the place still
 * fits, renew a stale bookmark, run the body, stop access. A failure on the way is logged, has the
 * entry forgotten through the owner's callback and keeps the body from running.
 */
#include "Ferrowind/Sources/RememberedPlace.hpp"

#include "Ferrowind/Platform/AccessScope.hpp"
#include "Ferrowind/Platform/UserDefaults.hpp"
#include "SablemereCore/Platform/Logger.hpp"

namespace ferrowind {

using sablemere::LogLevel;

void RememberedPlace::note(LogLevel level, std::string_view subject, std::string_view message) {
    sablemere::log(sablemere::LogCategory::access, level, std::string(subject) + ": " + std::string(message));
}

std::string RememberedPlace::withError(std::string_view message, const BookmarkError& error) {
    return std::string(message) + " (" + error.domain + " " + std::to_string(error.code) + ")";
}

bool RememberedPlace::open(const std::map<std::string, Bookmark::Data>& stored, std::string_view name,
                           AccessScope& scope, const std::function<void(const sablemere::FileURL&)>& body) const {
    const auto found = stored.find(std::string(name));
    if (found == stored.end()) return false;
    const auto resolved = resolve(found->second);
    if (!resolved) {
        note(LogLevel::error, subject, withError("bookmark not resolved", resolved.error()));
        forget();
        return false;
    }
    const std::string path = resolved->url.fileSystemPath();
    // A refused start needs no `stop`; from here on each way out calls it once, with the same
    // path.
    if (!scope.start(path)) {
        note(LogLevel::error, subject, "remembered access refused");
        forget();
        return false;
    }
    if (!stillFits(resolved->url)) {
        note(LogLevel::error, subject, misfit);
        forget();
        scope.stop(path);
        return false;
    }
    // Renewed while access is started, and before the body runs, so the body's URL is already
    // remembered afresh.
    if (resolved->isStale) rememberAgain(resolved->url);
    note(LogLevel::debug, subject, "opened with remembered access");
    body(resolved->url);
    scope.stop(path);
    return true;
}

}  // namespace ferrowind
