/*
 * Answers command lines that need nothing from the application: the parsed arguments land in one
 * of four handlers, which writes its text and gives the exit status, while an empty result passes
 * the request on. Answers go to `out` with status 0, mistakes to `err` with status 2. The
 * remaining functions work out the version text, the name shown in help texts and the path of the
 * executable.
 */
#include "SablemereCore/Agent/LocalCommandLine.hpp"

#include <climits>
#include <cstdlib>
#include <ostream>

#include <unistd.h>

#include "SablemereCore/Agent/AgentCommandParser.hpp"
#include "SablemereCore/Agent/AgentHelpTexts.hpp"
#include "SablemereCore/Agent/CodeIdentity.hpp"

namespace sablemere {

namespace {

// Merges the lambdas into one callable, so that overload resolution picks the handler by the
// variant's alternative; an alternative that no handler accepts fails to compile.
template <class... Cases> struct Overloaded : Cases... { using Cases::operator()...; };
template <class... Cases> Overloaded(Cases...) -> Overloaded<Cases...>;

}  // namespace

std::string versionText() {
#ifdef FERROWIND_VERSION
    constexpr std::string_view version = FERROWIND_VERSION;
#else
    // Empty, so an undefined macro and one defined as an empty text both end up as "dev".
    constexpr std::string_view version;
#endif
    return "Ferrowind " + std::string(version.empty() ? "dev" : version);
}

std::optional<int> runLocalCommandLine(const std::vector<std::string>& arguments, std::string_view toolName,
                                       std::ostream& out, std::ostream& err) {
    const auto invocation = AgentCommands::parse(arguments);
    return std::visit(Overloaded{
                          [&](const AgentCommands::HelpInvocation& help) -> std::optional<int> {
                              if (!help.command) {
                                  out << AgentCommands::help(toolName) << '\n';
                                  return 0;
                              }
                              // A command without a help text falls through to the error below.
                              if (auto text = AgentCommands::help(*help.command, toolName)) {
                                  out << *text << '\n';
                                  return 0;
                              }
                              err << "Ferrowind has no command " << AgentCommands::displayName(*help.command) << ". Run " << toolName
                                  << " help for the list.\n";
                              return 2;
                          },
                          [&](const AgentCommands::UsageError& error) -> std::optional<int> {
                              err << error.message << '\n';
                              return 2;
                          },
                          [&](const AgentCommands::VersionInvocation&) -> std::optional<int> {
                              out << versionText() << '\n';
                              return 0;
                          },
                          [&](const AgentCommands::RunInvocation& run) -> std::optional<int> {
                              // The skill text is printed as it is, also when JSON was asked for.
                              if (run.request.command != "skill") return std::nullopt;
                              out << AgentCommands::skill(toolName) << '\n';
                              return 0;
                          },
                      },
                      invocation);
}

std::string commandLineToolName(std::string_view firstArgument, std::string_view executablePath) {
    const auto slash = firstArgument.rfind('/');
    const std::string_view name =
        slash == std::string_view::npos ? firstArgument : firstArgument.substr(slash + 1);
    std::string lower(name);
    for (char& c : lower) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    // Any capitalisation matches and is kept: "Ferrowind" comes back as typed. "/opt/ferrowind"
    // has a slash, so the quoted executable path is returned instead.
    if (lower == "ferrowind" && slash == std::string_view::npos) return std::string(name);
    return AgentCommands::shellQuoted(executablePath);
}

std::string currentExecutablePath(std::string_view firstArgument) {
    char buffer[PATH_MAX];
    const ssize_t length = ::readlink("/proc/self/exe", buffer, sizeof buffer);
    // `readlink` adds no terminator and cuts a long path silently, so a completely filled buffer
    // counts as a failure.
    if (length > 0 && static_cast<std::size_t>(length) < sizeof buffer) {
        return CodeIdentity::executableIdentifier(std::string_view(buffer, static_cast<std::size_t>(length)));
    }
    const std::string argument(firstArgument);
    // Given a null buffer, `realpath` allocates the result, which has to be freed here. A bare
    // name is resolved against the working directory, not the search path; when that fails, the
    // argument is returned unchanged.
    if (char* resolved = ::realpath(argument.c_str(), nullptr)) {
        std::string path(resolved);
        std::free(resolved);
        return path;
    }
    return argument;
}

}  // namespace sablemere
