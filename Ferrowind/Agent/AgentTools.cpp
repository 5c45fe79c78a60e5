#include "Ferrowind/Agent/AgentTools.hpp"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <iterator>
#include <utility>

#include <sys/stat.h>
#include <unistd.h>

#include <QTimer>

#include "Ferrowind/Alerts/SpaceWatch.hpp"
#include "Ferrowind/HistoryViews/HistoryText.hpp"
#include "Ferrowind/Model/AppModel.hpp"
#include "Ferrowind/Sources/ScanSource.hpp"
#include "SablemereCore/Agent/AgentCommandParser.hpp"
#include "SablemereCore/Agent/AgentCommands.hpp"
#include "SablemereCore/Agent/AgentHelpTexts.hpp"
#include "SablemereCore/Agent/AgentPlatformWords.hpp"
#include "SablemereCore/History/SnapshotChange.hpp"
#include "SablemereCore/Platform/EnglishDates.hpp"
#include "SablemereCore/Platform/EnglishList.hpp"
#include "SablemereCore/Platform/MainExecutor.hpp"
#include "SablemereCore/Platform/Text.hpp"
#include "SablemereCore/Platform/TypedPath.hpp"
#include "SablemereCore/Scan/ByteFormat.hpp"
#include "SablemereCore/Scan/ScanTree.hpp"
#include "SablemereCore/Scan/ScopeResolver.hpp"

