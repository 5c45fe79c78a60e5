#include "Ferrowind/Shell/HelpDocuments.hpp"

#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "Support/FileText.hpp"
#include "Support/TemporaryFolder.hpp"

using namespace ferrowind;
using sablemere::testing::TemporaryFolder;
using sablemere::testing::writeText;
namespace fs = std::filesystem;

namespace {

/// A source tree with a build folder inside it, as the README's commands make one, a prefix the program was
/// configured for and another one it was installed to; each document exists only where a case puts it.
struct Machine {
    TemporaryFolder root{"help-documents"};
    fs::path source = root.path() / "src";
    fs::path build = source / "build" / "release";
    fs::path configuredPrefix = root.path() / "usr-local";
    fs::path otherPrefix = root.path() / "home" / "ann" / ".local";

    HelpDocuments::Build settings() const {
        return {source, build, "bin", "share/doc/Ferrowind", configuredPrefix / "share/doc/Ferrowind"};
    }
    HelpDocuments runningFrom(const fs::path& executable) const { return HelpDocuments(settings(), executable); }
    fs::path documents(const fs::path& prefix) const { return prefix / "share/doc/Ferrowind"; }
};

}  // namespace

TEST(HelpDocuments, TheBuildFolderOpensTheSourceTreesDocumentsEvenWhenSomeAreInstalled) {
    Machine m;
    writeText(m.source / "README.md", "source");
    writeText(m.documents(m.configuredPrefix) / "README.md", "installed");
    for (const fs::path& executable :
         {m.build / "Ferrowind" / "ferrowind", m.build / "tests" / "tests_UI",
          // a spelling with a detour, and the build folder reached through a link
          m.build / "Ferrowind" / ".." / "Ferrowind" / "ferrowind", m.root.path() / "linked" / "Ferrowind" / "ferrowind"}) {
        fs::create_directories(m.build);
        if (!fs::exists(m.root.path() / "linked")) fs::create_directory_symlink(m.build, m.root.path() / "linked");
        const auto documents = m.runningFrom(executable);
        EXPECT_TRUE(documents.runsFromBuildTree()) << executable;
        EXPECT_EQ(documents.path("README.md"), m.source / "README.md") << executable;
    }
}

TEST(HelpDocuments, AnInstalledProgramOpensTheDocumentsOfItsOwnPrefixFirst) {
    Machine m;
    writeText(m.source / "README.md", "source");
    writeText(m.documents(m.configuredPrefix) / "README.md", "configured");
    struct Case {
        const char* what;
        fs::path executable;
        bool installedBesideIt;
        fs::path expected;
    };
    const fs::path other = m.otherPrefix / "bin" / "ferrowind";
    for (const auto& c : {
             // installed with `cmake --install --prefix` somewhere else than configured
             Case{"other prefix", other, true, m.documents(m.otherPrefix) / "README.md"},
             // the documents beside it were removed: those of the configured prefix, then the source tree's
             Case{"other prefix without documents", other, false, m.documents(m.configuredPrefix) / "README.md"},
             Case{"configured prefix", m.configuredPrefix / "bin" / "ferrowind", false,
                  m.documents(m.configuredPrefix) / "README.md"},
             // not in a "bin" folder at all, such as a copy on the desktop
             Case{"a copy", m.root.path() / "Desktop" / "ferrowind", false, m.documents(m.configuredPrefix) / "README.md"},
             // a folder whose name only begins like the build folder's is not inside it
             Case{"next to the build folder", m.source / "build" / "release-old" / "bin" / "ferrowind", false,
                  m.documents(m.configuredPrefix) / "README.md"},
         }) {
        fs::remove_all(m.otherPrefix);
        if (c.installedBesideIt) writeText(m.documents(m.otherPrefix) / "README.md", "beside");
        const auto documents = m.runningFrom(c.executable);
        EXPECT_FALSE(documents.runsFromBuildTree()) << c.what;
        EXPECT_EQ(documents.path("README.md"), c.expected) << c.what;
    }
    fs::remove_all(m.documents(m.configuredPrefix));
    EXPECT_EQ(m.runningFrom(m.root.path() / "Desktop" / "ferrowind").path("README.md"), m.source / "README.md");
    // Nothing anywhere: the place the installation would put it, which a message about a missing file names.
    fs::remove(m.source / "README.md");
    EXPECT_EQ(m.runningFrom(other).path("README.md"), m.documents(m.otherPrefix) / "README.md");
    EXPECT_EQ(m.runningFrom(m.root.path() / "Desktop" / "ferrowind").path("README.md"),
              m.documents(m.configuredPrefix) / "README.md");
}

TEST(HelpDocuments, EachDocumentIsLookedForByItself) {
    Machine m;
    writeText(m.documents(m.otherPrefix) / "README.md", "beside");
    writeText(m.documents(m.configuredPrefix) / "PRIVACY.md", "configured");
    const auto documents = m.runningFrom(m.otherPrefix / "bin" / "ferrowind");
    EXPECT_EQ(documents.path("README.md"), m.documents(m.otherPrefix) / "README.md");
    EXPECT_EQ(documents.path("PRIVACY.md"), m.documents(m.configuredPrefix) / "PRIVACY.md");
}

TEST(HelpDocuments, URLsAreFileURLsWithEveryUnsafeCharacterEncoded) {
    const HelpDocuments documents({"/opt/my src/100% ready", "/opt/build", "bin", "share/doc/Ferrowind", ""},
                                  "/opt/build/ferrowind");
    EXPECT_EQ(documents.url("README.md"), "file:///opt/my%20src/100%25%20ready/README.md");
}

TEST(HelpDocuments, TheTestsRunFromTheBuildFolderAndSeeTheSourceTreesDocuments) {
    const auto documents = HelpDocuments::current();
    EXPECT_TRUE(documents.runsFromBuildTree());
    for (const char* name : {"README.md", "PRIVACY.md"}) {
        EXPECT_TRUE(fs::is_regular_file(documents.path(name))) << documents.path(name);
        EXPECT_TRUE(documents.url(name).starts_with("file:///")) << documents.url(name);
    }
}
