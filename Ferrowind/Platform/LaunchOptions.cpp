/*
 * Turns the arguments of a start into a request with absolute paths, or into a refusal with a
 * message and exit status. `withoutToolkitOptions` takes out Qt's own options, which
 * `parseLaunchOptions` doesn't know; the latter reads from left to right and sends items through
 * `launchItemPath`, which accepts plain paths and file URIs. The URI and request name functions
 * also serve the instance socket, where `fileURI` and `requestName` write what `pathFromFileURI`
 * and `requestNamed` read back, so the two of a pair must change together.
 */
#include "Ferrowind/Platform/LaunchOptions.hpp"

#include <algorithm>
#include <charconv>

#include "SablemereCore/Platform/Text.hpp"

namespace ferrowind {

namespace {

// Goes out with status 1, where the refusals over malformed arguments use 2.
constexpr std::string_view previewRefusal = "Ferrowind didn't get a folder to preview.";

bool isURI(std::string_view item) {
    // A scheme, then ":" and "//", or the "file:" scheme; "notes:2024" stays a file name.
    const auto colon = item.find(':');
    if (colon == std::string_view::npos || colon == 0) return false;
    // A scheme begins with a letter and has no slash, so "2024:a" and "/tmp/a:b" stay paths.
    for (std::size_t i = 0; i < colon; ++i) {
        const char c = item[i];
        const bool letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
        const bool other = (c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.';
        if (!(letter || (i > 0 && other))) return false;
    }
    if (item.substr(colon + 1).starts_with("//")) return true;
    std::string scheme(item.substr(0, colon));
    for (char& c : scheme) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    // Also true of "file:notes", which is then refused for lack of an absolute path and not taken
    // for a file name.
    return scheme == "file";
}

int hexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

/// Joins a relative path to the working folder and drops "." parts and repeated slashes; ".." stays, since
/// only the file system knows where it leads through a link.
std::string absolute(std::string_view path, std::string_view workingDirectory) {
    // With "/home/u" as the working folder, "./a//b/" becomes "/home/u/./a//b/" and then
    // "/home/u/a/b"; an empty path gives the working folder itself.
    std::string joined;
    if (!path.starts_with('/')) {
        joined.assign(workingDirectory);
        joined.push_back('/');
    }
    joined.append(path);
    std::string result;
    std::size_t start = 0;
    while (start <= joined.size()) {
        const auto end = std::min(joined.find('/', start), joined.size());
        const std::string_view part = std::string_view(joined).substr(start, end - start);
        if (!part.empty() && part != ".") {
            result.push_back('/');
            result.append(part);
        }
        start = end + 1;
    }
    return result.empty() ? "/" : result;
}

}  // namespace

// A result begins with "/", as `launchItemPath` expects: a host other than localhost, a URI
// without a path and "file:notes" give nothing.
std::optional<std::string> pathFromFileURI(std::string_view uri) {
    const auto colon = uri.find(':');
    if (colon == std::string_view::npos) return std::nullopt;
    std::string scheme(uri.substr(0, colon));
    for (char& c : scheme) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    if (scheme != "file") return std::nullopt;
    std::string_view rest = uri.substr(colon + 1);
    if (rest.starts_with("//")) {
        rest.remove_prefix(2);
        const auto slash = rest.find('/');
        if (slash == std::string_view::npos) return std::nullopt;
        const std::string_view host = rest.substr(0, slash);
        if (!host.empty() && host != "localhost") return std::nullopt;
        rest.remove_prefix(slash);
    }
    if (!rest.starts_with('/')) return std::nullopt;
    // A query or fragment has no place in a file name that a launcher passes.
    rest = rest.substr(0, rest.find_first_of("?#"));
    // The cut is made before decoding, so an encoded "%3F" or "%23" still yields "?" or "#" in the
    // name.
    std::string path;
    path.reserve(rest.size());
    for (std::size_t i = 0; i < rest.size(); ++i) {
        if (rest[i] == '%') {
            // Both digits must be there: in "/a%4" the index 2 + 2 reaches the size of 4 and the
            // URI is refused, while "/a%41" gives 4 * 16 + 1 = 65, an "A".
            if (i + 2 >= rest.size()) return std::nullopt;
            const int high = hexValue(rest[i + 1]), low = hexValue(rest[i + 2]);
            if (high < 0 || low < 0) return std::nullopt;
            const char byte = static_cast<char>(high * 16 + low);
            // A zero byte would cut the name short in system calls and so reach another file.
            if (byte == '\0') return std::nullopt;
            path.push_back(byte);
            i += 2;
        } else {
            path.push_back(rest[i]);
        }
    }
    return path;
}

std::string fileURI(std::string_view path) {
    static constexpr char digits[] = "0123456789ABCDEF";
    std::string uri = "file://";
    for (const char c : path) {
        // A plain char may be signed, and a negative one would index outside `digits`. 0xC3 splits
        // into 12 and 3, "%C3".
        const auto byte = static_cast<unsigned char>(c);
        const bool plain = (byte >= 'a' && byte <= 'z') || (byte >= 'A' && byte <= 'Z') || (byte >= '0' && byte <= '9') ||
                           byte == '-' || byte == '.' || byte == '_' || byte == '~' || byte == '/';
        if (plain) {
            uri.push_back(c);
        } else {
            uri.push_back('%');
            uri.push_back(digits[byte >> 4]);
            uri.push_back(digits[byte & 15]);
        }
    }
    return uri;
}

std::optional<std::string> launchItemPath(std::string_view item, std::string_view workingDirectory) {
    if (isURI(item)) {
        auto path = pathFromFileURI(item);
        if (!path) return std::nullopt;
        return sablemere::storedForm(absolute(*path, "/"));
    }
    return sablemere::storedForm(absolute(item, workingDirectory));
}

std::string_view requestName(LaunchOptions::Request request) {
    switch (request) {
    case LaunchOptions::Request::activate: return "activate";
    case LaunchOptions::Request::open: return "open";
    case LaunchOptions::Request::preview: return "preview";
    case LaunchOptions::Request::background: return "background";
    }
    return "activate";
}

// Looks names up through `requestName`, so the spelling lives in one place; a new request must
// join this list too, or `InstanceRequest::decoded` refuses it.
std::optional<LaunchOptions::Request> requestNamed(std::string_view name) {
    for (auto r : {LaunchOptions::Request::activate, LaunchOptions::Request::open, LaunchOptions::Request::preview,
                   LaunchOptions::Request::background}) {
        if (requestName(r) == name) return r;
    }
    return std::nullopt;
}

// The result views the caller's strings, which must outlive it. Of "-platform xcb --open a" it
// keeps "--open a".
std::vector<std::string_view> withoutToolkitOptions(std::span<const std::string_view> arguments) {
    // Qt's options for every application with windows, for its X11 platform and for widget applications;
    // each may be written with one dash or two.
    static constexpr std::string_view withValue[] = {
        "platformpluginpath", "platform", "platformtheme", "qwindowgeometry", "geometry", "qwindowtitle", "title",
        "qwindowicon",        "icon",     "plugin",        "session",         "display",  "name",         "visual",
        "style",              "stylesheet"};
    static constexpr std::string_view alone[] = {"reverse", "testability", "nograb", "dograb", "widgetcount"};
    // These carry their value in the same argument, so "--style=x" goes alone and the next
    // argument stays.
    static constexpr std::string_view joined[] = {"style=", "stylesheet=", "qmljsdebugger="};
    const auto among = [](std::string_view name, const auto& names) {
        return std::find(std::begin(names), std::end(names), name) != std::end(names);
    };
    std::vector<std::string_view> left;
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        const std::string_view argument = arguments[i];
        std::string_view name = argument;
        if (name.starts_with("--")) name.remove_prefix(2);
        else if (name.starts_with("-")) name.remove_prefix(1);
        else name = {};
        const bool toolkits =
            !name.empty() && (among(name, withValue) || among(name, alone) ||
                              std::any_of(std::begin(joined), std::end(joined),
                                          [name](std::string_view prefix) { return name.starts_with(prefix); }));
        if (!toolkits) {
            left.push_back(argument);
            continue;
        }
        // Skips the value whatever it looks like; with none there, the index passes the end and
        // the loop stops.
        if (among(name, withValue)) ++i;
    }
    return left;
}

// `collecting` points at the list that takes items, and another flag ends it: "--open a b
// --verbose" opens two items, while a further "c" is refused as unexpected. A repeated "--open"
// adds to the same list. The first argument that can't be taken ends the parse.
std::variant<LaunchOptions, LaunchRefusal> parseLaunchOptions(std::span<const std::string_view> arguments,
                                                              std::string_view workingDirectory) {
    LaunchOptions options;
    bool open = false, preview = false;
    std::vector<std::string>* collecting = nullptr;
    std::vector<std::string> openItems, previewItems;
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        const std::string_view argument = arguments[i];
        if (argument == "--open") {
            open = true;
            collecting = &openItems;
        } else if (argument == "--preview") {
            preview = true;
            collecting = &previewItems;
        } else if (argument == "--login-item") {
            options.loginItem = true;
            collecting = nullptr;
        } else if (argument == "--background") {
            options.background = true;
            collecting = nullptr;
        } else if (argument == "--verbose") {
            options.verbose = true;
            collecting = nullptr;
        } else if (argument == "--ready-fd" || argument.starts_with("--ready-fd=")) {
            std::string_view number;
            if (argument == "--ready-fd") {
                if (i + 1 >= arguments.size()) return LaunchRefusal{"ferrowind: --ready-fd needs a number", 2};
                number = arguments[++i];
            } else {
                number = argument.substr(std::string_view("--ready-fd=").size());
            }
            // from_chars takes no leading space or plus sign and reports overflow; comparing `end`
            // refuses a tail as in "7x", and an empty "--ready-fd=" fails as no number.
            int descriptor = -1;
            const auto [end, error] = std::from_chars(number.data(), number.data() + number.size(), descriptor);
            // 0 to 2 are the standard streams, which must not be closed behind the caller's back.
            if (error != std::errc{} || end != number.data() + number.size() || descriptor < 3) {
                return LaunchRefusal{"ferrowind: --ready-fd needs a descriptor number above 2", 2};
            }
            options.readyDescriptor = descriptor;
            collecting = nullptr;
        } else if (argument.starts_with("-") && argument != "-" && collecting == nullptr) {
            return LaunchRefusal{"ferrowind: unknown option " + std::string(argument), 2};
        } else if (argument.starts_with("--") && argument.size() > 2) {
            // Within an item list a single dash may begin a name, so "-notes" is an item, and so
            // is a bare "--".
            return LaunchRefusal{"ferrowind: unknown option " + std::string(argument), 2};
        } else if (collecting != nullptr) {
            auto path = launchItemPath(argument, workingDirectory);
            if (!path) return LaunchRefusal{"ferrowind: not a local file: " + std::string(argument), 2};
            collecting->push_back(std::move(*path));
        } else {
            return LaunchRefusal{"ferrowind: unexpected argument " + std::string(argument), 2};
        }
    }
    if (open && preview) return LaunchRefusal{"ferrowind: --open and --preview cannot be combined", 2};
    if (preview) {
        // An "--open" without items is no error, unlike this: the request stays `activate`, or
        // becomes `background` with one of the flags below.
        if (previewItems.empty()) return LaunchRefusal{std::string(previewRefusal), 1};
        options.request = LaunchOptions::Request::preview;
        options.items = std::move(previewItems);
    } else if (!openItems.empty()) {
        options.request = LaunchOptions::Request::open;
        options.items = std::move(openItems);
    } else if (options.background || options.loginItem) {
        // Reached without items to open or preview; with them the two flags stay set, but the
        // request is `open` or `preview`.
        options.request = LaunchOptions::Request::background;
    }
    return options;
}

}  // namespace ferrowind