namespace ferrowind {

using sablemere::AgentResult;
using sablemere::JSONValue;

AgentTools::Environment AgentTools::Environment::system() {
    Environment made;
    made.history = [] { return std::shared_ptr<const sablemere::HistoryStore>(); };
    made.dailyScansEnabled = [] { return false; };
    made.steadyNow = [] { return std::chrono::steady_clock::now(); };
    made.after = [](std::chrono::milliseconds delay, QObject* context, std::function<void()> work) {
        QTimer::singleShot(delay, Qt::PreciseTimer, context, std::move(work));
    };
    made.mayRead = mayReadOnDisk;
    return made;
}

bool AgentTools::Environment::mayReadOnDisk(const std::string& path) {
    struct stat status {};
    const std::string bytes = sablemere::diskBytes(path);
    // Listing a folder's entries needs search permission as well as read permission.
    const int needed = ::stat(bytes.c_str(), &status) == 0 && S_ISDIR(status.st_mode) ? (R_OK | X_OK) : R_OK;
    return ::access(bytes.c_str(), needed) == 0;
}

AgentResult modelGoneAnswer() {
    return AgentResult::failure("ERROR", "Ferrowind is quitting. Try again once it is open.");
}

AgentTools::AgentTools(AppModel& model, bool isStandalone, Environment environment, Opening opening, QObject* parent)
    : QObject(parent), model_(&model), isStandalone_(isStandalone), environment_(std::move(environment)),
      opening_(std::move(opening)) {}

AgentTools::~AgentTools() = default;

void AgentTools::answer(const std::string& command, const Arguments& arguments, Completion completion,
                        std::stop_token askerGone) {
    sablemere::assertMainThread("AgentTools::answer");
    // An answer queued while its asker went is not begun.
    if (askerGone.stop_requested()) return;
    struct Restore {
        AgentTools& tools;
        std::stop_token outer;
        ~Restore() { tools.askerGone_ = std::move(outer); }
    } const restore{*this, std::exchange(askerGone_, std::move(askerGone))};
    // Every answer, whatever its command, must fit an agent's context; the listing commands shorten
    // themselves first, and what still does not fit is refused here rather than cut anywhere.
    auto checked = [completion = std::move(completion)](AgentResult result) {
        if (!fits(result)) {
            result = AgentResult::failure("OUTPUT_TOO_LARGE", "This answer cannot fit within the 8 KB output limit.");
        }
        completion(std::move(result));
    };
    if (!model_) {
        checked(modelGoneAnswer());
        return;
    }
    // A path no file can have is refused before any command looks at it: some commands would otherwise fall
    // back to the folder on screen, and others quote the path in an answer it makes too long.
    if (auto refused = invalidPathText(arguments)) return checked(std::move(*refused));
    if (const auto found = arguments.find("path"); found != arguments.end()) {
        const std::string* text = found->second.stringValue();
        if (text != nullptr && sablemere::diskBytes(*text).size() + homePath().size() >= PATH_MAX &&
            !resolvePath(&found->second)) {
            return checked(AgentResult::failure(
                "INVALID_PATH", "The path is too long: give one of fewer than " + std::to_string(PATH_MAX) + " bytes."));
        }
    }
    // The commands that would fall back to the folder on screen, or answer that nothing is scanned, refuse such
    // a path here; the others refuse it themselves, after the arguments they check first.
    if (command == "summary" || command == "find" || command == "show") {
        if (auto refused = unresolvedPath(command, arguments)) return checked(std::move(*refused));
    }
    if (auto refused = goesPastNonFolder(command, arguments)) return checked(std::move(*refused));
    if (command == "status") return checked(status());
    if (command == "scan") return checked(scan(arguments));
    if (command == "wait") return wait(arguments, std::move(checked));
    if (command == "rescan") return checked(rescan());
    if (command == "disks") return disks(std::move(checked));
    if (command == "changes") return changes(arguments, std::move(checked));
    if (command == "history") return history(arguments, std::move(checked));
    if (command == "alerts") return alerts(std::move(checked));
    if (command == "add-alert") return addAlert(arguments, std::move(checked));
    if (command == "remove-alert") return checked(removeAlert(arguments));
    if (command == "summary") return summary(arguments, std::move(checked));
    if (command == "find") return checked(find(arguments));
    if (command == "show") return show(arguments, std::move(checked));
    if (command == "types") return types(arguments, std::move(checked));
    checked(AgentResult::failure("UNKNOWN_COMMAND", "Ferrowind has no command " + nameText(command) + "."));
}

std::optional<std::int64_t> AgentTools::integerArgument(const Arguments& arguments, std::string_view key) {
    const auto found = arguments.find(key);
    return found == arguments.end() ? std::nullopt : found->second.intValue();
}

std::string AgentTools::homePath() const { return model_ ? model_->homeDirectory().fileSystemPath() : std::string(); }

std::shared_ptr<const sablemere::HistoryStore> AgentTools::historyStore() const {
    return environment_.history ? environment_.history() : nullptr;
}

std::optional<AgentResult> AgentTools::invalidPathText(const Arguments& arguments) {
    const auto text = [&](std::string_view key) -> const std::string* {
        const auto found = arguments.find(key);
        return found == arguments.end() ? nullptr : found->second.stringValue();
    };
    // Every later step (the request's JSON, the tree's names, the stored rules) holds text as UTF-8 and
    // would put U+FFFD in place of the other bytes: the path that results names another place, and a name
    // pattern would match names through that substitution. Such bytes are written in the form the JSON
    // answers give (each byte as a code point from U+10FE80), which every command takes.
    if (const std::string* path = text("path"); path != nullptr && !sablemere::isValidUTF8(*path)) {
        return AgentResult::failure("INVALID_PATH",
                                    "The path isn't valid UTF-8. In a request, give a path as the JSON answers write "
                                    "it; the command line takes any path as it is.");
    }
    if (const std::string* name = text("name"); name != nullptr && !sablemere::isValidUTF8(*name)) {
        return AgentResult::failure("INVALID_PATH",
                                    "The name isn't valid UTF-8. Ferrowind matches names as UTF-8 text: write a "
                                    "name's other bytes as the JSON answers write them.");
    }
    return std::nullopt;
}

std::optional<AgentResult> AgentTools::unresolvedPath(std::string_view command, const Arguments& arguments) {
    const auto* entry = sablemere::AgentCommands::command(command);
    if (entry == nullptr || entry->path.kind == sablemere::AgentCommands::PathArgument::Kind::none ||
        command == "remove-alert") {
        return std::nullopt;
    }
    const auto found = arguments.find("path");
    if (found == arguments.end()) return std::nullopt;
    // Only the form counts here, which no home folder changes: a relative path is refused rather than read
    // against the folder on screen or the client's working folder, either of which would answer about a
    // place the agent did not name.
    const std::string* text = found->second.stringValue();
    if (text != nullptr && sablemere::AgentCommands::resolvedPath(std::string_view(*text), "/")) return std::nullopt;
    if (text != nullptr && sablemere::AgentCommands::resolvedPath(std::string_view(*text), "/",
                                                                 sablemere::AgentCommands::PathBlanks::kept)) {
        return std::nullopt;
    }
    return AgentResult::failure("INVALID_PATH", "Give an absolute path, or one that starts with ~/.");
}

std::optional<AgentResult> AgentTools::goesPastNonFolder(std::string_view command, const Arguments& arguments) const {
    const auto tree = model_ ? model_->tree() : nullptr;
    return goesPastNonFolder(command, arguments, homePath(), tree.get());
}

std::optional<AgentResult> AgentTools::goesPastNonFolder(std::string_view command, const Arguments& arguments,
                                                         std::string_view home, const sablemere::ScanTree* tree) {
    if (command == "remove-alert") return std::nullopt;
    const auto found = arguments.find("path");
    const std::string* text = found == arguments.end() ? nullptr : found->second.stringValue();
    if (text == nullptr) return std::nullopt;
    std::string_view given = *text;
    constexpr std::string_view blanks = " \t\n\r\v\f";
    given.remove_prefix(std::min(given.size(), given.find_first_not_of(blanks)));
    given.remove_suffix(given.size() - std::min(given.size(), given.find_last_not_of(blanks) + 1));
    std::string absolute;
    if (given == "~" || given.starts_with("~/")) {
        absolute = std::string(home) + std::string(given.substr(1));
    } else {
        absolute = std::string(given);
    }
    if (!absolute.starts_with('/')) return std::nullopt;
    // The kernel asks that whatever a "/", "." or ".." follows be a folder; the resolution drops them, so the
    // item before them is looked at here: on disk as the kernel would (through links), else in the tree.
    const auto isNonFolder = [tree](const std::string& prefix) {
        const std::string path = sablemere::ScopeResolver::canonicalPath(prefix);
        struct stat status {};
        if (::stat(sablemere::diskBytes(path).c_str(), &status) == 0) return !S_ISDIR(status.st_mode);
        if (errno != ENOENT || tree == nullptr) return false;
        const auto node = tree->node(path, treeMatch(path));
        return node && !sablemere::isFolderLike(tree->kind(*node)) && tree->kind(*node) != sablemere::NodeKind::symlink &&
               tree->kind(*node) != sablemere::NodeKind::mountPoint;
    };
    std::vector<std::string_view> components;
    std::string_view remaining = std::string_view(absolute).substr(1);
    while (true) {
        const auto slash = remaining.find('/');
        const std::string_view component = remaining.substr(0, slash);
        if ((component.empty() || component == "." || component == "..") && !components.empty()) {
            std::string prefix;
            for (const auto part : components) prefix += "/" + std::string(part);
            if (isNonFolder(prefix)) {
                const std::string shown =
                    sablemere::AgentCommands::displayPath(sablemere::ScopeResolver::canonicalPath(prefix), home);
                return AgentResult::failure("NOT_A_FOLDER", shown + " isn't a folder, so " + nameText(given) +
                                                                " names nothing: give " + shown +
                                                                " itself, without what follows it.");
            }
        }
        if (component == "..") {
            if (!components.empty()) components.pop_back();
        } else if (!component.empty() && component != ".") {
            components.push_back(component);
        }
        if (slash == std::string_view::npos) break;
        remaining = remaining.substr(slash + 1);
    }
    return std::nullopt;
}

std::optional<std::string> AgentTools::linkTarget(const std::string& canonicalPath) {
    std::string target(PATH_MAX, '\0');
    const ssize_t length = ::readlink(sablemere::diskBytes(canonicalPath).c_str(), target.data(), target.size());
    if (length < 0 || static_cast<std::size_t>(length) >= target.size()) return std::nullopt;
    target.resize(static_cast<std::size_t>(length));
    return sablemere::storedForm(target);
}

AgentResult AgentTools::linkAnswer(std::string_view command, const std::string& path, std::int64_t allocated,
                                   std::int64_t logical) const {
    const std::string shown = keptWhole(placeText(path));
    const auto target = linkTarget(path);
    JSONValue::Object object{{"path", path},
                             {"kind", "symlink"},
                             {"allocated_bytes", allocated},
                             {"logical_bytes", logical},
                             {"link_target", target ? JSONValue(*target) : JSONValue(nullptr)},
                             {"target_path", nullptr},
                             {"target_kind", nullptr}};
    std::string text;
    if (!target) {
        text = shown + ": a symbolic link, " + sablemere::ByteFormat::string(allocated) +
               " on disk; where it points can't be read now (it may be gone since the scan).";
    } else {
        // A relative target is read from the link's own folder.
        const std::string from = target->starts_with('/') ? *target : path.substr(0, path.rfind('/') + 1) + *target;
        const auto resolved = sablemere::AgentCommands::resolvedPath(std::string_view(from), "",
                                                                     sablemere::AgentCommands::PathBlanks::kept);
        text = shown + ": a symbolic link to " + keptWhole(nameText(*target));
        // Where the target is written otherwise than the answers write paths, the place it names is added.
        if (resolved && placeText(*resolved) != nameText(*target)) text += " (" + keptWhole(placeText(*resolved)) + ")";
        struct stat status {};
        const bool there = resolved && ::stat(sablemere::diskBytes(*resolved).c_str(), &status) == 0;
        if (resolved) object["target_path"] = sablemere::ScopeResolver::canonicalPath(*resolved);
        if (there) object["target_kind"] = S_ISDIR(status.st_mode) ? "folder" : S_ISREG(status.st_mode) ? "file" : "other";
        text += "; the link itself takes " + sablemere::ByteFormat::string(allocated) + " on disk.";
        if (there && resolved) {
            text += " Ferrowind doesn't follow links: run " + std::string(command) + " with " +
                    keptWhole(placeText(*resolved)) + " for what is there.";
        } else {
            text += " Nothing is where it points.";
        }
    }
    AgentResult result;
    result.text = wrapAgentText(text);
    result.structured = JSONValue(std::move(object));
    return result;
}

std::optional<std::string> AgentTools::resolvePath(const JSONValue* value) const {
    if (value == nullptr) return std::nullopt;
    const std::string* text = value->stringValue();
    if (text == nullptr) return std::nullopt;
    using sablemere::AgentCommands::PathBlanks;
    const std::string home = homePath();
    // A typed name finds the one on disk that differs from it only in normalisation when none has its bytes:
    // from then on, the scan, the tree and every system call use the name that is there.
    auto trimmed = sablemere::AgentCommands::resolvedPath(std::string_view(*text), home, PathBlanks::trimmed);
    if (trimmed) trimmed = sablemere::typedPathOnDisk(sablemere::ScopeResolver::canonicalPath(*trimmed));
    // A name may begin or end with a blank or a line break: the path as given is taken whenever it names an
    // item, and only one that names nothing loses them, as a pasted path may have picked them up.
    if (auto given = sablemere::AgentCommands::resolvedPath(std::string_view(*text), home, PathBlanks::kept)) {
        std::string canonical = sablemere::typedPathOnDisk(sablemere::ScopeResolver::canonicalPath(*given));
        if (canonical != trimmed && namesItem(canonical)) return canonical;
    }
    return trimmed;
}

sablemere::NameMatch AgentTools::treeMatch(const std::string& path) {
    struct stat status {};
    if (::lstat(sablemere::diskBytes(path).c_str(), &status) == 0 || (errno != ENOENT && errno != ENOTDIR)) {
        return sablemere::NameMatch::exact;
    }
    return sablemere::NameMatch::typed;
}

bool AgentTools::namesItem(const std::string& canonicalPath) const {
    struct stat status {};
    if (::lstat(sablemere::diskBytes(canonicalPath).c_str(), &status) == 0) return true;
    // Only a path that is surely empty names nothing: behind a folder that may not be searched an item may be.
    if (errno != ENOENT && errno != ENOTDIR && errno != ENAMETOOLONG) return true;
    if (!model_) return false;
    if (const auto tree = model_->tree(); tree && tree->node(canonicalPath, treeMatch(canonicalPath))) return true;
    return !model_->spaceWatch().rules(canonicalPath).empty();
}

AgentResult AgentTools::notInScan(std::string_view path) const {
    const std::string name = model_ && model_->source() ? model_->source()->displayName() : std::string();
    std::string message = nameText(path);
    message += " isn't in the scan of \u201c";
    message += nameText(name);
    message += "\u201d. Run scan with it, or `";
    message += sablemere::inLinuxWords("open -a Ferrowind ");
    message += sablemere::AgentCommands::shellQuoted(path);
    message += "`.";
    return AgentResult::failure("NOT_SCANNED", message);
}

AgentResult AgentTools::noAccess(std::string_view path) {
    const std::string command = sablemere::inLinuxWords("open -a Ferrowind ") + sablemere::AgentCommands::shellQuoted(path);
    AgentResult result;
    // The sentence goes through the platform's words whole, with its two places kept, and the path and the
    // command are put in after: a path that happens to hold a listed word stays as it is.
    const std::string pattern = sablemere::inLinuxWords(
        "NO_ACCESS: Ferrowind has no access to %1. Run `%2`: that opens it in Ferrowind, lets Ferrowind read it, and "
        "starts the scan; the user may have to confirm. Then run wait.");
    for (std::size_t i = 0; i < pattern.size(); ++i) {
        if (pattern[i] == '%' && i + 1 < pattern.size() && (pattern[i + 1] == '1' || pattern[i + 1] == '2')) {
            result.text += pattern[i + 1] == '1' ? nameText(path) : command;
            ++i;
        } else {
            result.text += pattern[i];
        }
    }
    result.structured = JSONValue::fromPairs({{"error", "NO_ACCESS"}, {"command", command}});
    result.isError = true;
    return result;
}

bool AgentTools::fits(std::string_view text, const std::optional<JSONValue>& structured) {
    if (text.size() > maximumAnswerBytes) return false;
    if (!structured) return true;
    return structured->encodedText(true).size() <= maximumAnswerBytes;
}

// A date of another year than the model's now carries its year: "Dec 18" alone would read as this year's.
std::string AgentTools::dayText(sablemere::Date date) const {
    if (isUnknownDate(date)) return std::string(noDateText);
    if (!model_) return sablemere::EnglishDates::monthDayYear(date, sablemere::Calendar::utc());
    return sablemere::EnglishDates::monthDay(date, model_->environment().calendar, model_->now());
}

std::string AgentTools::dateText(sablemere::Date date) const {
    if (isUnknownDate(date)) return std::string(noDateText);
    if (!model_) return sablemere::EnglishDates::dateTime(date, sablemere::Calendar::utc());
    return sablemere::EnglishDates::monthDayTime(date, model_->environment().calendar, model_->now());
}

std::string AgentTools::nameText(std::string_view name) { return sablemere::AgentCommands::displayName(name); }

std::string AgentTools::waitingForUserText(std::string_view title, std::string_view when) {
    std::string text = "Ferrowind is waiting for the user to answer" + std::string(when) + ": " + nameText(title);
    if (text.back() != '.' && text.back() != '?' && text.back() != '!') text += '.';
    return text;
}

std::string AgentTools::scannedPlacesText(std::string_view sourceName, const std::vector<std::string>& places) const {
    if (places.empty()) return "\u201c" + nameText(sourceName) + "\u201d";
    std::vector<std::string> shown;
    shown.reserve(places.size());
    for (const std::string& place : places) shown.push_back(placeText(place));
    return sablemere::EnglishList::joined(shown);
}

std::string AgentTools::placeText(std::string_view path) const {
    return sablemere::AgentCommands::displayPath(path, homePath());
}

std::string AgentTools::signedSizeText(std::int64_t bytes) {
    if (bytes == 0) return "no change";
    // The magnitude of the lowest value does not fit; it is one byte off at nine exabytes.
    const std::int64_t magnitude = bytes > 0 ? bytes : (bytes == INT64_MIN ? INT64_MAX : -bytes);
    return (bytes > 0 ? "+" : "\u2212") + sablemere::ByteFormat::string(magnitude);
}

std::string AgentTools::changeText(std::int64_t bytes, bool uncertain) {
    return (uncertain ? "\u2248 " : "") + signedSizeText(bytes);
}

std::string AgentTools::itemChangeText(const sablemere::SnapshotChange& change) {
    using Kind = sablemere::SnapshotChange::Kind;
    // Snapshots keep folders of 10 MB and more: one missing from a snapshot may be there, under that size.
    if (change.kind == Kind::disappeared && !change.isUncertain) {
        return (change.mayHaveCrossedThreshold ? "under 10 MB now, was " : "gone, was ") +
               sablemere::ByteFormat::string(change.before.value_or(0));
    }
    if (change.kind == Kind::appeared && !change.isUncertain) {
        return (change.mayHaveCrossedThreshold ? "grew past 10 MB, now " : "new, ") +
               sablemere::ByteFormat::string(change.after.value_or(0));
    }
    return changeText(change.difference(), change.isUncertain);
}

JSONValue AgentTools::changeJSON(const sablemere::SnapshotChange& change) {
    static constexpr std::string_view kinds[] = {"grew", "shrank", "appeared", "disappeared"};
    // A folder that only crossed the threshold for kept folders is not called appeared or disappeared.
    static constexpr std::string_view crossings[] = {"grew", "shrank", "grew_past_threshold", "under_threshold"};
    const auto kind = static_cast<std::size_t>(static_cast<int>(change.kind) & 3);
    JSONValue::Object object{
        {"path", change.path},
        {"kind", std::string(change.mayHaveCrossedThreshold ? crossings[kind] : kinds[kind])},
        {"change_bytes", change.difference()},
        {"uncertain", change.isUncertain},
    };
    if (change.before) object.emplace("before_bytes", *change.before);
    if (change.after) object.emplace("after_bytes", *change.after);
    return JSONValue(std::move(object));
}

std::optional<sablemere::HistoryPeriod> AgentTools::period(const JSONValue* value) {
    const std::string* text = value ? value->stringValue() : nullptr;
    if (text == nullptr) return sablemere::HistoryPeriod::yesterday;
    for (const auto& named : sablemere::AgentCommands::periods()) {
        if (named.name == *text) return sablemere::historyPeriod(named.rawValue);
    }
    return std::nullopt;
}

std::string AgentTools::periodName(sablemere::HistoryPeriod period) {
    const auto raw = sablemere::rawValue(period);
    for (const auto& named : sablemere::AgentCommands::periods()) {
        if (named.rawValue == raw) return std::string(named.name);
    }
    return {};
}

AgentResult AgentTools::invalidPeriod() {
    std::string names;
    for (const auto& named : sablemere::AgentCommands::periods()) {
        if (!names.empty()) names += ", ";
        names += named.name;
    }
    return AgentResult::failure("INVALID_ARGUMENT", "--period takes " + names + ".");
}

}  // namespace ferrowind
