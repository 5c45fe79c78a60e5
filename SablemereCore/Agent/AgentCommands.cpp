/*
 * Holds the command line's vocabulary as data: each command's name, texts, path rule, options and
 * value ranges. The first call of commands() runs makeCommands(), which takes the period and mode
 * words from periods() and colorModes() and sends each finished entry through localized(). After
 * that the table stays constant, so the pointers that command() and Command::option() hand out
 * into it remain valid while the program runs. The help texts repeat the numeric ranges by hand,
 * so a changed limit needs both edits.
 */
#include "SablemereCore/Agent/AgentCommands.hpp"

#include "SablemereCore/Agent/AgentPlatformWords.hpp"

namespace sablemere::AgentCommands {

namespace {

// Copies the words into strings of their own, because ChoiceValue owns its text. The raw values
// are left out, so finding the case a word stands for takes another look at the NamedCase table.
std::vector<std::string> names(const std::vector<NamedCase>& cases) {
    std::vector<std::string> words;
    words.reserve(cases.size());
    for (const auto& named : cases) words.emplace_back(named.name);
    return words;
}

// Gives "yesterday, day-before-yesterday, week" and so on for the help texts. The separator
// depends on the text being non-empty, which works as long as the first name isn't empty.
std::string joinedNames(const std::vector<NamedCase>& cases) {
    std::string text;
    for (const auto& named : cases) {
        if (!text.empty()) text += ", ";
        text += named.name;
    }
    return text;
}

// Built on the first call, when makeCommands() needs it, and copied into the entry there. The
// choices follow colorModes(), but the words in the detail text are typed by hand, so a new mode
// has to be added to both.
const Option& colorOption() {
    static const Option option{"--color", "color", ChoiceValue{names(colorModes())}, "MODE",
                               "Map mode: type, owner, modified, created, caches, hidden or ratio."};
    return option;
}

// Every text goes through the platform-word table, so the one table is the only place that words naming
// another platform are changed.
Command localized(Command command) {
    // Only prose and examples are translated. The name, flags, keys and choice words must stay as
    // they are, because command() and Command::option() compare names and flags exactly and the
    // keys are how the command engine finds the values.
    command.summary = inLinuxWords(command.summary);
    command.detail = inLinuxWords(command.detail);
    command.path.detail = inLinuxWords(command.path.detail);
    for (auto& option : command.options) option.detail = inLinuxWords(option.detail);
    for (auto& example : command.examples) example = inLinuxWords(example);
    return command;
}

// Entries are filled by position: name, summary, detail, path, options, needsApp, examples. The
// bare true or false is therefore needsApp, and a field inserted into the middle of Command would
// shift the values after it.
std::vector<Command> makeCommands() {
    // The same list feeds the choices and the help text of both --period options, so the words
    // shown can't drift from those accepted.
    const std::string periodNames = joinedNames(periods());
    const ChoiceValue periodChoice{names(periods())};
    const ChoiceValue modeChoice{names(colorModes())};

    std::vector<Command> table;
    table.push_back({
        "status",
        "Whether Ferrowind is running and what it shows: the scanned location, a running scan, the open "
        "folder and the selection.",
        "The scanned location, whether a scan is running, the open folder and the selection, and whether "
        "Ferrowind is waiting for the user.",
        PathArgument::none(),
        {},
        false,
        {"status"},
    });
    table.push_back({
        "disks",
        "The disks: capacity, free space, days with snapshots, change since yesterday and over a month, "
        "forecast.",
        "Every disk with its capacity and available space, whether Ferrowind may read it whole, in some "
        "folders or not at all, its days with snapshots, its change since yesterday and over the past month, "
        "and when its space runs out at the current pace. Needs no scan.",
        PathArgument::none(),
        {},
        false,
        {"disks"},
    });
    // Option has no field for a default. That a missing --limit means 15 and a missing --period
    // means yesterday is stated here as text only, so the code that reads the keys has to agree
    // with it.
    table.push_back({
        "changes",
        "How a folder or disk changed over a period, from the daily snapshots.",
        "The place's change and its size at both ends; the items directly inside that changed, largest "
        "first, and what they don't add up to (\"other items\": files and folders under 10 MB, and "
        "rounding); where the space went deep down; and which content types grew or shrank. The same numbers "
        "as the Changes view in Ferrowind. Needs no scan. Follow the largest growth down by asking again "
        "about that folder.",
        PathArgument::optional(
            "Folder or disk. Without it: the folder open in Ferrowind, or every disk when nothing is open."),
        {
            {"--period", "period", periodChoice, "PERIOD",
             "Since when: " + periodNames +
                 ". yesterday by default. A period longer than the history starts from its first snapshot."},
            {"--limit", "limit", IntegerValue{1, 50}, "N",
             "How many changed items to list, 1 to 50; 15 by default."},
        },
        false,
        {"changes --period week", "changes ~/Library --period month --limit 30"},
    });
    table.push_back({
        "history",
        "A folder's or disk's size at each snapshot, oldest first.",
        "Sizes comparable with today's: a snapshot that read less of the place doesn't count as growth. For "
        "a disk, also its available space at the latest scan of each of the past 30 days. Needs no scan.",
        PathArgument::required("Folder or disk."),
        {},
        false,
        {"history ~/Library/Developer"},
    });
    // Flag and key may differ: --by is read as "color" and --folders as "folders_per_type". The
    // cursor is an integer from 0 to 1000000 here but free text in find, so the same flag has to
    // be checked against the option of the command at hand.
    table.push_back({
        "types",
        "Space by map color mode, with each group\u2019s share and largest places.",
        "Uses the window\u2019s color totals, from the result on screen or the latest snapshot. Owner "
        "combines an app\u2019s places. Ratio reports on-disk bytes / logical size and the lowest and "
        "highest ratios; unknown ratios stay unknown. Snapshot places include retained folders only. Groups "
        "page with --cursor; next_cursor names the next page.",
        PathArgument::optional("Folder or disk; the folder open in Ferrowind by default."),
        {
            {"--by", "color", modeChoice, "MODE",
             "type (default), owner, modified, created, caches, hidden or ratio."},
            {"--folders", "folders_per_type", IntegerValue{0, 10}, "N",
             "Places per group or ratio extreme, 0 to 10; 5 by default."},
            {"--limit", "limit", IntegerValue{1, 100}, "N",
             "Groups per page, 1 to 100; 20 by default; may shrink to fit 8 KB."},
            {"--cursor", "cursor", IntegerValue{0, 1000000}, "N", "Next cursor from the previous page."},
        },
        false,
        {"types ~", "types ~/Library --by owner --folders 3", "types ~/Projects --by ratio",
         "types ~ --by hidden"},
    });
    table.push_back({
        "alerts",
        "The alerts set for disks and folders, what each measured, and which are exceeded.",
        "Ferrowind notifies the user when a disk gets fuller than a percentage, or when a folder gets larger "
        "than a size or a share of its disk, or grows by more than a size over a period. A disk is checked "
        "every few minutes while Ferrowind runs; a folder with every snapshot of its disk. Needs no scan.",
        PathArgument::none(),
        {},
        false,
        {"alerts"},
    });
    // Each option describes its own value alone: 99 fits --fuller-than and 100 doesn't. An Option
    // can't express that exactly one limit must be given, or that --period belongs to --grows-by,
    // so those rules appear only in the text and usage() shows all five options in brackets.
    table.push_back({
        "add-alert",
        "Sets an alert: a disk fuller than a percentage, or a folder larger, a larger share of its disk, or "
        "growing faster than a limit.",
        "Give exactly one limit. A disk takes --fuller-than; a folder takes --larger-than, --share or "
        "--grows-by with --period. A place has one alert of each kind, and one growth alert per period: "
        "setting it again changes the limit. The user gets a macOS notification when the limit is passed, "
        "and again only after it was below. Set alerts the user asked for; suggest others rather than "
        "setting them.",
        PathArgument::required("Folder or disk; a disk by its mount point, such as / or /Volumes/Backup."),
        {
            {"--fuller-than", "fuller_than_percent", IntegerValue{1, 99}, "PERCENT",
             "Disks: used space above this percentage of the capacity, as Finder counts it."},
            {"--larger-than", "larger_than", SizeValue{}, "SIZE",
             "Folders: size on disk above this, such as 30G."},
            {"--share", "share_percent", IntegerValue{1, 99}, "PERCENT",
             "Folders: size above this percentage of the disk's capacity."},
            {"--grows-by", "grows_by", SizeValue{}, "SIZE",
             "Folders: growth above this since the start of --period, as changes counts it."},
            {"--period", "period", periodChoice, "PERIOD", "With --grows-by: " + periodNames + "."},
        },
        false,
        {"add-alert / --fuller-than 90", "add-alert ~/Library/Developer/Xcode/DerivedData --larger-than 30G",
         "add-alert ~/Library --grows-by 10G --period week"},
    });
    // The positional argument may be an ID here. 3f2a9c1e starts with neither "~" nor "/", so
    // resolvedPath() gives none for it, and that result alone doesn't make the argument wrong.
    table.push_back({
        "remove-alert",
        "Removes an alert by its ID, or every alert of a folder or disk.",
        "The ID is the one alerts prints.",
        PathArgument::required("The alert's ID, or a folder or disk."),
        {},
        false,
        {"remove-alert 3f2a9c1e", "remove-alert ~/Library"},
    });
    table.push_back({
        "scan",
        "Scans a folder or disk Ferrowind may read, or opens it if it is in the scan already.",
        "The map fills in as the scan goes; run wait, then summary. Without access the command fails with "
        "NO_ACCESS and names the command that gives it: `open -a Ferrowind 'PATH'`, which opens the folder "
        "in Ferrowind, lets Ferrowind read it and starts the scan. The user may have to confirm in Ferrowind "
        "or in a macOS dialog.",
        PathArgument::required("Folder or disk."),
        {},
        true,
        {"scan ~/Projects"},
    });
    table.push_back({
        "wait",
        "Waits for the running scan to finish, then prints the status.",
        "Returns when the scan is done, when Ferrowind waits for the user, or at the timeout; run it again "
        "if the scan is still going. summary works on what has been found so far. A scan that could not read "
        "its folder or disk fails with SCAN_FAILED.",
        PathArgument::none(),
        {{"--timeout", "timeout_s", IntegerValue{1, 600}, "SECONDS", "1 to 600; 60 by default."}},
        true,
        {"wait", "wait --timeout 300"},
    });
    table.push_back({
        "summary",
        "A scanned folder's size and its largest items with their shares.",
        "Text includes owners, cache and hidden shares, and notable on-disk / size ratios. JSON includes "
        "these fully, with unknowns as null. Each item includes last_change_inside and oldest_item as ISO "
        "8601 dates when known. Folder dates are the latest change in the subtree and earliest file "
        "creation. For the root of a disk, also its capacity, available space and the used space the scan "
        "doesn't account for (snapshots, other volumes, places Ferrowind couldn't read); after a rescan, the "
        "size before it.",
        PathArgument::optional("Folder in the scan; the folder open in Ferrowind by default."),
        {{"--limit", "limit", IntegerValue{1, 100}, "N", "How many items to list, 1 to 100; 20 by default."}},
        true,
        {"summary ~/Projects --limit 30"},
    });
    // These kind words are listed in place rather than taken from a NamedCase table. The pattern
    // needs quotes because a shell would otherwise expand *.dmg into matching file names before
    // the tool receives it.
    table.push_back({
        "find",
        "Items anywhere below a scanned folder, largest first, filtered by kind, size, name and age.",
        "Pages with --cursor: the output names the next cursor while there is more.",
        PathArgument::optional("Folder in the scan; the folder open in Ferrowind by default."),
        {
            {"--kind", "kind", ChoiceValue{{"file", "folder", "package", "any"}}, "KIND",
             "file, folder, package or any; file by default."},
            {"--min-size", "min_size", SizeValue{}, "SIZE",
             "Smallest size on disk, such as 500M or 2G (1 GB = 1,000,000,000 bytes)."},
            {"--older-than", "older_than_days", IntegerValue{0, 100000}, "DAYS",
             "Only items whose scan date is older than this many days; folders use Last change inside across "
             "the subtree. Unknown dates are excluded."},
            {"--name", "name", TextValue{}, "PATTERN",
             "Shell pattern for the item's name, such as '*.dmg'; case doesn't matter. Quote it."},
            {"--limit", "limit", IntegerValue{1, 100}, "N", "1 to 100; 20 by default."},
            {"--cursor", "cursor", TextValue{}, "CURSOR", "The next cursor from the previous page."},
        },
        true,
        {"find ~ --min-size 1G", "find ~/Downloads --name '*.dmg' --older-than 90"},
    });
    // Shares the key "color" and the mode words with the --by option of types, although the flag
    // is spelled differently.
    table.push_back({
        "show",
        "Opens a scanned folder on the map, or selects a scanned file, so the user sees what you mean.",
        "Use it for what you are talking about, so the user can look at it in Ferrowind.",
        PathArgument::required("Folder or file in the scan."),
        {colorOption()},
        true,
        {"show ~/Library/Caches", "show ~/Library --color owner"},
    });
    table.push_back({
        "rescan",
        "Scans the current location again, for example after the user cleaned something up.",
        "Run wait, then summary of the location: it reports the size before the rescan.",
        PathArgument::none(),
        {},
        true,
        {"rescan"},
    });
    table.push_back({
        "skill",
        "Prints an Agent Skill (SKILL.md) that tells coding agents about this command line.",
        "Save it once as ~/.agents/skills/ferrowind/SKILL.md, which Codex, Gemini CLI and other agents read, "
        "and link ~/.claude/skills/ferrowind to that folder for Claude Code.",
        PathArgument::none(),
        {},
        false,
        {"skill"},
    });
    // Each entry is moved into the by-value parameter and replaced by the result, so no moved-from
    // entry is left in the table. Doing this last covers the copied color option as well.
    for (auto& command : table) command = localized(std::move(command));
    return table;
}

}  // namespace

// Builds the line from the table, so it follows any change to the options. For show it gives "show
// PATH [--color MODE]"; a command without a path goes straight from its name to its options. The
// --json switch isn't in the table, so help() adds it.
std::string Command::usage() const {
    std::string line = name;
    if (path.kind == PathArgument::Kind::optional) line += " [PATH]";
    if (path.kind == PathArgument::Kind::required) line += " PATH";
    for (const auto& option : options) line += " [" + option.flag + " " + option.placeholder + "]";
    return line;
}

// Matches the whole flag with its dashes: "--limit" is found, while "limit" and "--limit=5" give
// null. The pointer leads into this object's own options, so it must not outlive the Command,
// which matters when called on a copy.
const Option* Command::option(std::string_view flag) const {
    for (const auto& option : options) {
        if (option.flag == flag) return &option;
    }
    return nullptr;
}

// Three words differ from their raw values, such as 3-months for threeMonths. The views point at
// string literals and so stay valid. A row added here reaches the choices and help texts of
// changes and add-alert by itself.
const std::vector<NamedCase>& periods() {
    static const std::vector<NamedCase> table{
        {"yesterday", "yesterday"},
        {"day-before-yesterday", "dayBeforeYesterday"},
        {"week", "week"},
        {"month", "month"},
        {"3-months", "threeMonths"},
        {"6-months", "sixMonths"},
        {"year", "year"},
        {"all", "all"},
    };
    return table;
}

// Four words differ from their raw values: type, modified, hidden and ratio, which stands for
// onDiskVsSize. Either side can only be changed with its own readers in mind: the name is what
// users type, the raw value what the command engine maps.
const std::vector<NamedCase>& colorModes() {
    static const std::vector<NamedCase> table{
        {"type", "contentType"},   {"owner", "owner"},   {"modified", "lastModified"},
        {"created", "created"},    {"caches", "caches"}, {"hidden", "hiddenFromFinder"},
        {"ratio", "onDiskVsSize"},
    };
    return table;
}

// C++ runs the initializer of a local static once, even when several threads arrive together.
// Nothing called from makeCommands() may call commands() or command(), because entering this
// initialization again from within is undefined behavior.
const std::vector<Command>& commands() {
    static const std::vector<Command> table = makeCommands();
    return table;
}

// A linear search is enough for fifteen entries. The result points into the static table, so
// callers may keep it but don't own it, and they have to test for null.
const Command* command(std::string_view name) {
    for (const auto& candidate : commands()) {
        if (candidate.name == name) return &candidate;
    }
    return nullptr;
}

}  // namespace sablemere::AgentCommands
