// Opening the Help menu's documents: a handler that is missing, fails or succeeds, and what the user is told.
#include "Ferrowind/Shell/DocumentOpener.hpp"

#include <csignal>
#include <cstring>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>

#include <gtest/gtest.h>

#include <unistd.h>

#include "Ferrowind/Platform/DetachedProcess.hpp"
#include "Support/FileText.hpp"
#include "Support/TemporaryFolder.hpp"
#include "tests/Ferrowind/Model/ModelTestSupport.hpp"

using namespace ferrowind;
using sablemere::testing::TemporaryFolder;
namespace fs = std::filesystem;

namespace {

using Failure = DocumentOpener::Failure;
using Reason = Failure::Reason;

class DocumentOpenerTest : public ferrowind::testing::ModelTest {
protected:
    /// A handler script that writes its argument to "opened" and ends with `status`.
    std::string handler(int status) {
        const fs::path script = folder.path() / ("handler-" + std::to_string(status));
        sablemere::testing::writeText(script, "#!/bin/sh\nprintf '%s' \"$1\" > '" + (folder.path() / "opened").string() +
                                                  "'\nexit " + std::to_string(status) + "\n");
        fs::permissions(script, fs::perms::owner_all);
        return script.string();
    }

    /// Opens `url` with `program` and waits until the failure was told or the handler ran and ended.
    std::optional<Failure> open(const std::string& program, const std::string& url) {
        DocumentOpener opener(program);
        std::optional<Failure> failure;
        opener.open(url, [&](const Failure& told) { failure = told; });
        EXPECT_TRUE(ferrowind::testing::processEventsUntil([&] {
            return failure.has_value() ||
                   (fs::exists(folder.path() / "opened") && DetachedProcess::running() == 0);
        }));
        // A failure is told after the handler's end, through the events that follow it.
        ferrowind::testing::processPendingEvents();
        return failure;
    }

    TemporaryFolder folder{"document-opener"};
};

}  // namespace

TEST_F(DocumentOpenerTest, AMissingOrFailingHandlerIsToldWithWhereTheDocumentIs) {
    const std::string url = "file://" + folder.path().string() + "/Privacy%20Policy.md";
    const std::string location = folder.path().string() + "/Privacy Policy.md";
    struct Case {
        const char* what;
        std::string program;
        std::optional<Failure> failure;
    };
    for (const auto& c : {Case{"no such program", (folder.path() / "xdg-open").string(), Failure{Reason::noHandler, {}, location}},
                          Case{"not in PATH", "ferrowind-test-no-such-handler", Failure{Reason::noHandler, {}, location}},
                          Case{"no application for it", handler(3), Failure{Reason::handlerFailed, 3, location}},
                          Case{"opened", handler(0), std::nullopt}}) {
        fs::remove(folder.path() / "opened");
        EXPECT_EQ(open(c.program, url), c.failure) << c.what;
    }
    // The handler gets the URL as it is.
    EXPECT_EQ(sablemere::testing::readText(folder.path() / "opened"), url);
}

namespace {

/// A handler that notes its process and the signals it has blocked in "opened", then stays, as a viewer that
/// the desktop's handler runs in the foreground does (`stays`), or ends at once.
std::string notingHandler(const fs::path& folder, bool stays) {
    const fs::path script = folder / (stays ? "staying-handler" : "passing-handler");
    const std::string notes = (folder / "opened").string();
    sablemere::testing::writeText(script, "#!/bin/sh\n{ grep '^SigBlk' /proc/$$/status; echo \"Pid: $$\"; } > '" +
                                              notes + ".tmp'\nmv '" + notes + ".tmp' '" + notes + "'\n" +
                                              (stays ? "exec sleep 120\n" : "exit 0\n"));
    fs::permissions(script, fs::perms::owner_all);
    return script.string();
}

/// The value of `field` in what the handler noted.
std::string notedField(const fs::path& folder, const std::string& field) {
    const std::string text = sablemere::testing::readText(folder / "opened");
    const auto at = text.find(field + ":");
    if (at == std::string::npos) return {};
    const auto begin = text.find_first_not_of(" \t", at + field.size() + 1);
    return text.substr(begin, text.find('\n', begin) - begin);
}

// As the application quits: the opener goes with its window, then the process ends.
[[noreturn]] void quitWhileTheHandlerRuns(const std::string& handler) {
    ferrowind::testing::application();
    auto opener = std::make_unique<DocumentOpener>(handler);
    opener->open("file:///tmp/README.md", [](const Failure&) { std::_Exit(3); });
    const fs::path noted = fs::path(handler).parent_path() / "opened";
    if (!ferrowind::testing::processEventsUntil([&] { return fs::exists(noted); })) std::_Exit(2);
    opener.reset();
    std::exit(0);
}

}  // namespace

