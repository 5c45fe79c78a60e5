#pragma once
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "Ferrowind/Sources/SourcesEnvironment.hpp"
#include "Ferrowind/Sources/VolumeEntry.hpp"
#include "SablemereCore/Scan/FileURL.hpp"
#include "SablemereCore/Scan/ScanCoverage.hpp"
#include "SablemereCore/Scan/ScanCoverageLookup.hpp"
#include "SablemereCore/Scan/ScanScope.hpp"

namespace ferrowind {

/// What one scan reads, and the access it holds to read it. One object per opened source, shared by the
/// model and the views. Releasing it stops nothing: its owner calls `stopAccessing()` first.
class ScanSource {
public:
    /// Where a granted place came from. Only the user's own grants may be remembered.
    enum class Origin { openPanel, drop, handOver, agent, bookmark };

    /// One URL that grants access.
    struct Access {
        sablemere::FileURL url;
        /// Access to `url` is started already and must be stopped by whoever ends up holding it.
        bool isStarted = false;
        Origin origin = Origin::openPanel;

        /// Whether a grant of this origin may become remembered access.
        bool mayBeRemembered() const { return origin != Origin::agent && origin != Origin::bookmark; }

        friend bool operator==(const Access&, const Access&) = default;
    };

    /// Starts every access entry not started yet; an entry whose start is refused is left out.
    ScanSource(VolumeEntry disk, sablemere::ScanScope scope, sablemere::ScanCoverage coverage,
               std::optional<std::string> rememberedVolumeUUID, std::set<std::string> rememberedRoots,
               const std::vector<Access>& access, SourcesEnvironment environment = SourcesEnvironment::system());
    ScanSource(const ScanSource&) = delete;
    ScanSource& operator=(const ScanSource&) = delete;

    template <class... Arguments> static std::shared_ptr<ScanSource> make(Arguments&&... arguments) {
        return std::make_shared<ScanSource>(std::forward<Arguments>(arguments)...);
    }

    const std::string& id() const { return id_; }
    const VolumeEntry& disk() const { return disk_; }
    const sablemere::ScanScope& scope() const { return scope_; }
    const sablemere::ScanCoverage& coverage() const { return coverage_; }
    /// The coverage made ready for questions about many places (every folder row of the sidebar asks).
    const sablemere::ScanCoverageLookup& coverageLookup() const { return coverageLookup_; }
    const std::string& displayName() const { return displayName_; }
    const std::optional<std::string>& rememberedVolumeUUID() const { return rememberedVolumeUUID_; }
    const std::set<std::string>& rememberedRoots() const { return rememberedRoots_; }
    /// The URLs whose access this source holds started.
    const std::vector<sablemere::FileURL>& access() const { return access_; }

    /// The folders a scan of the source starts from, as paths: the scan root, or each covered root when the
    /// source is read only in part. A scan fails as a whole only when it can list none of them.
    std::vector<std::string> startPlaces() const;
    /// Whether remembered access (not a fresh grant) covers a path relative to the source's disk.
    bool covers(std::string_view relativePath) const;
    /// Stops the access of every held URL once, in order; a second call does nothing.
    void stopAccessing();

    /// The name shown for a scope: a folder by its display name, a volume by its own name.
    static std::string displayName(const sablemere::ScanScope& scope,
                                   const SourcesEnvironment& environment = SourcesEnvironment::system());

private:
    std::string id_;
    VolumeEntry disk_;
    sablemere::ScanScope scope_;
    sablemere::ScanCoverage coverage_;
    sablemere::ScanCoverageLookup coverageLookup_;
    std::string displayName_;
    std::optional<std::string> rememberedVolumeUUID_;
    std::set<std::string> rememberedRoots_;
    std::vector<sablemere::FileURL> access_;
    SourcesEnvironment environment_;
};

}  // namespace ferrowind
