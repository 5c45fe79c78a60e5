#pragma once
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <unordered_set>

#include "SablemereCore/History/LiveEntry.hpp"
#include "SablemereCore/Platform/Expected.hpp"
#include "SablemereCore/Platform/PlatformError.hpp"
#include "SablemereCore/Scan/FileURL.hpp"

namespace sablemere {

class FolderListing;

/// Whether a folder of a saved scan still stands on the disk: every subfolder the caller holds is still
/// there, and no other subfolder has grown to the threshold. Names match in canonically composed form.
struct SnapshotCheck {
    /// The first change found; compared by case and name.
    struct Difference {
        enum class Kind : std::uint8_t { appeared, disappeared };
        Kind kind = Kind::appeared;
        /// `appeared`: the name as listed; `disappeared`: the known name, composed.
        std::string name;

        static Difference appeared(std::string name) { return {Kind::appeared, std::move(name)}; }
        static Difference disappeared(std::string name) { return {Kind::disappeared, std::move(name)}; }

        friend bool operator==(const Difference&, const Difference&) = default;
    };

    /// The saved folder could not be compared with the disk, so nothing can be said of its subfolders.
    struct CannotCheck {
        enum class Reason : std::uint8_t {
            /// Nothing is at the folder's path any more (deleted, or its disk is not mounted).
            missing,
            /// Something other than a folder is there.
            notAFolder,
            /// The folder is there but could not be read.
            unreadable,
        };
        Reason reason = Reason::unreadable;
        PlatformError error;

        friend bool operator==(const CannotCheck&, const CannotCheck&) = default;
    };

    /// At most one difference: `disappeared` with the first missing known name (in composed code-point
    /// order) when any is missing, else `appeared` with the first listed folder or package outside
    /// `known` whose allocated size reaches `threshold`. None: the folder stands as saved. Files, links
    /// and other items never count.
    static std::optional<Difference> differences(std::span<const LiveEntry> listing,
                                                 const std::unordered_set<std::string>& known, std::int64_t threshold);

    /// Lists the folder (without a tree) and compares the listing. A folder that cannot be listed is
    /// reported as such, never as standing: a deleted folder or an unplugged disk must not read as
    /// unchanged. Runs measuring scans on the calling thread, so never on the main thread.
    static Expected<std::optional<Difference>, CannotCheck> check(const FileURL& folder,
                                                                  const std::unordered_set<std::string>& known,
                                                                  std::int64_t threshold,
                                                                  const FolderListing& lister);
    /// The same with the real file system.
    static Expected<std::optional<Difference>, CannotCheck> check(const FileURL& folder,
                                                                  const std::unordered_set<std::string>& known,
                                                                  std::int64_t threshold);
};

}  // namespace sablemere
