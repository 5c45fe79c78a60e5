#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "SablemereCore/Agent/AgentCommands.hpp"
#include "SablemereCore/Agent/AgentRequest.hpp"
#include "SablemereCore/Agent/JSONValue.hpp"

namespace sablemere::AgentCommands {

/// Print the general help (no name) or one command's help (the name is not looked up yet).
struct HelpInvocation {
    std::optional<std::string> command;
    friend bool operator==(const HelpInvocation&, const HelpInvocation&) = default;
};
/// Send this request.
struct RunInvocation {
    Request request;
    friend bool operator==(const RunInvocation&, const RunInvocation&) = default;
};
/// Print the message to standard error; exit status 2.
struct UsageError {
    std::string message;
    friend bool operator==(const UsageError&, const UsageError&) = default;
};
/// Print the version.
struct VersionInvocation {
    friend bool operator==(const VersionInvocation&, const VersionInvocation&) = default;
};
using Invocation = std::variant<HelpInvocation, RunInvocation, UsageError, VersionInvocation>;

/// True when the arguments after the program path make this start the command-line tool: a first word
/// that does not begin with "-", or exactly "-h", "--help" or "--version".
bool isInvocation(const std::vector<std::string>& arguments);

/// Reads the arguments after the program path. Touches nothing outside: no files, no application. The
/// arguments are bytes as the shell gives them; the path and text values come out in the stored form
/// (`storedForm`), which requests carry.
Invocation parse(const std::vector<std::string>& arguments);

/// The option's value read from its text, or none when the option does not take it.
std::optional<JSONValue> parseValue(std::string_view text, const Option& option);

/// A byte size in decimal units: "30G", "30gb", "1.5T", "500", " 2M "; none for anything else, a negative
/// size or one of 9e18 bytes or more.
std::optional<std::int64_t> parseSize(std::string_view text);

/// Whether white space and line breaks at the ends of a path's text are taken off before it is read.
enum class PathBlanks { trimmed, kept };

/// An absolute, standardized path from "~", "~/..." or "/..."; none for everything else, and for a path
/// of PATH_MAX bytes or more. With `PathBlanks::kept` a blank or a line break at either end is part of the
/// path, as it may be of a name on disk.
std::optional<std::string> resolvedPath(std::optional<std::string_view> text, std::string_view home,
                                        PathBlanks blanks = PathBlanks::trimmed);

}  // namespace sablemere::AgentCommands
