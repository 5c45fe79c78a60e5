#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace sablemere::AgentCommands {

/// How a command takes its one positional argument, shown as PATH.
struct PathArgument {
    enum class Kind { optional, required, none };
    Kind kind = Kind::none;
    std::string detail;

    static PathArgument optional(std::string detail) { return {Kind::optional, std::move(detail)}; }
    static PathArgument required(std::string detail) { return {Kind::required, std::move(detail)}; }
    static PathArgument none() { return {}; }

    friend bool operator==(const PathArgument&, const PathArgument&) = default;
};

/// A decimal integer inside [lowest, highest], both ends included.
struct IntegerValue {
    std::int64_t lowest = 0;
    std::int64_t highest = 0;
    friend bool operator==(const IntegerValue&, const IntegerValue&) = default;
};
/// One of the words, spelled exactly.
struct ChoiceValue {
    std::vector<std::string> words;
    friend bool operator==(const ChoiceValue&, const ChoiceValue&) = default;
};
/// Any text.
struct TextValue {
    friend bool operator==(const TextValue&, const TextValue&) = default;
};
/// A byte size such as 30G or 500M.
struct SizeValue {
    friend bool operator==(const SizeValue&, const SizeValue&) = default;
};
using Value = std::variant<IntegerValue, ChoiceValue, TextValue, SizeValue>;

struct Option {
    std::string flag;  ///< the word on the command line, such as "--limit"
    std::string key;   ///< the argument name under which the command engine reads the value
    Value value;
    std::string placeholder;  ///< the word shown for the value in usage lines, such as "N"
    std::string detail;

    friend bool operator==(const Option&, const Option&) = default;
};

struct Command {
    std::string name;
    std::string summary;
    std::string detail;
    PathArgument path;
    std::vector<Option> options;  ///< in the order help shows them
    bool needsApp = false;        ///< works only in the running application (needs a scan or the window)
    std::vector<std::string> examples;  ///< command lines without the tool name

    /// "changes [PATH] [--period PERIOD] [--limit N]".
    std::string usage() const;
    const Option* option(std::string_view flag) const;

    friend bool operator==(const Command&, const Command&) = default;
};

/// An argument word and the raw value of the enumeration case it stands for. The raw values are those the
/// history period and the colour mode are stored under, so the command engine maps them with the types'
/// own readers.
struct NamedCase {
    std::string_view name;
    std::string_view rawValue;
};

/// "yesterday" ... "all": the choices of every --period, in this order.
const std::vector<NamedCase>& periods();
/// "type" ... "ratio": the choices of --by and --color, in this order.
const std::vector<NamedCase>& colorModes();

/// The fifteen commands, in the order of the table. Built once, shared read-only by every thread.
const std::vector<Command>& commands();
/// The command with exactly this name (case matters); "help" and "version" are no commands.
const Command* command(std::string_view name);

}  // namespace sablemere::AgentCommands
