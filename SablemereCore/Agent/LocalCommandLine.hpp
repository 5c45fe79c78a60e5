#pragma once
#include <iosfwd>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace sablemere {

/// Answers what the command-line tool can answer without the application: help, a command's help, the
/// version, the skill text and every usage error. Returns the exit status, or none for a request that the
/// application (running or answering in this process) must answer.
std::optional<int> runLocalCommandLine(const std::vector<std::string>& arguments, std::string_view toolName,
                                       std::ostream& out, std::ostream& err);

/// "Ferrowind 0.1.0", or "Ferrowind dev" when the build carries no version.
std::string versionText();

/// The name that help texts give the tool: the bare word when it was found through the search path as
/// "ferrowind", else the executable's path quoted for a shell, so every example can be pasted unchanged.
std::string commandLineToolName(std::string_view firstArgument, std::string_view executablePath);

/// This program's executable with links resolved, from /proc/self/exe, else `firstArgument` resolved.
std::string currentExecutablePath(std::string_view firstArgument);

}  // namespace sablemere
