#pragma once
#include <string>
#include <string_view>
#include <vector>

namespace sablemere {

/// The string tests on folder names that stand for application identifiers: a folder in "Containers"
/// named com.example.editor, or a group container named TEAMID1234.com.example.shared.
struct PlaceOwnerIdentifier {
    PlaceOwnerIdentifier() = delete;

    /// Has the form of an identifier: three dot pieces or more, or two whose first characters are
    /// letters with one of them uppercase (Foo.Bar, not node.js); never a name holding a space.
    static bool isBundleIdentifierLike(std::string_view name);

    /// The identifiers the name may stand for, longest first, without a leading "group" piece or a
    /// ten-character team prefix; down to three pieces. Empty when the name stands for none.
    static std::vector<std::string> candidates(std::string_view name);
};

}  // namespace sablemere
