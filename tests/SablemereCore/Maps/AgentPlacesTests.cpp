/*
 * Checks the fixed table of agents' folders: its size, the form of its paths and the place of
 * chosen rows. An agent may fill several rows, so paths, not agents, have to be distinct.
 */
#include "SablemereCore/Maps/AgentPlaces.hpp"

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace sablemere {
namespace {

TEST(AgentPlaces, HoldsFiftyNineRowsWithDistinctRelativePaths) {
    const auto places = AgentPlaces::all();
    ASSERT_EQ(places.size(), 59u);
    std::set<std::string_view> paths;
    for (const auto& place : places) {
        EXPECT_FALSE(place.agent.empty());
        // A path with a slash in front would be absolute, and one with a slash at the end could
        // repeat a folder without the set below noticing.
        EXPECT_FALSE(place.path.starts_with("/")) << place.path;
        EXPECT_FALSE(place.path.ends_with("/")) << place.path;
        paths.insert(place.path);
    }
    EXPECT_EQ(paths.size(), places.size());
}

TEST(AgentPlaces, RowsInTableOrder) {
    const auto places = AgentPlaces::all();
    struct Case {
        std::size_t row;
        std::string_view agent;
        std::string_view path;
    };
    // Rows count from 1, as in the messages. They pin the order, so an entry inserted in the
    // middle shifts the rows after it and changes the count checked above as well. The sample has
    // both `Library` and `.config` paths: one table covers the macOS and Linux layouts, whichever
    // platform runs the test.
    for (const auto& [row, agent, path] : {
             Case{1, "Claude Code", ".claude"},
             Case{2, "Claude Code", ".local/share/claude"},
             Case{3, "Claude Desktop", "Library/Application Support/Claude"},
             Case{6, "Codex", "Library/Application Support/com.openai.codex"},
             Case{7, "Codex", "Documents/Codex"},
             Case{8, "ChatGPT", "Library/Application Support/com.openai.chat"},
             Case{18, "Cursor", ".cursor"},
             Case{35, "Cline", "Library/Application Support/Code/User/globalStorage/saoudrizwan.claude-dev"},
             Case{36, "Roo Code",
                  "Library/Application Support/Code/User/globalStorage/rooveterinaryinc.roo-cline"},
             Case{39, "agent-browser", ".agent-browser"},
             Case{47, "Crush", ".local/share/crush"},
             Case{48, "Claude Desktop", ".config/Claude"},
             Case{50, "Codex", ".config/com.openai.codex"},
             Case{52, "Antigravity", ".config/Antigravity"},
             Case{54, "Cursor", ".config/Cursor"},
             Case{58, "Cline", ".config/Code/User/globalStorage/saoudrizwan.claude-dev"},
             Case{59, "Roo Code", ".config/Code/User/globalStorage/rooveterinaryinc.roo-cline"},
         }) {
        EXPECT_EQ(places[row - 1].agent, agent) << "row " << row;
        EXPECT_EQ(places[row - 1].path, path) << "row " << row;
    }
}

} // namespace
} // namespace sablemere
