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

/// A name from disk (or any text that may hold one) as answers write it: on one line, with control
/// characters and invalid bytes escaped (`singleLineText`), since agents read text answers line by line and a
/// name must not make a line of its own.
std::string displayName(std::string_view name);
/// "~" for the home folder, "~/..." below it, any other path unchanged; written as `displayName` writes.
std::string displayPath(std::string_view path, std::string_view home);
/// The text in single quotes for a POSIX shell, each single quote inside written '\''. Text that
/// `displayName` would escape is written in the $'...' quotes of bash instead, every byte outside printable
/// ASCII as "\xHH", so that the command stays on one line and still names the same file.
std::string shellQuoted(std::string_view text);

}  // namespace sablemere::AgentCommands
