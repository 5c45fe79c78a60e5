#include "Ferrowind/Shell/HelpDocuments.hpp"

#include <algorithm>
#include <optional>
#include <system_error>
#include <utility>
#include <vector>

#include <QString>
#include <QUrl>

#include "SablemereCore/Agent/LocalCommandLine.hpp"

namespace ferrowind {

namespace fs = std::filesystem;

namespace {

/// The path with links and "." or ".." resolved as far as it exists, so that two spellings of one folder
/// compare equal.
fs::path resolved(const fs::path& path) {
    std::error_code error;
    fs::path result = fs::weakly_canonical(path, error);
    return error ? path.lexically_normal() : result;
}

/// Whether `path` is `folder` or lies below it, compared component by component ("/a/bc" is not below "/a/b").
bool isInside(const fs::path& path, const fs::path& folder) {
    const auto withoutEmpty = [](const fs::path& p) {
        std::vector<fs::path> parts;
        for (const auto& part : p) {
            if (!part.empty()) parts.push_back(part);
        }
        return parts;
    };
    const auto inner = withoutEmpty(path);
    const auto outer = withoutEmpty(folder);
    return !outer.empty() && outer.size() <= inner.size() && std::equal(outer.begin(), outer.end(), inner.begin());
}

/// The install prefix the program runs from: its folder with the program folder ("bin") taken off the end,
/// or nothing when the program's folder doesn't end that way.
std::optional<fs::path> prefixOf(const fs::path& executable, const fs::path& relativeProgramFolder) {
    fs::path folder = executable.parent_path();
    const fs::path relative = relativeProgramFolder.lexically_normal();
    if (relative.empty() || relative.is_absolute()) return std::nullopt;
    std::vector<fs::path> parts(relative.begin(), relative.end());
    while (!parts.empty() && parts.back().empty()) parts.pop_back();
    for (auto part = parts.rbegin(); part != parts.rend(); ++part) {
        if (folder.filename() != *part) return std::nullopt;
        folder = folder.parent_path();
    }
    return folder;
}

bool isFile(const fs::path& path) {
    std::error_code error;
    return fs::is_regular_file(path, error);
}

}  // namespace

HelpDocuments::HelpDocuments(Build build, fs::path executable)
    : build_(std::move(build)), executable_(std::move(executable)) {}

HelpDocuments HelpDocuments::current() {
    return HelpDocuments(Build{FERROWIND_SOURCE_DIR, FERROWIND_BUILD_DIR, FERROWIND_INSTALL_BINDIR,
                               FERROWIND_INSTALL_DOCDIR, FERROWIND_INSTALL_FULL_DOCDIR},
                         sablemere::currentExecutablePath(""));
}

bool HelpDocuments::runsFromBuildTree() const {
    return !build_.buildTree.empty() && isInside(resolved(executable_), resolved(build_.buildTree));
}

fs::path HelpDocuments::path(std::string_view document) const {
    const fs::path name{std::string(document)};
    if (runsFromBuildTree()) return build_.sourceTree / name;
    std::vector<fs::path> candidates;
    if (const auto prefix = prefixOf(resolved(executable_), build_.relativeProgramFolder)) {
        candidates.push_back(*prefix / build_.relativeDocumentsFolder / name);
    }
    if (!build_.configuredDocumentsFolder.empty()) candidates.push_back(build_.configuredDocumentsFolder / name);
    candidates.push_back(build_.sourceTree / name);
    const auto found = std::ranges::find_if(candidates, isFile);
    return found != candidates.end() ? *found : candidates.front();
}

std::string HelpDocuments::url(std::string_view document) const {
    const std::string local = path(document).string();
    return QUrl::fromLocalFile(QString::fromStdString(local)).toString(QUrl::FullyEncoded).toStdString();
}

}  // namespace ferrowind
