#pragma once
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace sablemere::AgentCommands {

// The texts are written for a person at a terminal and a coding agent at once; their wording is part of the
// interface. `tool` is inserted unchanged wherever an example names the tool, so that a quoted path can be
// pasted into a shell. No text ends with a line break.

/// The general help.
std::string help(std::string_view tool);
/// One command's help; none when the table has no command of that name.
std::optional<std::string> help(std::string_view command, std::string_view tool);
/// The agent skill document (SKILL.md) that the "skill" command prints.
std::string skill(std::string_view tool);

/// "  name          summary" for each name the table knows, in the given order; unknown names are skipped.
std::string commandLines(const std::vector<std::string_view>& names);

/// "~" for the home folder, "~/..." below it, any other path unchanged.
std::string displayPath(std::string_view path, std::string_view home);
/// The text in single quotes for a POSIX shell, each single quote inside written '\''.
std::string shellQuoted(std::string_view text);

}  // namespace sablemere::AgentCommands
