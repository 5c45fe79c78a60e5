#pragma once
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Ferrowind/Sources/SourcesEnvironment.hpp"
#include "SablemereCore/Platform/Expected.hpp"
#include "SablemereCore/Scan/FileURL.hpp"

namespace ferrowind {

class UserDefaults;

/// Why a bookmark could not be made or followed: an errno value in the "POSIX" domain.
struct BookmarkError {
    std::string domain = "POSIX";
    long code = 0;
    friend bool operator==(const BookmarkError&, const BookmarkError&) = default;
};

/// Where a bookmark leads now. Stale: it leads there, but the folder there is another one than when the
/// bookmark was made (or the volume is mounted elsewhere), so the bookmark should be made again.
struct ResolvedBookmark {
    sablemere::FileURL url;
    bool isStale = false;
};

/// A remembered place, kept as bytes in the user defaults: compact JSON
/// {"v":1,"path":…,"volumeKey":…,"dev":…,"ino":…} with the real path, the key of its volume and the
/// identity of the folder when it was made. Following one never mounts anything or asks the user.
class Bookmark {
public:
    using Data = std::vector<std::uint8_t>;
    Bookmark() = delete;

    /// Fails when the path does not resolve, is no folder, or is not valid UTF-8 (EILSEQ).
    static sablemere::Expected<Data, BookmarkError> create(const sablemere::FileURL& url,
                                                           const SourcesEnvironment& environment);
    /// A folder: by its path. Gone: not resolved. Another folder or file at the path: stale (the caller
    /// checks that it is a folder).
    static sablemere::Expected<ResolvedBookmark, BookmarkError> resolveFolder(const Data& data,
                                                                            const SourcesEnvironment& environment);
    /// A volume: by its volume key, to where that volume is mounted now; stale when that is elsewhere or
    /// the root folder there is another one.
    static sablemere::Expected<ResolvedBookmark, BookmarkError> resolveVolume(const Data& data,
                                                                            const SourcesEnvironment& environment);

    /// A stored dictionary of bookmarks; empty when missing or when any value is not data.
    static std::map<std::string, Data> storedDictionary(UserDefaults& defaults, std::string_view key);
    /// Sets the entries of the dictionary given with data and removes those given none, on the dictionary as
    /// stored at the time of the write, so that what other processes remembered or forgot since stays so (a
    /// stored value that is no such dictionary is replaced). Answers why it did not reach the disk, none when
    /// it did.
    static std::optional<std::string> storeEntries(UserDefaults& defaults, std::string_view key,
                                                   const std::map<std::string, std::optional<Data>>& changes);
};

}  // namespace ferrowind
