#pragma once
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace ferrowind {

/// What a start of the application asks for, read from the arguments that Qt left:
/// `--open ITEM…`, `--preview ITEM…`, `--login-item`, `--background`, `--verbose` and `--ready-fd N`.
struct LaunchOptions {
    enum class Request { activate, open, preview, background };

    Request request = Request::activate;
    /// Absolute paths in the stored form (see `sablemere::storedForm`), which keeps every byte as given (a
    /// relative path joined to the working folder, a file URI percent-decoded): a name that is not UTF-8
    /// reaches its folder, never one whose name only reads alike.
    std::vector<std::string> items;
    /// Started by the login item (the autostart entry).
    bool loginItem = false;
    /// Started by the user without bringing a window forward.
    bool background = false;
    /// The log's debug lines are wanted (on standard error where no system log listens).
    bool verbose = false;
    /// A descriptor that gets one byte once this start holds the instance lock or was answered.
    std::optional<int> readyDescriptor;

    friend bool operator==(const LaunchOptions&, const LaunchOptions&) = default;
};

/// A start that must end at once: the line to print on standard error and the exit status.
struct LaunchRefusal {
    std::string message;
    int status = 2;
    friend bool operator==(const LaunchRefusal&, const LaunchRefusal&) = default;
};

/// Reads the options after the program name. `workingDirectory` makes relative paths absolute.
std::variant<LaunchOptions, LaunchRefusal> parseLaunchOptions(std::span<const std::string_view> arguments,
                                                              std::string_view workingDirectory);

/// The arguments without the GUI toolkit's own options and their values, as the toolkit takes them out when
/// it starts: what is left is ours. Lets a later start read its request before any display is needed.
std::vector<std::string_view> withoutToolkitOptions(std::span<const std::string_view> arguments);

/// The absolute path of an ITEM in the stored form, or nothing for a URI that does not name a local file.
std::optional<std::string> launchItemPath(std::string_view item, std::string_view workingDirectory);

/// A path as a file URI with every byte outside the unreserved set and "/" percent-encoded.
std::string fileURI(std::string_view path);
/// The path of a "file:" URI ("file:///p", "file://localhost/p", "file:/p"), percent-decoded to bytes.
std::optional<std::string> pathFromFileURI(std::string_view uri);

std::string_view requestName(LaunchOptions::Request request);
std::optional<LaunchOptions::Request> requestNamed(std::string_view name);

}  // namespace ferrowind
