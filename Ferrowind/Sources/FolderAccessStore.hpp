#pragma once
#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "Ferrowind/Sources/SourcesEnvironment.hpp"
#include "SablemereCore/Scan/FileURL.hpp"

namespace ferrowind {

class UserDefaults;

/// Remembered access to folders: one bookmark per canonical folder path under "RememberedFolderAccess",
/// the paths newest first under "RememberedFolderOrder", at most `limit` of them.
class FolderAccessStore {
public:
    static constexpr std::string_view key = "RememberedFolderAccess";
    static constexpr std::string_view orderKey = "RememberedFolderOrder";
    static constexpr std::size_t limit = 20;
    using Body = std::function<void(const sablemere::FileURL& url)>;

    explicit FolderAccessStore(UserDefaults& defaults,
                               SourcesEnvironment environment = SourcesEnvironment::system());

    /// Stores the folder's bookmark under `path` and moves the path to the front; the oldest folder beyond
    /// the limit loses its bookmark. False, storing nothing, when no bookmark can be made.
    bool remember(const sablemere::FileURL& url, std::string_view path) const;
    /// Runs `body` with the folder while access to it is started. False when nothing is remembered under
    /// the path or the bookmark fails; a failing bookmark is forgotten.
    bool open(std::string_view path, const Body& body) const;
    /// Forgetting answers why it did not reach the disk, none when it did; then nothing is forgotten, in this
    /// session either, so that what the user sees is what the next start remembers.
    std::optional<std::string> forget(std::string_view path) const;
    std::optional<std::string> forgetAll() const;

    UserDefaults& defaults() const { return *defaults_; }

private:
    UserDefaults* defaults_;
    SourcesEnvironment environment_;
};

}  // namespace ferrowind
