/*
 * Checks how desktop entry text becomes a DesktopEntry and how that becomes an application of the
 * owner index. Text goes through parse, which takes the wanted languages and either fails with a
 * message or fills the fields. The application is then built from those fields together with the
 * entry's ID, its path and the root it was found under. Splitting the Exec line and deriving an ID
 * from a relative path are tested on their own.
 */
#include <gtest/gtest.h>

#include "SablemereCore/Owners/DesktopEntry.hpp"

using namespace sablemere;

namespace {

// Records a parse failure without ending the test, since ASSERT macros cannot be used in a
// function that returns a value. The caller then goes on with an empty entry, and its own
// expectations fail as well.
DesktopEntry parsed(std::string_view text, const std::vector<std::string>& languages = {}) {
    auto entry = DesktopEntry::parse(text, languages);
    EXPECT_TRUE(entry.hasValue()) << (entry.hasValue() ? "" : entry.error());
    return entry.hasValue() ? entry.value() : DesktopEntry{};
}

}  // namespace

TEST(DesktopEntry, ReadsTheKeysWithEscapes) {
    // In the file the name reads Text\sEditor\\x: \s becomes a space and the double backslash a
    // single one, which gives "Text Editor\x". The Name in the action group must not replace the
    // one in the main group.
    const auto entry = parsed("# comment\n[Desktop Entry]\nType=Application\nName=Text\\sEditor\\\\x\nExec=edit %F\n"
                              "TryExec=/usr/bin/edit\nStartupWMClass=Edit\nHidden=false\n[Desktop Action new]\nName=New\n");
    EXPECT_EQ(entry.type, "Application");
    EXPECT_EQ(entry.name, "Text Editor\\x");
    EXPECT_EQ(entry.exec, "edit %F");
    EXPECT_EQ(entry.tryExec, "/usr/bin/edit");
    EXPECT_EQ(entry.startupWMClass, "Edit");
    EXPECT_TRUE(entry.isApplication());
}

TEST(DesktopEntry, WhatIsNoApplication) {
    EXPECT_FALSE(parsed("[Desktop Entry]\nType=Application\nName=A\nHidden=true\n").isApplication());
    EXPECT_FALSE(parsed("[Desktop Entry]\nType=Link\nName=A\n").isApplication());
    // Without a Type the entry is no application, so Type has no default that would let it pass.
    EXPECT_FALSE(parsed("[Desktop Entry]\nName=A\n").isApplication());
    // A Hidden value that is no boolean counts as not hidden.
    EXPECT_TRUE(parsed("[Desktop Entry]\nType=Application\nName=A\nHidden=maybe\n").isApplication());
}

TEST(DesktopEntry, FailsOnDamagedFiles) {
    EXPECT_FALSE(DesktopEntry::parse("just text\n", {}).hasValue());
    const auto noGroup = DesktopEntry::parse("[Other]\nName=A\n", {});
    ASSERT_FALSE(noGroup.hasValue());
    EXPECT_EQ(noGroup.error(), "no Desktop Entry group");
    // A name that is not UTF-8 is no name.
    const auto badName = DesktopEntry::parse(std::string("[Desktop Entry]\nType=Application\nName=\xff\xfe\n"), {});
    // Either outcome is accepted, a failed parse or an empty name; what must not happen is that
    // the broken bytes come through as a name.
    EXPECT_TRUE(!badName.hasValue() || badName.value().name.empty());
}

TEST(DesktopEntry, LocalizedNameFollowsTheLanguagesAndTheirVariants) {
    const std::string text = "[Desktop Entry]\nType=Application\nName=Files\nName[de]=Dateien\nName[de_AT]=Dateien (AT)\n"
                             "Name[sr@latin]=Datoteke\nName[fr]=\nName[pt_BR]=Arquivos\n";
    struct Case {
        std::vector<std::string> languages;
        std::string name;
    };
    // Languages are tried in order, each from its exact form to shorter ones: de_DE falls back to
    // de, and sr_RS@latin drops the country but keeps the modifier. With no match localizedName
    // stays empty and does not take over the plain Name.
    for (const auto& [languages, name] : {
             Case{{}, ""},
             Case{{"de_DE"}, "Dateien"},
             Case{{"de_AT"}, "Dateien (AT)"},
             Case{{"sr_RS@latin"}, "Datoteke"},
             Case{{"fr", "pt_BR"}, "Arquivos"},  // an empty translation does not count
             Case{{"it", "de"}, "Dateien"},
             Case{{"pt"}, ""},                   // pt_BR does not serve plain pt
         }) {
        EXPECT_EQ(parsed(text, languages).localizedName, name) << (languages.empty() ? "" : languages[0]);
    }
}

TEST(DesktopEntry, ExecWordsUnquote) {
    using Words = std::vector<std::string>;
    // Inside quotes a space does not split and \" gives a plain quotation mark, so the line yields
    // four words.
    EXPECT_EQ(DesktopEntry::execWords("\"/opt/My App/run\" --x \"a \\\"b\\\"\" %U"),
              (Words{"/opt/My App/run", "--x", "a \"b\"", "%U"}));
    EXPECT_EQ(DesktopEntry::execWords(""), Words{});
    // "%%" is a literal percent sign; field codes stay for the caller.
    EXPECT_EQ(DesktopEntry::execWords("\"/opt/100%%\" %%U %f"), (Words{"/opt/100%", "%U", "%f"}));
    // A broken quote still gives the program.
    EXPECT_EQ(DesktopEntry::execWords("prog \"unclosed").front(), "prog");
}

