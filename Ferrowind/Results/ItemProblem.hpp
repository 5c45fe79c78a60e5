#pragma once
#include <string>

namespace ferrowind {

/// Why a scanned item failed its check against the disk.
struct ItemProblem {
    enum class Kind {
        /// Its attributes could not be read; `detail` holds the system's description.
        inaccessible,
        /// Nothing is at the path any more.
        missing,
        /// Another item, or another kind of item, is at the path.
        changed,
    };

    Kind kind = Kind::missing;
    std::string detail;

    static ItemProblem inaccessible(std::string detail) { return ItemProblem{Kind::inaccessible, std::move(detail)}; }
    static ItemProblem missing() { return ItemProblem{Kind::missing, {}}; }
    static ItemProblem changed() { return ItemProblem{Kind::changed, {}}; }

    friend bool operator==(const ItemProblem&, const ItemProblem&) = default;
};

}  // namespace ferrowind
