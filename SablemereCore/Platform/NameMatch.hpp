#pragma once

namespace sablemere {

/// How a name asked for meets the names that are there. Linux compares names by their bytes: "é"
/// precomposed and "e" followed by a combining accent are two names, and both can sit in one folder.
enum class NameMatch {
    /// The name with the same bytes, and only it: for every path the program stored or read itself.
    exact,
    /// As a person types it: the name with the same bytes, or else the one name that differs from it only in
    /// Unicode normalisation (a keyboard gives "é" precomposed, files copied from other systems often hold it
    /// decomposed). When there are two or more such names and none with the same bytes, none is meant.
    typed,
};

}  // namespace sablemere
