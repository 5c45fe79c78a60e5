/*
 * Checks the desktop file that starts Ferrowind at login: how it is written, read back, judged as
 * enabled, refreshed and removed. An AutostartEntry joins a folder with a program path, and its
 * state is read from the file each time, so tests can change the file behind its back. LoginItem
 * is then checked as a layer over the same entry, turning the file's state into a status.
 */
#include "Ferrowind/MenuBar/LoginItem.hpp"
#include "Ferrowind/Platform/AutostartEntry.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "SablemereCore/Owners/DesktopEntry.hpp"
#include "Support/FileText.hpp"
#include "Support/ScopedEnvironment.hpp"
#include "Support/TemporaryFolder.hpp"

namespace ferrowind {
namespace {

using sablemere::DesktopEntry;
using sablemere::testing::readText;
using sablemere::testing::ScopedEnvironment;
using sablemere::testing::TemporaryFolder;
using sablemere::testing::writeText;
using Words = std::vector<std::string>;

TEST(AutostartEntryTest, ExecReadsBackAsTheProgramAndTheLoginOption) {
    const TemporaryFolder folder{"ferrowind-autostart"};
    // Each path holds characters that mean something in an Exec line or to a shell: spaces,
    // quotes, a dollar sign, backticks, backslashes, percent codes, a tab. The backslash before
    // the n is a real one, not a line break.
    for (const std::string program : {
             "/usr/bin/ferrowind",
             "/opt/My Apps/ferrowind",
             "/opt/\"quoted\"/ferrowind",
             "/opt/it's/ferrowind",
             "/opt/$HOME/ferrowind",
             "/opt/`id`/ferrowind",
             "/opt/back\\slash\\n/ferrowind",
             "/opt/100%/%U/ferrowind",
             "/opt/tab\there/ferrowind",
         }) {
        // The autostart folder does not exist in the first round, so writing has to create it.
        // Later rounds replace the same file.
        const AutostartEntry entry(folder.path() / "autostart", program);
        ASSERT_TRUE(entry.write()) << program;
        const std::string bytes = readText(entry.file());
        auto parsed = DesktopEntry::parse(bytes, {});
        ASSERT_TRUE(parsed) << bytes;
        // Reading back must give exactly two words. A path with a space that was not quoted would
        // fall apart into more.
        EXPECT_EQ(DesktopEntry::execWords(parsed->exec), (Words{program, "--login-item"})) << bytes;
        EXPECT_EQ(parsed->type, "Application");
        EXPECT_EQ(parsed->name, "Ferrowind");
        // The line breaks on both sides make sure that the whole line matches, not a part of a
        // longer one.
        EXPECT_NE(bytes.find("\nIcon=drive-harddisk\n"), std::string::npos);
        EXPECT_NE(bytes.find("\nTerminal=false\n"), std::string::npos);
        EXPECT_TRUE(entry.isEnabled());
    }
    struct stat status {};
    ASSERT_EQ(::stat((folder.path() / "autostart" / "ferrowind.desktop").c_str(), &status), 0);
    // The mask drops the file type bits. What remains lets the owner write and everyone read.
    EXPECT_EQ(status.st_mode & 0777, 0644u);
}

TEST(AutostartEntryTest, APathWithALineBreakIsRefusedAndNothingWritten) {
    const TemporaryFolder folder{"ferrowind-autostart"};
    const AutostartEntry entry(folder.path(), "/opt/two\nlines/ferrowind");
    auto written = entry.write();
    ASSERT_FALSE(written);
    EXPECT_EQ(written.error(), "the program's path holds a line break");
    // The refusal comes before the file is created, so no partial entry is left behind.
    EXPECT_FALSE(std::filesystem::exists(entry.file()));
}

TEST(AutostartEntryTest, HiddenOrDisabledEntriesCountAsRemoved) {
    const TemporaryFolder folder{"ferrowind-autostart"};
    const AutostartEntry entry(folder.path(), "/usr/bin/ferrowind");
    EXPECT_FALSE(entry.isEnabled());
    const std::string head = "[Desktop Entry]\nType=Application\nName=Ferrowind\nExec=/usr/bin/ferrowind --login-item\n";
    // Only Hidden=true or X-GNOME-Autostart-enabled=false switches the entry off. An unknown value
    // such as maybe leaves it on.
    const struct {
        std::string extra;
        bool enabled;
    } cases[] = {
        {"", true},
        {"Hidden=true\n", false},
        {"Hidden=false\n", true},
        {"X-GNOME-Autostart-enabled=false\n", false},
        {"X-GNOME-Autostart-enabled=true\n", true},
        {"X-GNOME-Autostart-enabled=maybe\n", true},
    };
    for (const auto& item : cases) {
        writeText(entry.file(), head + item.extra);
        EXPECT_EQ(entry.isEnabled(), item.enabled) << item.extra;
    }
    // A file that can't be read as a desktop entry counts as not enabled, like a missing one.
    writeText(entry.file(), "not a desktop entry");
    EXPECT_FALSE(entry.isEnabled());

    ASSERT_TRUE(entry.remove());
    EXPECT_FALSE(std::filesystem::exists(entry.file()));
    // Removing an entry that is already gone succeeds, so callers need not check first.
    EXPECT_TRUE(entry.remove());
}

TEST(AutostartEntryTest, AnEntryForAnotherProgramIsWrittenAgain) {
    const TemporaryFolder folder{"ferrowind-autostart"};
    // Both entries share one folder and so one file; they differ only in the program they expect
    // there.
    const AutostartEntry old(folder.path(), "/old place/ferrowind");
    const AutostartEntry current(folder.path(), "/new place/ferrowind");
    EXPECT_FALSE(current.rewriteIfStale());  // nothing there: nothing written
    EXPECT_FALSE(std::filesystem::exists(current.file()));

    ASSERT_TRUE(old.write());
    // The result tells whether the file was written. It is true for the old path and false on the
    // next call, when the file already names the current program.
    EXPECT_TRUE(current.rewriteIfStale());
    auto parsed = DesktopEntry::parse(readText(current.file()), {});
    ASSERT_TRUE(parsed);
    EXPECT_EQ(DesktopEntry::execWords(parsed->exec).front(), "/new place/ferrowind");
    EXPECT_FALSE(current.rewriteIfStale());

    // One the user switched off stays as the user left it.
    writeText(current.file(), "[Desktop Entry]\nType=Application\nExec=/old/ferrowind\nHidden=true\n");
    EXPECT_FALSE(current.rewriteIfStale());
    EXPECT_NE(readText(current.file()).find("/old/ferrowind"), std::string::npos);
}

TEST(AutostartEntryTest, FolderFollowsTheConfigurationVariable) {
    {
        const ScopedEnvironment config("XDG_CONFIG_HOME", "/tmp/elsewhere");
        EXPECT_EQ(AutostartEntry::system().file(), "/tmp/elsewhere/autostart/ferrowind.desktop");
    }
    const ScopedEnvironment home("HOME", "/home/ann");
    // A relative value is ignored, as the XDG rules ask, and the folder falls back to .config
    // below HOME.
    const ScopedEnvironment config("XDG_CONFIG_HOME", "relative/config");
    EXPECT_EQ(AutostartEntry::system().file(), "/home/ann/.config/autostart/ferrowind.desktop");
    EXPECT_FALSE(AutostartEntry::system().executable().empty());
}

TEST(AutostartEntryTest, LoginItemOverTheEntry) {
    const TemporaryFolder folder{"ferrowind-autostart"};
    const AutostartEntry entry(folder.path() / "autostart", "/usr/bin/ferrowind");
    const LoginItem item = LoginItem::autostart(entry);
    EXPECT_EQ(item.status(), LoginItem::Status::notRegistered);
    ASSERT_TRUE(item.registerItem());
    EXPECT_EQ(item.status(), LoginItem::Status::enabled);
    ASSERT_TRUE(item.unregister());
    EXPECT_EQ(item.status(), LoginItem::Status::notRegistered);

    // The path with a line break is refused by the entry, and registering passes that failure on.
    const LoginItem refused = LoginItem::autostart(AutostartEntry(folder.path(), "/a\nb"));
    EXPECT_FALSE(refused.registerItem());
}

}  // namespace
}  // namespace ferrowind
