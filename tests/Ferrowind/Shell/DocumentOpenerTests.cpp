// Opening the Help menu's documents: a handler that is missing, fails or succeeds, and what the user is told.
#include "Ferrowind/Shell/DocumentOpener.hpp"

#include <filesystem>
#include <optional>
#include <string>

#include <QProcess>
#include <gtest/gtest.h>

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
                   (fs::exists(folder.path() / "opened") && opener.findChildren<QProcess*>().isEmpty());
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
