/*
 * Holds a constant table of agent folders and hands it out as a read-only view. Nothing here looks
 * at the disk or at the platform: the macOS and the Linux locations stand side by side, and a
 * caller has to expect that many rows name folders that do not exist. Rows can also lie inside one
 * another, as ".gemini/antigravity" lies in ".gemini", so adding up the sizes of all rows would
 * count some bytes twice.
 */
#include "SablemereCore/Maps/AgentPlaces.hpp"

#include <array>

namespace sablemere::AgentPlaces {
namespace {

// The order matters: the favourites offer walks the rows in this order, and the folder-name
// rules of the classifier append one rule per row in this order.
constexpr std::array<Place, 59> kPlaces{{
    {"Claude Code", ".claude"},
    {"Claude Code", ".local/share/claude"},
    {"Claude Desktop", "Library/Application Support/Claude"},
    {"Codex", ".codex"},
    {"Codex", "Library/Application Support/Codex"},
    {"Codex", "Library/Application Support/com.openai.codex"},
    {"Codex", "Documents/Codex"},
    {"ChatGPT", "Library/Application Support/com.openai.chat"},
    {"Gemini", ".gemini"},
    {"Pi", ".pi"},
    {"Antigravity", ".gemini/antigravity"},
    {"Antigravity", ".gemini/antigravity-cli"},
    {"Antigravity", ".gemini/antigravity-ide"},
    {"Antigravity", ".antigravity"},
    {"Antigravity", ".antigravity-ide"},
    {"Antigravity", "Library/Application Support/Antigravity"},
    {"Antigravity", "Library/Application Support/Antigravity IDE"},
    {"Cursor", ".cursor"},
    {"Cursor", "Library/Application Support/Cursor"},
    {"Windsurf", ".windsurf"},
    {"Windsurf", ".codeium"},
    {"Windsurf", "Library/Application Support/Windsurf"},
    {"Kiro", ".kiro"},
    {"Kiro", "Library/Application Support/Kiro"},
    {"Trae", ".trae"},
    {"Trae", "Library/Application Support/Trae"},
    {"GitHub Copilot", ".copilot"},
    {"Junie", ".junie"},
    {"Qwen Code", ".qwen"},
    {"Factory", ".factory"},
    {"Augment", ".augment"},
    {"Aider", ".aider"},
    {"Continue", ".continue"},
    {"Cline", "Documents/Cline"},
    {"Cline", "Library/Application Support/Code/User/globalStorage/saoudrizwan.claude-dev"},
    {"Roo Code", "Library/Application Support/Code/User/globalStorage/rooveterinaryinc.roo-cline"},
    {"Hermes Agent", ".hermes"},
    {"Agent skills", ".agents"},
    {"agent-browser", ".agent-browser"},
    {"opencode", ".opencode"},
    {"opencode", ".config/opencode"},
    {"opencode", ".local/share/opencode"},
    {"Amp", ".config/amp"},
    {"Amp", ".local/share/amp"},
    {"Goose", ".config/goose"},
    {"Goose", ".local/share/goose"},
    {"Crush", ".local/share/crush"},
    // The same agents keep the same data under the configuration folder on Linux.
    {"Claude Desktop", ".config/Claude"},
    {"Codex", ".config/Codex"},
    {"Codex", ".config/com.openai.codex"},
    {"ChatGPT", ".config/com.openai.chat"},
    {"Antigravity", ".config/Antigravity"},
    {"Antigravity", ".config/Antigravity IDE"},
    {"Cursor", ".config/Cursor"},
    {"Windsurf", ".config/Windsurf"},
    {"Kiro", ".config/Kiro"},
    {"Trae", ".config/Trae"},
    {"Cline", ".config/Code/User/globalStorage/saoudrizwan.claude-dev"},
    {"Roo Code", ".config/Code/User/globalStorage/rooveterinaryinc.roo-cline"},
}};

} // namespace

// The view covers the whole array, whose declared length must grow with each added row. Too many
// rows for that length fail to compile, but too few compile quietly and leave rows with an empty
// agent and an empty path at the end, which callers would get along with the real ones. The table
// is constant, so threads can read it side by side without a lock.
std::span<const Place> all() {
    return kPlaces;
}

} // namespace sablemere::AgentPlaces
