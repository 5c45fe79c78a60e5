#pragma once
#include <cstdint>
#include <string>

namespace sablemere {

/// One item that a scan could not read for lack of permission: its full path and its error code.
struct InaccessibleItem {
    std::string path;
    std::int64_t code = 0;

    friend bool operator==(const InaccessibleItem&, const InaccessibleItem&) = default;
};

}  // namespace sablemere
