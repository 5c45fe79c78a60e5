/*
 * Checks the texts offered for connecting a coding agent or a terminal: their exact wording for a
 * plain path, then that a shell reads awkward paths back unchanged. For the latter, the quoted
 * path is cut out of the request and run through /bin/sh, so the shell itself judges the quoting.
 */
#include "Ferrowind/Agent/AgentConnectEntry.hpp"

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

using ferrowind::AgentConnectEntry;

namespace {

// What a POSIX shell prints for a script, one line a word when the script prints words.
std::vector<std::string> shellLines(const std::string& script) {
    // popen starts a shell of its own, so the script is quoted once more for the inner one. A
    // single quote can't stand inside single quotes: it's becomes it'\''s, which closes, adds an
    // escaped quote and opens again.
    std::unique_ptr<FILE, int (*)(FILE*)> pipe(::popen(("/bin/sh -c '" + [&] {
        std::string quoted;
        for (char c : script) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
        return quoted;
    }() + "'").c_str(), "r"), ::pclose);
    std::vector<std::string> lines;
    std::string line;
    // Only text ended by a newline becomes a line; a rest without one is dropped.
    for (int c; (c = std::fgetc(pipe.get())) != EOF;) {
        if (c == '\n') {
            lines.push_back(line);
            line.clear();
        } else {
            line += static_cast<char>(c);
        }
    }
    return lines;
}

// The text between `before` (its `nth` occurrence) and `after`.
std::string between(const std::string& text, const std::string& before, const std::string& after, int nth) {
    std::size_t start = 0;
    // Counts from 0, so nth 1 is the second occurrence. Both texts have to occur.
    for (int i = 0; i <= nth; ++i) start = text.find(before, i == 0 ? 0 : start + 1);
    start += before.size();
    return text.substr(start, text.find(after, start) - start);
}

}  // namespace

TEST(AgentConnectEntry, TextsNameTheExecutable) {
    const auto entries = AgentConnectEntry::entries("/usr/bin/ferrowind");
    ASSERT_EQ(entries.size(), 2U);
    EXPECT_EQ(entries[0].title, "Coding agent");
    EXPECT_EQ(entries[0].explanation, "Paste this request into your agent to connect Ferrowind for future sessions.");
    EXPECT_EQ(entries[0].text,
              "Connect Ferrowind permanently. Run '/usr/bin/ferrowind' skill to get its skill, then install it in your "
              "persistent skills directory for future sessions, following your own installation rules. Preserve "
              "existing skills and ask for any required permissions. From inside another sandbox the tool may be "
              "unable to reach Ferrowind; request permission to run it outside yours if needed. Run "
              "'/usr/bin/ferrowind' help to learn its commands.");
    EXPECT_EQ(entries[1].title, "Terminal");
    EXPECT_EQ(entries[1].explanation, "Lets you type ferrowind instead of the full path; asks for your password.");
    EXPECT_EQ(entries[1].text,
              "sudo mkdir -p /usr/local/bin && sudo ln -sf '/usr/bin/ferrowind' /usr/local/bin/ferrowind");
}

TEST(AgentConnectEntry, AShellReadsBackAnAwkwardPathUnchanged) {
    // Spaces, both kinds of quotes, $HOME, a backslash and backquotes would each be changed by a
    // shell if left unquoted.
    for (const std::string path : {"/opt/My Tools/it's ferrowind", "/home/ann/$HOME/a\\b \"c\"/`x`"}) {
        const std::string request = AgentConnectEntry::agentRequest(path);
        for (const auto& word : {between(request, "Run ", " skill to get", 0), between(request, "Run ", " help to learn", 1)}) {
            EXPECT_EQ(shellLines("printf '%s\\n' " + word), std::vector<std::string>{path}) << word;
        }
        // sudo stands in for a function that prints its arguments, so the whole command line is read as a shell would.
        const std::vector<std::string> expected{"mkdir", "-p", "/usr/local/bin", "ln", "-sf", path,
                                                "/usr/local/bin/ferrowind"};
        EXPECT_EQ(shellLines("sudo() { printf '%s\\n' \"$@\"; }; " + AgentConnectEntry::linkCommand(path)), expected);
    }
}
