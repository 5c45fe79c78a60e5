/*
 * Reads a desktop entry into its identifying keys and derives from them the application record
 * that an OwnerIndex is constructed from. Parsing copies single keys out of a GLib key file, and
 * an absent key becomes an empty string or false, so a sparse entry still parses. The second step
 * splits the Exec value into words, looks past `env` and `flatpak run` for the real program, and
 * then picks names, executable names and an install path from whatever is filled in. Nothing is
 * kept between calls.
 */
#include "SablemereCore/Owners/DesktopEntry.hpp"

#include <algorithm>
#include <memory>

#include <glib.h>

#include "SablemereCore/Platform/Text.hpp"

namespace sablemere {
namespace {

constexpr const char* group = "Desktop Entry";
// Both are matched against the end of the application folder in application(). The leading slash
// makes the match start at a whole path component, and a root with a trailing slash would not
// match.
constexpr std::string_view flatpakExports = "/exports/share/applications";
constexpr std::string_view snapApplications = "/snapd/desktop/applications";

// The deleters let unique_ptr own GLib objects, so every return path frees them; unique_ptr does
// not call a deleter for a null pointer.
struct KeyFileFree {
    void operator()(GKeyFile* file) const { g_key_file_free(file); }
};
struct ErrorFree {
    void operator()(GError* error) const { g_error_free(error); }
};
struct StringsFree {
    void operator()(gchar** strings) const { g_strfreev(strings); }
};

/// The unescaped value, or "" when the key is absent or its value is not UTF-8.
std::string stringValue(GKeyFile* file, const std::string& key) {
    // No error is requested because every failure gives the same "". The returned string belongs
    // to the caller, hence the copy before g_free.
    gchar* value = g_key_file_get_string(file, group, key.c_str(), nullptr);
    if (value == nullptr) return {};
    std::string result(value);
    g_free(value);
    return result;
}

// An absent key and an unreadable value both set the error and count as false, so an entry without
// Hidden is not hidden.
bool booleanValue(GKeyFile* file, const char* key) {
    GError* raw = nullptr;
    const gboolean value = g_key_file_get_boolean(file, group, key, &raw);
    if (raw != nullptr) {
        g_error_free(raw);
        return false;
    }
    return value != FALSE;
}

// Each language tried with its variants in the desktop entry order: lang_COUNTRY@MODIFIER,
// lang_COUNTRY, lang@MODIFIER, lang.
std::string localizedValue(GKeyFile* file, const char* key, const std::vector<std::string>& languages) {
    // The caller's order wins over closeness: {"de_AT", "fr"} tries Name[de_AT], Name[de], then
    // Name[fr]. An empty translation is passed over like a missing one.
    for (const auto& language : languages) {
        const std::unique_ptr<gchar*, StringsFree> variants(g_get_locale_variants(language.c_str()));
        for (gchar** variant = variants.get(); *variant != nullptr; ++variant) {
            std::string value = stringValue(file, std::string(key) + "[" + *variant + "]");
            if (!value.empty()) return value;
        }
    }
    return {};
}

// The result points into the argument, which must outlive it. A path without a slash comes back
// whole, one ending in a slash gives "".
std::string_view baseName(std::string_view path) {
    const std::size_t slash = path.rfind('/');
    return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

// "LANG=C" qualifies; "--command=x" fails on its dashes and "=x" on its empty name.
bool isAssignment(std::string_view word) {
    const std::size_t equals = word.find('=');
    if (equals == std::string_view::npos || equals == 0) return false;
    return std::all_of(word.begin(), word.begin() + static_cast<std::ptrdiff_t>(equals),
                       [](char c) { return c == '_' || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'); });
}

/// The program an Exec line starts, past `env` and its settings.
struct Launch {
    std::string program;
    /// For `flatpak run`: the --command value and the application ID.
    std::string flatpakCommand;
    std::string flatpakApp;
    bool isFlatpak = false;
};

// For `env -u LANG MODE=x /usr/bin/foo %U` the index goes from 1 to 3 past "-u" and its value, to
// 4 past the assignment, and stops at "/usr/bin/foo".
Launch launch(std::string_view exec) {
    const auto words = DesktopEntry::execWords(exec);
    std::size_t i = 0;
    while (i < words.size() && isAssignment(words[i])) ++i;
    if (i < words.size() && baseName(words[i]) == "env") {
        ++i;
        while (i < words.size() && (isAssignment(words[i]) || words[i].starts_with('-'))) {
            // These options take their value as the next word, which would otherwise be mistaken
            // for the program. "--unset=LANG" is a single word and advances by one. A missing
            // value can push the index past the end, so the check below uses >=.
            const bool takesValue = words[i] == "-u" || words[i] == "-C" || words[i] == "--unset" || words[i] == "--chdir";
            i += takesValue ? 2 : 1;
        }
    }
    Launch result;
    if (i >= words.size()) return result;
    result.program = words[i];
    if (baseName(result.program) == "flatpak" && i + 1 < words.size() && words[i + 1] == "run") {
        result.isFlatpak = true;
        // Options come before the application ID. The first word without a dash is that ID and
        // ends the scan, since later words are arguments for the application itself.
        for (std::size_t j = i + 2; j < words.size(); ++j) {
            if (words[j].starts_with("--command=")) {
                result.flatpakCommand = words[j].substr(10);
            } else if (!words[j].starts_with('-')) {
                result.flatpakApp = words[j];
                break;
            }
        }
    }
    return result;
}

// std::unique removes only neighbours, so the sort has to come first. Ties are broken by plain
// string order, which makes the surviving spelling independent of the input order.
std::vector<std::string> sortedUnique(std::vector<std::string> texts) {
    std::erase(texts, std::string());
    std::sort(texts.begin(), texts.end(), [](const std::string& a, const std::string& b) {
        const int order = compareComposed(a, b);
        return order != 0 ? order < 0 : a < b;
    });
    texts.erase(std::unique(texts.begin(), texts.end(), [](const std::string& a, const std::string& b) {
                    return equalComposed(a, b);
                }),
                texts.end());
    return texts;
}

// "org.gnome.Calculator" gives "Calculator". Fewer than three pieces, or any empty piece as in
// "org..foo", gives "".
std::string lastReverseDNSComponent(std::string_view id) {
    std::size_t pieces = 0;
    std::size_t start = 0;
    while (true) {
        const std::size_t dot = id.find('.', start);
        const std::size_t end = dot == std::string_view::npos ? id.size() : dot;
        if (end == start) return {};
        ++pieces;
        if (dot == std::string_view::npos) break;
        start = dot + 1;
    }
    return pieces >= 3 ? std::string(id.substr(start)) : std::string();
}

// "/opt/vendor/bin/run" gives "/opt/vendor"; a path outside /opt, or one with nothing directly
// after "/opt/", gives "".
std::string optFolder(std::string_view path) {
    if (!path.starts_with("/opt/")) return {};
    const std::string_view rest = path.substr(5);
    const std::string_view first = rest.substr(0, rest.find('/'));
    return first.empty() ? std::string() : "/opt/" + std::string(first);
}

/// "%%" in an Exec argument is a literal "%"; other field codes are left for the caller.
std::string literalPercents(std::string_view word) {
    std::string text;
    text.reserve(word.size());
    for (std::size_t i = 0; i < word.size(); ++i) {
        text += word[i];
        if (word[i] == '%' && i + 1 < word.size() && word[i + 1] == '%') ++i;
    }
    return text;
}

}  // namespace

std::vector<std::string> DesktopEntry::execWords(std::string_view exec) {
    const std::string text(exec);
    gchar** argv = nullptr;
    GError* raw = nullptr;
    // GLib removes the quotes without expanding variables or running anything. It fails on an
    // unclosed quote and on empty text; the latter then yields no words below.
    if (g_shell_parse_argv(text.c_str(), nullptr, &argv, &raw)) {
        const std::unique_ptr<gchar*, StringsFree> owned(argv);
        std::vector<std::string> words;
        for (gchar** word = argv; *word != nullptr; ++word) words.emplace_back(literalPercents(*word));
        return words;
    }
    if (raw != nullptr) g_error_free(raw);
    // A broken quote still leaves the program name readable in front of it.
    std::vector<std::string> words;
    // Quote characters stay in the words here: `foo "bar baz` becomes `foo`, `"bar` and `baz`.
    std::size_t start = text.find_first_not_of(" \t");
    while (start != std::string::npos) {
        const std::size_t end = text.find_first_of(" \t", start);
        words.push_back(text.substr(start, end == std::string::npos ? std::string::npos : end - start));
        start = end == std::string::npos ? end : text.find_first_not_of(" \t", end);
    }
    return words;
}

Expected<DesktopEntry, std::string> DesktopEntry::parse(std::string_view bytes, const std::vector<std::string>& languages) {
    const std::unique_ptr<GKeyFile, KeyFileFree> file(g_key_file_new());
    GError* raw = nullptr;
    // Without KEEP_TRANSLATIONS the parser drops every translation but the process's own locale.
    if (!g_key_file_load_from_data(file.get(), bytes.data(), bytes.size(), G_KEY_FILE_KEEP_TRANSLATIONS, &raw)) {
        const std::unique_ptr<GError, ErrorFree> error(raw);
        return Unexpected{std::string(error ? error->message : "unreadable desktop entry")};
    }
    // Without this check a key file of another kind would parse as an entry with every field
    // empty.
    if (!g_key_file_has_group(file.get(), group)) return Unexpected{std::string("no Desktop Entry group")};
    DesktopEntry entry;
    entry.type = stringValue(file.get(), "Type");
    entry.hidden = booleanValue(file.get(), "Hidden");
    entry.name = stringValue(file.get(), "Name");
    entry.localizedName = localizedValue(file.get(), "Name", languages);
    entry.tryExec = stringValue(file.get(), "TryExec");
    entry.exec = stringValue(file.get(), "Exec");
    entry.startupWMClass = stringValue(file.get(), "StartupWMClass");
    entry.flatpakID = stringValue(file.get(), "X-Flatpak");
    entry.snapInstanceName = stringValue(file.get(), "X-SnapInstanceName");
    return entry;
}

OwnerIndex::App DesktopEntry::application(const std::string& id, const std::string& desktopPath,
                                          std::string_view root) const {
    std::string stem(baseName(desktopPath));
    if (stem.ends_with(".desktop")) stem.resize(stem.size() - 8);
    const Launch started = launch(exec);

    OwnerIndex::App app;
    app.id = id;
    // The translated name comes first, then the plain one, then the file's stem, so an entry
    // without any Name still gets a label.
    app.name = !localizedName.empty() ? localizedName : !name.empty() ? name : stem;
    app.aliases = sortedUnique({stem, lastReverseDNSComponent(id), name, localizedName, startupWMClass});

    std::vector<std::string> executables;
    if (!tryExec.empty()) executables.emplace_back(baseName(tryExec));
    if (started.isFlatpak) {
        // The program word is flatpak itself here, which many applications share, so only the
        // --command value is used. It may be empty; sortedUnique drops it then.
        executables.push_back(started.flatpakCommand);
    } else if (!started.program.empty()) {
        executables.emplace_back(baseName(started.program));
    }
    app.executables = sortedUnique(std::move(executables));

    // The folder decides before the Exec line does. A root of
    // "/var/lib/flatpak/exports/share/applications" and the ID "org.gnome.Calculator" give
    // "/var/lib/flatpak/app/org.gnome.Calculator".
    if (root.ends_with(flatpakExports)) {
        const std::string_view base = root.substr(0, root.size() - flatpakExports.size());
        const std::string& flatpakApp = !flatpakID.empty() ? flatpakID : !started.flatpakApp.empty() ? started.flatpakApp : id;
        app.path = std::string(base) + "/app/" + flatpakApp;
    } else if (root.ends_with(snapApplications)) {
        // Without the explicit key the part before the first underscore counts: "foo_bar" gives
        // "foo", and an ID without an underscore is used whole.
        const std::string snap = !snapInstanceName.empty() ? snapInstanceName : id.substr(0, id.find('_'));
        app.path = "/snap/" + snap;
    } else if (started.program.starts_with("/snap/bin/") && started.program.size() > 10) {
        // Ten is the length of "/snap/bin/", so "/snap/bin/foo.bar" gives "/snap/foo".
        const std::string command = started.program.substr(10);
        app.path = "/snap/" + command.substr(0, command.find('.'));
    } else if (std::string opt = optFolder(started.program); !opt.empty()) {
        app.path = std::move(opt);
    } else if (std::string optTry = optFolder(tryExec); !optTry.empty()) {
        app.path = std::move(optTry);
    } else {
        // With no install folder to be found, the entry file stands for the application.
        app.path = desktopPath;
    }
    return app;
}

// Replacing slashes can make two files share an ID: "a/b.desktop" and "a-b.desktop" both give
// "a-b".
std::string desktopFileID(std::string_view relativePath) {
    std::string id(relativePath);
    if (id.ends_with(".desktop")) id.resize(id.size() - 8);
    std::replace(id.begin(), id.end(), '/', '-');
    return id;
}

}  // namespace sablemere
