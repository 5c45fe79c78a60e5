#pragma once
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "Ferrowind/Sources/Bookmark.hpp"
#include "SablemereCore/Platform/Logger.hpp"

namespace ferrowind {

class AccessScope;
class UserDefaults;

/// How one store of remembered places (whole volumes, single folders) opens an entry: the bookmark is
/// followed, access started, the place checked to be still what was remembered, a stale bookmark made
/// again, the body run, and access stopped. Any failure forgets the entry and says why in the log, each
/// line starting with `subject`.
struct RememberedPlace {
    using Resolve = std::function<sablemere::Expected<ResolvedBookmark, BookmarkError>(const Bookmark::Data&)>;

    /// "volume access" or "folder access".
    std::string_view subject;
    Resolve resolve;
    /// Whether the place the bookmark leads to now is still the remembered kind of place.
    std::function<bool(const sablemere::FileURL&)> stillFits;
    /// What the log says when it is not.
    std::string_view misfit;
    std::function<void()> forget;
    std::function<void(const sablemere::FileURL&)> rememberAgain;

    /// False, with nothing run, when `name` is not in `stored` or the place cannot be opened.
    bool open(const std::map<std::string, Bookmark::Data>& stored, std::string_view name, AccessScope& scope,
              const std::function<void(const sablemere::FileURL&)>& body) const;

    /// Logs a line of this store's subject in the access category.
    static void note(sablemere::LogLevel level, std::string_view subject, std::string_view message);
    /// The message with the error's domain and code.
    static std::string withError(std::string_view message, const BookmarkError& error);
};

}  // namespace ferrowind
