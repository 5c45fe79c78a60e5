#pragma once
#include <filesystem>
#include <string>
#include <string_view>

namespace ferrowind {

/// The documents that Help › Ferrowind Support and Help › Privacy Policy open. Ferrowind has no web site, so
/// they are the README and PRIVACY.md that are installed with the program; a program that runs from the folder
/// it was built in has nothing installed yet and opens those of the source tree instead.
class HelpDocuments final {
public:
    /// What the build knows of itself when it is configured.
    struct Build {
        /// The source tree and the build folder.
        std::filesystem::path sourceTree;
        std::filesystem::path buildTree;
        /// The program's and the documents' folders below the install prefix ("bin", "share/doc/Ferrowind"),
        /// and the documents' folder under the prefix configured at the time. The prefix can still change when
        /// installing (`cmake --install --prefix`) or when a package is unpacked elsewhere, so the folder next
        /// to the running program comes first.
        std::filesystem::path relativeProgramFolder;
        std::filesystem::path relativeDocumentsFolder;
        std::filesystem::path configuredDocumentsFolder;
    };

    HelpDocuments(Build build, std::filesystem::path executable);
    /// This build, for the program that runs now.
    static HelpDocuments current();

    /// The file `document` (such as "README.md") that Ferrowind shows: the source tree's when the program runs
    /// from the build folder; otherwise the first that exists of the one installed next to the program, the one
    /// under the configured prefix and the source tree's; the first of those when none exists.
    std::filesystem::path path(std::string_view document) const;
    /// `path(document)` as a "file://" URL, each character that a URL can't carry percent-encoded.
    std::string url(std::string_view document) const;

    /// Whether the program runs from inside the build folder.
    bool runsFromBuildTree() const;

private:
    Build build_;
    std::filesystem::path executable_;
};

}  // namespace ferrowind
