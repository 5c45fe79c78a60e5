/*
 * Turns the words of a command line into a help, version or run invocation, or into a usage error,
 * and reads the texts that options and paths carry. parse looks up the command first, then checks
 * each further word against what that command declares, handing option texts to parseValue, which
 * picks the reader by the kind of value. Bad input comes back as a UsageError or an empty
 * optional. resolvedPath stands apart: parse does not call it and passes a path on unresolved.
 */
#include "SablemereCore/Agent/AgentCommandParser.hpp"

#include <algorithm>
#include <charconv>
#include <climits>
#include <cmath>

#include "SablemereCore/Agent/AgentHelpTexts.hpp"
#include "SablemereCore/Platform/NumberText.hpp"
#include "SablemereCore/Platform/Text.hpp"
#include "SablemereCore/Platform/XdgPaths.hpp"

namespace sablemere::AgentCommands {

namespace {

// Kept below 2^63, about 9.22e18, so that a size under it still fits std::int64_t after rounding.
constexpr double sizeLimit = 9e18;

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// The result is a view into text, so text must outlive it. Text made only of blanks gives an empty
// view.
std::string_view trimmed(std::string_view text, std::string_view blanks) {
    const auto first = text.find_first_not_of(blanks);
    if (first == std::string_view::npos) return {};
    const auto last = text.find_last_not_of(blanks);
    return text.substr(first, last - first + 1);
}

std::optional<std::int64_t> parseInteger(std::string_view text) {
    std::size_t digitsStart = 0;
    // One sign at most: "+-5" leaves "-5" as the digits, and the digit test refuses it.
    if (!text.empty() && (text.front() == '+' || text.front() == '-')) digitsStart = 1;
    const auto digits = text.substr(digitsStart);
    if (digits.empty() || !std::all_of(digits.begin(), digits.end(), isDigit)) return std::nullopt;
    // from_chars reads a "-" but not a "+".
    const auto number = text.front() == '+' ? digits : text;
    std::int64_t value = 0;
    const auto [end, error] = std::from_chars(number.data(), number.data() + number.size(), value);
    // The digits are already checked, so what can still fail is the range: 9223372036854775808 is
    // one too large and gives nothing.
    if (error != std::errc() || end != number.data() + number.size()) return std::nullopt;
    return value;
}

std::optional<double> parseFloatingPoint(std::string_view text) {
    // A C reader takes one leading "+"; the locale-free one below does not.
    if (text.starts_with('+')) {
        text.remove_prefix(1);
        // Without this test "+-5" would be handed on as "-5".
        if (text.starts_with('-')) return std::nullopt;
    }
    return parseDouble(text);
}

UsageError usageError(std::string message) { return UsageError{std::move(message)}; }

}  // namespace

// Looks at the first argument only. A leading dash rules it out unless it is one of the three
// flags, so "--json" in first place gives false, although parse accepts that flag anywhere.
bool isInvocation(const std::vector<std::string>& arguments) {
    if (arguments.empty()) return false;
    const std::string& first = arguments.front();
    return !first.starts_with('-') || first == "-h" || first == "--help" || first == "--version";
}

Invocation parse(const std::vector<std::string>& arguments) {
    if (arguments.empty()) return HelpInvocation{};

    // These flags are taken out before anything else is read, so that none of them is ever an option's value.
    bool wantsJSON = false;
    bool wantsHelp = false;
    // Views into arguments, valid for the length of this call.
    std::vector<std::string_view> words;
    words.reserve(arguments.size());
    for (const auto& argument : arguments) {
        if (argument == "--json") {
            wantsJSON = true;
        } else if (argument == "-h" || argument == "--help") {
            wantsHelp = true;
        } else {
            words.push_back(argument);
        }
    }
    // Reached when only flags were given, such as "--json" alone.
    if (words.empty()) return HelpInvocation{};

    const std::string_view first = words.front();
    // Comes before wantsHelp is looked at, so "version --help" still gives the version.
    if (first == "--version" || first == "version") return VersionInvocation{};
    if (first == "help") {
        if (words.size() < 2) return HelpInvocation{};
        // The name is passed on without being looked up here, and words after it are ignored.
        return HelpInvocation{std::string(words[1])};
    }

    const Command* command = AgentCommands::command(first);
    if (!command)
        return usageError("Ferrowind has no command " + displayName(first) + ". Run help for the list.");
    // Decided before the remaining words are read, so a wrong option or a missing path does not
    // get in the way of help.
    if (wantsHelp) return HelpInvocation{command->name};

    JSONValue::Object values;
    for (std::size_t index = 1; index < words.size(); ++index) {
        const std::string word(words[index]);
        // Two dashes make an option. A word with a single dash, such as "-x", goes on to be taken
        // as a path.
        if (word.starts_with("--")) {
            const Option* option = command->option(word);
            if (!option) {
                return usageError(command->name + " has no option " + displayName(word) + ". Run help " + command->name +
                                  ".");
            }
            if (index + 1 >= words.size())
                return usageError(option->flag + " needs " + option->placeholder + ".");
            // Takes the next word whatever it starts with, so a negative number, or even another
            // option's flag, is read as the value. Moving index here keeps the loop from reading
            // that word again.
            const std::string_view text = words[++index];
            auto value = parseValue(text, *option);
            if (!value) {
                return usageError(option->flag + " doesn't take " + displayName(text) + ": " +
                                  option->detail);
            }
            // When an option is repeated, the last value wins. Values are stored under the
            // option's key, not its flag, and the add-alert checks below rely on those keys.
            values.insert_or_assign(option->key, std::move(*value));
            continue;
        }
        if (command->path.kind == PathArgument::Kind::none)
            return usageError(command->name + " takes no path.");
        // The path shares one object with the option values, so the key "path" has to stay free of
        // options.
        if (values.contains("path")) {
            return usageError(command->name + " takes one path; quote a path with spaces.");
        }
        // A command line hands over bytes, whatever they are: taken as the bytes of the name on disk, and put
        // in the stored form that the request carries, they reach the item they name, and a name that holds
        // a code point of the stored form's range is not taken for the bytes that code point stands for.
        values.emplace("path", JSONValue(storedForm(word)));
    }

    // Has to wait for the end of the loop, since the path may stand before, between or after the
    // options.
    if (command->path.kind == PathArgument::Kind::required && !values.contains("path")) {
        return usageError(command->name + " needs a path: " + command->usage() + ".");
    }
    // Rules between options, which the checks on single words above cannot see. Both larger_than
    // and share_percent makes two limits and is refused, as is none at all. Past the count test,
    // limits holds exactly one key, so front() is valid.
    if (command->name == "add-alert") {
        std::vector<std::string_view> limits;
        for (const char* key : {"fuller_than_percent", "larger_than", "share_percent", "grows_by"}) {
            if (values.contains(key)) limits.emplace_back(key);
        }
        if (limits.size() != 1) {
            return usageError(
                "add-alert needs one limit: --fuller-than, --larger-than, --share or --grows-by.");
        }
        if (values.contains("period") && limits.front() != "grows_by") {
            return usageError("--period goes with --grows-by.");
        }
    }
    return RunInvocation{Request{command->name, std::move(values), wantsJSON}};
}

// Picks the reader by the type held in option.value. The last branch takes whatever the others
// leave and reads it as a size, so a new kind of value needs a branch of its own before it.
std::optional<JSONValue> parseValue(std::string_view text, const Option& option) {
    return std::visit(
        [text](const auto& kind) -> std::optional<JSONValue> {
            using Kind = std::decay_t<decltype(kind)>;
            if constexpr (std::is_same_v<Kind, IntegerValue>) {
                const auto number = parseInteger(text);
                // Both ends of the range are allowed values.
                if (!number || *number < kind.lowest || *number > kind.highest) return std::nullopt;
                return JSONValue(*number);
            } else if constexpr (std::is_same_v<Kind, ChoiceValue>) {
                // The match is exact, including upper and lower case.
                if (std::find(kind.words.begin(), kind.words.end(), text) == kind.words.end())
                    return std::nullopt;
                return JSONValue(text);
            } else if constexpr (std::is_same_v<Kind, TextValue>) {
                // A name pattern is bytes, like the names it is matched with.
                return JSONValue(storedForm(text));
            } else {
                const auto bytes = parseSize(text);
                if (!bytes) return std::nullopt;
                return JSONValue(*bytes);
            }
        },
        option.value);
}

// Reads a byte count with an optional unit in powers of 1000. "1.5gb" becomes "1.5GB", loses the
// B, then the G sets the multiplier to 1e9, and 1.5 times that gives 1500000000. A number without
// a unit is plain bytes.
std::optional<std::int64_t> parseSize(std::string_view text) {
    std::string upper(trimmed(text, " \t"));
    // Changes ASCII letters only, so the result does not depend on the locale.
    std::transform(upper.begin(), upper.end(), upper.begin(),
                   [](char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; });
    std::string_view rest = upper;
    if (rest.ends_with('B')) rest.remove_suffix(1);
    double multiplier = 1;
    // Text such as "B" leaves nothing here, and back() on an empty view is undefined.
    if (!rest.empty()) {
        switch (rest.back()) {
        case 'K': multiplier = 1e3; break;
        case 'M': multiplier = 1e6; break;
        case 'G': multiplier = 1e9; break;
        case 'T': multiplier = 1e12; break;
        default: break;
        }
        // A multiplier other than 1 is the sign that a unit letter was found and has to go before
        // the number is read.
        if (multiplier != 1) rest.remove_suffix(1);
    }
    const auto number = parseFloatingPoint(rest);
    if (!number) return std::nullopt;
    const double bytes = *number * multiplier;
    // Written so that NaN fails both tests.
    if (!(*number >= 0) || !(bytes < sizeLimit)) return std::nullopt;
    // Halves round away from zero, so "2.5" gives 3. The limit tested above keeps the conversion
    // in range.
    return static_cast<std::int64_t>(std::round(bytes));
}

// Works on the text alone and never asks the disk, so links are not followed: "/a/link/.." is "/a"
// wherever the link leads. For example, "/a//b/./../c" drops the empty part and the dot, lets ".."
// take away b, and gives "/a/c".
std::optional<std::string> resolvedPath(std::optional<std::string_view> text, std::string_view home,
                                        PathBlanks blanks) {
    if (!text) return std::nullopt;
    const auto path = blanks == PathBlanks::trimmed ? trimmed(*text, " \t\n\r\v\f") : *text;
    if (path.empty()) return std::nullopt;
    const std::string absolute = expandingTilde(path, home);
    // A path that is still relative is refused, not joined to the working folder.
    if (!absolute.starts_with('/')) return std::nullopt;

    // The views point into absolute, which must stay unchanged until result is built.
    std::vector<std::string_view> components;
    std::string_view remaining = absolute;
    while (!remaining.empty()) {
        const auto slash = remaining.find('/');
        const auto component = remaining.substr(0, slash);
        remaining = slash == std::string_view::npos ? std::string_view() : remaining.substr(slash + 1);
        if (component.empty() || component == ".") continue;
        if (component == "..") {
            // At the root ".." has nothing to take away, so "/../a" gives "/a".
            if (!components.empty()) components.pop_back();
            continue;
        }
        components.push_back(component);
    }
    // Covers "/" itself and paths that cancel out, such as "/a/..", for which the loop below would
    // build an empty string.
    if (components.empty()) return "/";
    std::string result;
    std::size_t bytesOnDisk = 0;
    for (const auto component : components) {
        result += '/';
        result += component;
        // No file can be at a path the system would refuse to open. The system sees the bytes the stored form
        // stands for, a third of it or less where it keeps bytes that are not UTF-8.
        bytesOnDisk += 1 + diskBytes(component).size();
        // PATH_MAX counts the terminating zero, hence the test for equal as well: where it is
        // 4096, a path of 4095 bytes passes and one of 4096 does not. The 1 added for each
        // component is its slash.
        if (bytesOnDisk >= PATH_MAX) return std::nullopt;
    }
    return result;
}

}  // namespace sablemere::AgentCommands
