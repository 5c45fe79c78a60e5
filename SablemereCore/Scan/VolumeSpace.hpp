#pragma once
#include <cstdint>
#include <optional>
#include <string_view>

namespace sablemere {

/// The used space of volumes, asked for scopes of kind `volume` with the scope's mount point.
class VolumeSpace {
public:
    VolumeSpace() = delete;
    /// Bytes in use on the volume at `path`; none when it cannot be examined.
    static std::optional<std::int64_t> usedSpace(std::string_view path);
};

}  // namespace sablemere
