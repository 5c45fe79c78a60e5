#pragma once
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "Ferrowind/Sources/SourcesEnvironment.hpp"
#include "SablemereCore/Scan/FileURL.hpp"

namespace ferrowind {

class UserDefaults;

/// Remembered access to whole volumes: one bookmark per volume UUID under "RememberedVolumeAccess". The
/// user defaults are its whole state.
class DiskAccessStore {
public:
    static constexpr std::string_view key = "RememberedVolumeAccess";
    using Body = std::function<void(const sablemere::FileURL& url)>;

    explicit DiskAccessStore(UserDefaults& defaults, SourcesEnvironment environment = SourcesEnvironment::system());

    /// False, storing nothing, when the URL is not the root of the volume with that UUID or no bookmark
    /// can be made.
    bool remember(const sablemere::FileURL& url, std::string_view volumeUUID) const;
    /// Runs `body` with the volume's root while access to it is started. False when nothing is remembered
    /// for the UUID or the bookmark fails; a failing bookmark is forgotten.
    bool open(std::string_view volumeUUID, const Body& body) const;
    /// Forgetting answers why it did not reach the disk, none when it did; then nothing is forgotten, in this
    /// session either, so that what the user sees is what the next start remembers.
    std::optional<std::string> forget(std::string_view volumeUUID) const;
    std::optional<std::string> forgetAll() const;

    UserDefaults& defaults() const { return *defaults_; }

private:
    UserDefaults* defaults_;
    SourcesEnvironment environment_;
};

/// The volume UUID of the URL when it is the root of its volume (after symbolic links); none otherwise.
std::optional<std::string> rootVolumeUUID(const sablemere::FileURL& url,
                                          const SourcesEnvironment& environment = SourcesEnvironment::system());

}  // namespace ferrowind
