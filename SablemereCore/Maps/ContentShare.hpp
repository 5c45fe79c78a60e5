#pragma once
#include <cstdint>

#include "SablemereCore/Maps/ContentCategory.hpp"

namespace sablemere {

/// The bytes of one content category; identified by its category.
struct ContentShare {
    ContentCategory category = ContentCategory::other;
    std::int64_t bytes = 0;

    friend bool operator==(const ContentShare&, const ContentShare&) = default;
};

} // namespace sablemere
