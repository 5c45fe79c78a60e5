/*
 * Handles paths as text, and only `realPath` asks the disk. `path` keeps the spelling it was
 * given; each method trims trailing slashes when it reads it, so "/a/" and "/a" behave alike.
 * `fileSystemPath` adds the stored form, `diskPath` turns that into system bytes, and `realPath`
 * resolves those bytes and converts the answer back.
 */
#include "SablemereCore/Scan/FileURL.hpp"

#include <vector>

#include "SablemereCore/Platform/RealPath.hpp"
#include "SablemereCore/Platform/Text.hpp"

namespace sablemere {

// The answer is a view into the caller's text and lives no longer than that text. Stopping at one
// character keeps "/" and turns "//" into "/".
std::string_view withoutTrailingSlashes(std::string_view path) {
    while (path.size() >= 2 && path.back() == '/') path.remove_suffix(1);
    return path;
}

std::string FileURL::fileSystemPath() const {
    return std::string(withoutTrailingSlashes(storedFormOfGiven(path)));
}

std::string FileURL::diskPath() const { return diskBytes(fileSystemPath()); }

FileURL FileURL::appending(std::string_view relativePath, bool resultIsDirectory) const {
    std::string result(withoutTrailingSlashes(path));
    while (relativePath.starts_with('/')) relativePath.remove_prefix(1);
    // An empty or all-slash `relativePath` adds nothing: the trimmed path comes back with the new
    // directory mark.
    if (!relativePath.empty()) {
        if (result.empty() || result.back() != '/') result.push_back('/');
        result.append(relativePath);
    }
    return FileURL{std::move(result), resultIsDirectory};
}

std::string FileURL::lastPathComponent() const {
    const std::string_view trimmed = withoutTrailingSlashes(path);
    if (trimmed == "/") return "/";
    const auto slash = trimmed.rfind('/');
    return std::string(slash == std::string_view::npos ? trimmed : trimmed.substr(slash + 1));
}

FileURL FileURL::deletingLastPathComponent() const {
    const std::string_view trimmed = withoutTrailingSlashes(path);
    const auto slash = trimmed.rfind('/');
    if (slash == std::string_view::npos) return directory(".");
    if (slash == 0) return directory("/");
    // Trimming again handles repeated slashes: "/a//b" is cut to "/a/" and then to "/a".
    return directory(std::string(withoutTrailingSlashes(trimmed.substr(0, slash))));
}

std::optional<std::string> FileURL::realPath() const {
    auto real = resolvedRealPath(diskPath());
    if (real) *real = storedForm(*real);
    return real;
}

bool operator==(const FileURL& a, const FileURL& b) {
    return a.isDirectory == b.isDirectory && withoutTrailingSlashes(a.path) == withoutTrailingSlashes(b.path);
}

std::string standardizedPath(std::string_view path) {
    const bool absolute = path.starts_with('/');
    std::vector<std::string_view> components;
    std::size_t start = 0;
    // The pass at `start == path.size()` sees an empty component, which is skipped, and then ends
    // the loop.
    while (start <= path.size()) {
        std::size_t end = path.find('/', start);
        if (end == std::string_view::npos) end = path.size();
        const std::string_view component = path.substr(start, end - start);
        if (component == "..") {
            if (!components.empty() && components.back() != "..") {
                components.pop_back();
            } else if (!absolute) {
                // Only a relative path can climb above its start: "a/../../b" becomes "../b",
                // while "/../b" becomes "/b".
                components.push_back(component);
            }
        } else if (!component.empty() && component != ".") {
            components.push_back(component);
        }
        start = end + 1;
    }
    std::string result;
    if (absolute) result.push_back('/');
    for (std::size_t i = 0; i < components.size(); ++i) {
        if (i > 0) result.push_back('/');
        result.append(components[i]);
    }
    if (result.empty()) result.push_back('.');
    return result;
}

}  // namespace sablemere