// What the handler opens is the user's: it outlives Ferrowind's quit, in a session of its own (a signal to
// Ferrowind's process group or terminal does not reach it), with the quit signals as Ferrowind got them; and
// one that ends while Ferrowind runs is reaped at once, so no zombie is left.
TEST_F(DocumentOpenerTest, TheHandlerOutlivesTheQuitAndLeavesNoZombie) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The death test's process runs this test anew, in a folder of its own: it uses this one instead.
    constexpr const char* shared = "FERROWIND_TEST_HANDLER_FOLDER";
    const char* given = std::getenv(shared);
    const fs::path notes = given != nullptr ? fs::path(given) : folder.path();
    if (given == nullptr) ::setenv(shared, notes.c_str(), 1);
    const std::string staying = notingHandler(notes, true);
    EXPECT_EXIT(quitWhileTheHandlerRuns(staying), ::testing::ExitedWithCode(0), "");
    ::unsetenv(shared);
    const pid_t handler = static_cast<pid_t>(std::stol("0" + notedField(notes, "Pid")));
    ASSERT_GT(handler, 0);
    std::string state;
    std::ifstream("/proc/" + std::to_string(handler) + "/stat") >> state >> state >> state;
    EXPECT_TRUE(state == "S" || state == "R") << "the handler still runs after the quit: " << state;
    EXPECT_EQ(::getsid(handler), handler) << "in a session of its own";
    const auto blocked = std::stoull("0" + notedField(notes, "SigBlk"), nullptr, 16);
    for (const int number : {SIGTERM, SIGINT, SIGHUP}) {
        EXPECT_EQ(blocked & (1ull << (number - 1)), 0u) << strsignal(number) << " reaches it";
    }
    ::kill(handler, SIGKILL);

    fs::remove(notes / "opened");
    EXPECT_EQ(open(notingHandler(notes, false), "file:///tmp/README.md"), std::nullopt);
    const std::string ended = notedField(notes, "Pid");
    ASSERT_FALSE(ended.empty());
    EXPECT_FALSE(fs::exists("/proc/" + ended)) << "reaped, not a zombie";
}

TEST(DocumentOpener, TheUserLearnsWhyAndWhereToReadIt) {
    EXPECT_EQ(DocumentOpener::locationOf("file:///usr/share/doc/ferrowind/READ%20ME.md"),
              "/usr/share/doc/ferrowind/READ ME.md");
    EXPECT_EQ(DocumentOpener::locationOf("https://example.org/privacy"), "https://example.org/privacy");
    struct Case {
        Failure failure;
        std::string text;
    };
    for (const auto& c : {Case{{Reason::noHandler, {}, "/doc/PRIVACY.md"},
                               "xdg-open isn't installed, and nothing else here opens documents.\n\nYou can read it here:\n"
                               "/doc/PRIVACY.md"},
                          Case{{Reason::handlerFailed, 3, "/doc/PRIVACY.md"},
                               "xdg-open found no application to open it (status 3).\n\nYou can read it here:\n"
                               "/doc/PRIVACY.md"},
                          Case{{Reason::handlerFailed, {}, "https://example.org/privacy"},
                               "xdg-open ended before it opened it.\n\nYou can read it here:\nhttps://example.org/privacy"}}) {
        EXPECT_EQ(DocumentOpener::explanation(c.failure), c.text);
    }
}
