#pragma once
#include <string>
#include <string_view>
#include <vector>

namespace ferrowind {

/// The home folder's path as texts compare it: the canonical real path of the user's home folder, so
/// that "~" still matches when /home is a link. Worked out once per process.
const std::string& homePathText();

/// The path with the home folder written "~" ("~", "~/Documents"); any other path in canonical form.
std::string displayPath(std::string_view path);
/// The same against a given home path, for tests and for callers that hold one.
std::string displayPath(std::string_view path, std::string_view home);

/// Path components below a root as one relative path ("" for none): how the comparisons name a folder.
std::string joinedPath(const std::vector<std::string>& components);

/// A place on one line with a dimmer line under it: a short name and the location that holds it.
struct CompactPath {
    std::string name;
    std::string location;

    friend bool operator==(const CompactPath&, const CompactPath&) = default;
};

/// "~/Library/Caches/Product/1a2b3c4d-…" gives "Product › 1a2b3c4d…" in "~/Library/Caches".
CompactPath compactPathText(std::string_view path);
CompactPath compactPathText(std::string_view path, std::string_view home);

/// Whether a path component looks generated (a UUID, a hash, a long number). Counts characters, not bytes.
bool isIdentifierLikeComponent(std::string_view component);

}  // namespace ferrowind
