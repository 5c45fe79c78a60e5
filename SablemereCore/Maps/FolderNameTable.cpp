/*
 * Decides what a folder holds from its name, the name of the folder around it and whether it lies
 * directly under the scan root. The constructor turns the fixed rows and the coding agents' paths
 * into lists of rules keyed by name; find() then searches one such list. The order of adding is
 * part of the result, since among rules that fit equally well the first one added is returned.
 * Rules hold views, not copies, of their format and parent texts, so the text behind them,
 * including the agents' paths, must outlive the table.
 */
#include "SablemereCore/Maps/FolderNameTable.hpp"

#include "SablemereCore/Maps/AgentPlaces.hpp"

namespace sablemere {
namespace {

using C = ContentCategory;
constexpr auto none = std::nullopt;

/// The names of a row share its rule.
struct Row {
    // The rows below fill these fields by position, so the order here must match theirs; format
    // and parent have the same type, and swapping them would still compile.
    ContentCategory category;
    bool isStrong;
    std::optional<std::string_view> format;
    std::optional<std::string_view> parent;
    bool topLevelOnly;
    std::vector<std::string_view> names;
};

// clang-format off
// Rows before the coding agents' folders, then the rows after them. A later rule for a name is
// only reached when the earlier ones name another parent.
// Each row: category, strong, format, parent, top level only, names.
const std::vector<Row>& rowsBeforeAgents() {
    static const std::vector<Row> rows{
        {C::video, false, none, none, false, {"Movies"}},
        {C::photos, false, none, none, false, {"Pictures"}},
        {C::music, false, none, none, false, {"Music"}},
        {C::documents, false, none, none, false, {"Documents", "Mobile Documents", "Mail", "Messages"}},
        {C::apps, false, none, none, false, {"Applications"}},
        {C::developer, false, none, none, false, {"Developer", "Projects", "src", "repos", "GitHub"}},
        {C::video, true, "Final Cut Pro media", none, false,
         {"Final Cut Backups", "Final Cut Original Media", "Final Cut Pro Backups",
          "Motion Templates.localized", "Motion Templates"}},
        {C::video, true, "iMovie library", none, false,
         {"iMovie Library.imovielibrary", "iMovie Theater.theater"}},
        {C::video, true, "DaVinci Resolve", none, false, {"Blackmagic Design", "DaVinci Resolve"}},
        {C::video, true, "Premiere Pro auto-save", none, false, {"Adobe Premiere Pro Auto-Save"}},
        {C::video, true, none, none, false, {"Screen Recordings"}},
        {C::photos, true, "Photo Booth library", none, false, {"Photo Booth Library"}},
        {C::photos, true, "Lightroom", none, false, {"Lightroom", "Lightroom Catalog"}},
        {C::photos, true, "Capture One", none, false, {"Capture One"}},
        {C::music, true, "Logic Pro and GarageBand content", none, false,
         {"Audio Music Apps", "Apple Loops", "GarageBand", "Logic", "Logic Pro X"}},
        {C::music, true, "Instruments and samples", none, false,
         {"Native Instruments", "Spitfire Audio", "Kontakt Libraries", "Arturia", "Splice"}},
        {C::music, true, "Ableton Live", none, false, {"Ableton", "Ableton Live Packs"}},
        {C::music, true, none, "Plug-Ins", false, {"Components", "VST", "VST3", "MAS"}},
        {C::music, true, none, "Library", false, {"Audio"}},
        {C::music, true, "Podcasts", none, false, {"Podcasts", "com.apple.podcasts"}},
        {C::apps, true, "Steam games", none, false, {"Steam", "steamapps"}},
        {C::apps, true, "Games", none, false, {"Epic", "Battle.net", "CrossOver", "GOG Galaxy"}},
        {C::developer, true, "Version control", none, false, {".git", ".svn", ".hg"}},
        {C::developer, true, "JavaScript packages", none, false,
         {"node_modules", "bower_components", ".pnpm-store", ".npm", ".yarn", ".bun", ".deno"}},
        {C::developer, true, "Python environment", none, false,
         {".venv", "venv", "site-packages", "__pycache__", ".pyenv", ".conda", "miniconda3", "anaconda3",
          ".tox", ".mypy_cache", ".pytest_cache", ".ruff_cache"}},
        {C::developer, true, "Xcode build data", none, false, {"DerivedData"}},
        {C::developer, true, "Simulators", none, false, {"CoreSimulator"}},
        {C::developer, true, "Device support files", none, false,
         {"iOS DeviceSupport", "watchOS DeviceSupport", "tvOS DeviceSupport", "visionOS DeviceSupport",
          "macOS DeviceSupport"}},
        {C::developer, true, "Xcode archives", "Xcode", false, {"Archives"}},
        {C::developer, true, "Swift and Cocoa packages", none, false,
         {"Pods", "Carthage", ".cocoapods", ".swiftpm", ".build"}},
        {C::developer, true, "Android and JVM", none, false,
         {".gradle", ".m2", ".android", "Android", ".kotlin", ".konan"}},
        {C::developer, true, "Rust", none, false, {".cargo", ".rustup", "target"}},
        {C::developer, true, "Homebrew", none, false, {"homebrew", "Cellar", "Caskroom", "linuxbrew"}},
        {C::developer, true, "Toolchains", none, false,
         {".nvm", ".rbenv", ".gem", ".cpan", "go", ".dotnet", ".nuget"}},
        {C::developer, true, "Command Line Tools", none, false, {"CommandLineTools"}},
        {C::ai, true, "AI models", none, false,
         {"huggingface", ".ollama", ".lmstudio", "lm-studio", "LM Studio", "DiffusionBee", ".diffusionbee",
          "whisper", "gpt4all", "nomic.ai", "jan", "Draw Things"}},
        {C::ai, true, none, ".ollama", false, {"models"}},
    };
    return rows;
}

const std::vector<Row>& rowsAfterAgents() {
    // These rows come last, so an agent's rule for the same name and parent is found before them.
    // "logs" has two rules here: the one bound to "var" still wins inside "var", although it
    // stands second, because find() tries rules with a parent first.
    static const std::vector<Row> rows{
        {C::virtualMachines, true, "Containers", none, false,
         {"com.docker.docker", ".docker", ".orbstack", "OrbStack", ".colima", ".lima", ".podman",
          "containers"}},
        {C::virtualMachines, true, "Virtual machines", none, false,
         {"Parallels", "Virtual Machines.localized", "Virtual Machines", "VirtualBox VMs", ".vagrant.d",
          "com.utmapp.UTM", "UTM", ".tart", "Multipass", "VMware Fusion"}},
        {C::archives, true, "iPhone and iPad backups", none, false, {"MobileSync"}},
        {C::archives, true, "Time Machine backups", none, false, {"Backups.backupdb", ".MobileBackups"}},
        {C::archives, true, none, none, false, {"Installers", "Installer Cache"}},
        {C::caches, true, none, none, false,
         {"Caches", "Cache", "cache", ".cache", "caches", "GPUCache", "Code Cache", "ShaderCache",
          "GrShaderCache", "DawnCache", "CacheStorage", "Service Worker"}},
        {C::caches, true, "Video app cache", none, false,
         {"Media Cache", "Media Cache Files", "Peak Files", "CacheClip", "Render Files", "Analysis Files",
          "Thumbnail Media"}},
        {C::caches, true, none, none, false, {"tmp", "Temp", "TemporaryItems"}},
        {C::caches, true, "Per-user temporary files and caches", "var", false, {"folders"}},
        {C::logs, true, none, none, false,
         {"Logs", "logs", "DiagnosticReports", "CrashReporter", "_logs", "Diagnostics"}},
        {C::logs, true, none, "var", false, {"log", "logs", "diagnostics"}},
        {C::system, false, none, none, true, {"System", "private", "usr", "bin", "sbin", "cores", "Library"}},
        {C::system, true, "Spotlight index", none, false, {".Spotlight-V100"}},
        {C::system, true, "File system events", none, false, {".fseventsd"}},
        {C::system, true, "Document versions", none, false, {".DocumentRevisions-V100"}},
        {C::system, true, "System downloads", none, false,
         {".PreviousSystemInformation", "MobileSoftwareUpdate", "AssetsV2", "MobileAsset",
          "com.apple.MobileAsset"}},
        {C::system, true, "Swap and sleep image", "var", false, {"vm"}},
        {C::system, true, none, "var", false, {"db"}},
    };
    return rows;
}
// clang-format on

std::vector<std::string_view> pathComponents(std::string_view path) {
    // Empty pieces are dropped, so "/a//b/" gives "a" and "b". The results are views into the path
    // and own nothing.
    std::vector<std::string_view> components;
    while (!path.empty()) {
        const auto slash = path.find('/');
        const auto component = path.substr(0, slash);
        if (!component.empty())
            components.push_back(component);
        // The last piece has no slash after it and ends the loop here; going on would add 1 to
        // npos, which wraps to 0, and the same text would be split forever.
        if (slash == std::string_view::npos)
            break;
        path.remove_prefix(slash + 1);
    }
    return components;
}

} // namespace

const FolderNameTable& FolderNameTable::shared() {
    // The first call builds the table, and the language makes concurrent first callers wait until
    // it is complete. Callers get a const reference, so the rules do not change after that and
    // pointers returned by find() stay valid.
    static const FolderNameTable table;
    return table;
}

FolderNameTable::FolderNameTable() : table_(256) {
    const auto addRows = [this](const std::vector<Row>& rows) {
        for (const Row& row : rows) {
            // One rule is built per row and copied into the list of each name, so the names of a
            // row differ in nothing but their key.
            const FolderNameRule rule{{row.category, row.isStrong, row.format}, row.parent, row.topLevelOnly};
            for (const std::string_view name : row.names)
                add(name, rule);
        }
    };
    addRows(rowsBeforeAgents());
    // Every coding agent's data folder: its last component, inside the component before it.
    for (const AgentPlaces::Place& place : AgentPlaces::all()) {
        const auto components = pathComponents(place.path);
        if (components.empty())
            continue;
        // The text must be stored before the rule takes a view of it. Moving it later, as a
        // growing vector would, could break that view, because short strings usually keep their
        // characters inside the string object.
        agentFormats_.push_back(std::string(place.agent) + " data");
        // A path "a/b/c" yields the name "c" with parent "b", and "a" is ignored; a path of one
        // component gets no parent, so its rule fits wherever a folder of that name lies.
        const std::optional<std::string_view> parent =
            components.size() >= 2 ? std::optional(components[components.size() - 2]) : std::nullopt;
        add(components.back(), {{ContentCategory::ai, true, agentFormats_.back()}, parent, false});
    }
    addRows(rowsAfterAgents());
}

void FolderNameTable::add(std::string_view name, const FolderNameRule& rule) {
    // Indexing creates an empty list for a new name, while a known name keeps its rules and gets
    // this one at the end. The count goes up once per name and rule, so a row of five names adds
    // five.
    table_[name].push_back(rule);
    ++ruleCount_;
}

const FolderNameRule* FolderNameTable::find(std::string_view name, std::optional<std::string_view> parent,
                                            bool isTopLevel) const {
    const auto* rules = table_.find(name);
    if (rules == nullptr)
        return nullptr;
    if (parent) {
        // Rules bound to a parent are tried before the general ones, whatever their place in the
        // list. topLevelOnly is not consulted here; no row sets it together with a parent.
        for (const FolderNameRule& rule : *rules) {
            if (rule.parent && equalsASCIIKey(*parent, *rule.parent))
                return &rule;
        }
    }
    // General rules are the fallback, also for the scan root, which has no parent. The "Library"
    // row, for instance, applies directly under the scan root and is skipped deeper down.
    for (const FolderNameRule& rule : *rules) {
        if (!rule.parent && (!rule.topLevelOnly || isTopLevel))
            return &rule;
    }
    // Reached when the name is known but its place does not fit, as when its rules all want
    // another parent.
    return nullptr;
}

std::span<const FolderNameRule> FolderNameTable::rules(std::string_view name) const {
    // The span points into the table's own list; an unknown name gives an empty span, so callers
    // can loop without a null check.
    const auto* rules = table_.find(name);
    return rules ? std::span<const FolderNameRule>(*rules) : std::span<const FolderNameRule>{};
}

} // namespace sablemere