TEST(DesktopEntry, ApplicationFromTheEntry) {
    struct Case {
        // The text leaves out the group header and Type, which the loop puts in front. The ID is
        // passed in separately, so it need not match the path, as in the last case.
        std::string text, id, path, root;
        // The expected name and installation path. The latter is the entry file itself unless the
        // command points to a folder of its own under /opt, a flatpak or a snap.
        std::string name, installPath;
        std::vector<std::string> aliases, executables;
    };
    const std::string usr = "/usr/share/applications";
    const std::string flatpak = "/var/lib/flatpak/exports/share/applications";
    const std::string userFlatpak = "/home/ann/.local/share/flatpak/exports/share/applications";
    const std::string snap = "/var/lib/snapd/desktop/applications";
    // The command decides most of the result. A leading env is skipped with its options and
    // assignments, so "env A=1 -u B" leads to "the tool". /opt/tool/bin/run is cut to /opt/tool,
    // and /snap/bin/code.url-handler gives /snap/code. For flatpak the application ID after "run"
    // is looked up beside the exports folder of the root, so a user root gives a user path;
    // without --command no executable is known.
    for (const auto& c : {
             Case{"Name=Files\nName[de]=Dateien\nExec=nautilus --new-window %U\nStartupWMClass=org.gnome.Nautilus\n",
                  "org.gnome.Nautilus", usr + "/org.gnome.Nautilus.desktop", usr, "Dateien",
                  usr + "/org.gnome.Nautilus.desktop", {"Dateien", "Files", "Nautilus", "org.gnome.Nautilus"}, {"nautilus"}},
             Case{"Name=Env\nExec=env A=1 -u B \"/usr/bin/the tool\" %f\n", "envtool", usr + "/envtool.desktop", usr, "Env",
                  usr + "/envtool.desktop", {"Env", "envtool"}, {"the tool"}},
             Case{"Name=Vars\nExec=LANG=C tool\n", "vars", usr + "/vars.desktop", usr, "Vars", usr + "/vars.desktop",
                  {"Vars", "vars"}, {"tool"}},
             Case{"Name=Chrome\nExec=/usr/bin/google-chrome-stable %U\nTryExec=/opt/google/chrome/google-chrome\n",
                  "google-chrome", usr + "/google-chrome.desktop", usr, "Chrome", "/opt/google",
                  {"Chrome", "google-chrome"}, {"google-chrome", "google-chrome-stable"}},
             Case{"Name=Opt\nExec=/opt/tool/bin/run\n", "tool", usr + "/tool.desktop", usr, "Opt", "/opt/tool",
                  {"Opt", "tool"}, {"run"}},
             Case{"Name=Firefox\nExec=/usr/bin/flatpak run --branch=stable --command=firefox --file-forwarding "
                  "org.mozilla.firefox @@u %u @@\nX-Flatpak=org.mozilla.firefox\n",
                  "org.mozilla.firefox", flatpak + "/org.mozilla.firefox.desktop", flatpak, "Firefox",
                  "/var/lib/flatpak/app/org.mozilla.firefox", {"Firefox", "firefox", "org.mozilla.firefox"}, {"firefox"}},
             Case{"Name=Helper\nExec=flatpak run org.example.App --helper\n", "org.example.App.Helper",
                  userFlatpak + "/org.example.App.Helper.desktop", userFlatpak, "Helper",
                  "/home/ann/.local/share/flatpak/app/org.example.App", {"Helper", "org.example.App.Helper"}, {}},
             Case{"Name=Spotify\nExec=env BAMF_DESKTOP_FILE_HINT=/x.desktop /snap/bin/spotify %U\n", "spotify_spotify",
                  snap + "/spotify_spotify.desktop", snap, "Spotify", "/snap/spotify", {"Spotify", "spotify_spotify"},
                  {"spotify"}},
             Case{"Name=Code\nExec=/snap/bin/code.url-handler %U\n", "code-url", usr + "/code-url.desktop", usr, "Code",
                  "/snap/code", {"Code", "code-url"}, {"code.url-handler"}},
             Case{"Exec=nameless\n", "nameless", usr + "/kde4/nameless.desktop", usr, "nameless",
                  usr + "/kde4/nameless.desktop", {"nameless"}, {"nameless"}},
         }) {
        // With de_DE the first case is shown as "Dateien", while its plain name stays an alias.
        const auto entry = parsed("[Desktop Entry]\nType=Application\n" + c.text, {"de_DE"});
        const auto app = entry.application(c.id, c.path, c.root);
        EXPECT_EQ(app.id, c.id);
        EXPECT_EQ(app.name, c.name) << c.id;
        EXPECT_EQ(app.path, c.installPath) << c.id;
        // Aliases and executables are compared as lists, so their order counts too: upper case
        // comes before lower case, and "google-chrome" from TryExec before "google-chrome-stable"
        // from Exec.
        EXPECT_EQ(app.aliases, c.aliases) << c.id;
        EXPECT_EQ(app.executables, c.executables) << c.id;
        EXPECT_TRUE(app.groups.empty());
        EXPECT_FALSE(app.isApple);
        EXPECT_FALSE(app.ownerID.has_value());
    }
}

TEST(DesktopEntry, DesktopFileIDs) {
    // The suffix is dropped and each slash becomes a dash, so entries in subfolders get IDs that
    // include the folder.
    EXPECT_EQ(desktopFileID("kde4/foo.desktop"), "kde4-foo");
    EXPECT_EQ(desktopFileID("org.gnome.Nautilus.desktop"), "org.gnome.Nautilus");
    EXPECT_EQ(desktopFileID("a/b/c.desktop"), "a-b-c");
}
