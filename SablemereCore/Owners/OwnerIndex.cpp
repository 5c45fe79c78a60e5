/*
 * Decides which application, or macOS itself, a place belongs to. Construction fills lookup tables
 * that lead from identifiers, names, executables, groups and paths to sets of application IDs.
 * match() consults them in a fixed order, resolve() reduces a set of IDs to one owner or an
 * ambiguity, and completed() names the place after itself when no owner came out. Table keys are
 * stored and looked up in composed form, and a path that skipped this step on either side could
 * miss. The JSON part saves the tables as they are and reads them back without rebuilding them.
 */
#include "SablemereCore/Owners/OwnerIndex.hpp"

#include <algorithm>

#include <nlohmann/json.hpp>
#include <utf8proc.h>

#include "SablemereCore/Owners/PlaceOwnerIdentifier.hpp"
#include "SablemereCore/Platform/Text.hpp"

namespace sablemere {
namespace {

constexpr std::string_view xcodeID = "com.apple.dt.Xcode";
constexpr std::string_view appleNamespace = "com.apple.";

// Several applications may share a key, so each key holds a set; the subscript creates it on first
// use.
void add(OwnerIndex::Table& table, const std::string& key, const std::string& target) {
    table[composedForm(key)].insert(target);
}

// Null means the key is unknown. The pointer leads into the table and must not be kept across a
// change to it.
const OwnerIndex::Targets* lookup(const OwnerIndex::Table& table, std::string_view key) {
    const auto found = table.find(composedForm(key));
    return found == table.end() ? nullptr : &found->second;
}

// Unicode files these control characters under "control", so the separator categories tested below
// would miss them. The ordinary space and the no-break space are found by category.
bool isWhiteSpace(char32_t point) {
    switch (point) {
    case 0x09: case 0x0A: case 0x0B: case 0x0C: case 0x0D: case 0x85:
        return true;
    default:
        break;
    }
    switch (utf8proc_category(static_cast<utf8proc_int32_t>(point))) {
    case UTF8PROC_CATEGORY_ZS: case UTF8PROC_CATEGORY_ZL: case UTF8PROC_CATEGORY_ZP:
        return true;
    default:
        return false;
    }
}

// Letter case only: diacritics still tell names apart.
std::string caseFolded(std::string_view text) {
    std::u32string points = codePoints(composedForm(text));
    std::u32string folded;
    folded.reserve(points.size());
    for (char32_t point : points) {
        // Folding can lengthen a text: "ß" becomes "ss", so "Straße" and "STRASSE" fold alike. The
        // buffer gives room for such expansions.
        utf8proc_int32_t buffer[8];
        int boundaryClass = 0;
        const auto written = utf8proc_decompose_char(static_cast<utf8proc_int32_t>(point), buffer, 8,
                                                     UTF8PROC_CASEFOLD, &boundaryClass);
        // A negative result is an error and one above 8 means the buffer was too small. In both
        // cases the code point is kept unfolded instead of reading unusable buffer contents.
        if (written <= 0 || written > 8) {
            folded.push_back(point);
            continue;
        }
        for (utf8proc_ssize_t i = 0; i < written; ++i) folded.push_back(static_cast<char32_t>(buffer[i]));
    }
    // Folding can leave sequences that are no longer composed, so the form is restored before
    // texts are compared.
    return composedForm(utf8(folded));
}

// No owner and no IDs: this is how a miss differs from an ambiguity, which lists its IDs.
OwnerIndex::Match nothingFound() { return {std::nullopt, {}, "none"}; }

std::vector<std::string> sortedIDs(const OwnerIndex::Targets& ids) { return {ids.begin(), ids.end()}; }

}  // namespace

OwnerIndex::OwnerIndex(const std::vector<App>& apps) {
    for (const App& app : apps) {
        // The first application with a given ID keeps the record. A later one with the same ID
        // still adds its names, executables and other keys to the tables below.
        apps_.try_emplace(composedForm(app.id), app);
        // The tables store this target, not necessarily the application's own ID. resolve() looks
        // it up in apps_, so it needs a record there to yield an owner.
        const std::string target = composedForm(app.target());
        add(identifiers_, app.id, target);
        add(paths_, app.path, target);
        for (const auto& alias : app.aliases) {
            if (!alias.empty()) add(names_, alias, target);
        }
        if (!app.name.empty()) add(names_, app.name, target);
        for (const auto& executable : app.executables) {
            if (!executable.empty()) add(executables_, executable, target);
        }
        for (const auto& group : app.groups) add(groups_, group, target);
    }
}

// Several IDs are not ambiguous in themselves: two Apple applications both become macOS and agree.
// Two other applications get different "app:" keys, and then the whole set is reported without an
// owner.
OwnerIndex::Match OwnerIndex::resolve(const Targets& ids, std::string_view source) const {
    if (ids.empty()) return nothingFound();
    const auto ambiguous = [&] { return Match{std::nullopt, sortedIDs(ids), std::string(source)}; };
    if (apps_.empty()) return ambiguous();
    std::optional<Owner> owner;
    for (const auto& id : ids) {
        const auto found = apps_.find(id);
        // This can happen with an index read from JSON, since fromJSON() does not compare the
        // tables with the applications. One unknown ID makes the whole set ambiguous, even if the
        // others agree.
        if (found == apps_.end()) return ambiguous();
        const App& app = found->second;
        Owner next;
        // Either the flag or the ID prefix makes an application part of macOS. Xcode is the
        // exception below and stays an owner of its own.
        if (!app.isApple && !id.starts_with(appleNamespace)) {
            next = Owner{"app:" + id, app.name};
        } else if (id == xcodeID) {
            next = Owner{"app:" + id, app.name};
        } else {
            next = macOS;
        }
        if (owner && *owner != next) return ambiguous();
        if (!owner) owner = std::move(next);
    }
    return Match{std::move(owner), {}, std::string(source)};
}

// The exact name goes first, then the derived candidates in their given order. The first one found
// in the table settles the answer, even when it resolves to an ambiguity.
OwnerIndex::Match OwnerIndex::matchBundleID(std::string_view name, bool includingCandidates) const {
    if (const auto* targets = lookup(identifiers_, name)) return resolve(*targets, "bundle_id");
    if (includingCandidates) {
        for (const auto& candidate : PlaceOwnerIdentifier::candidates(name)) {
            if (const auto* targets = lookup(identifiers_, candidate)) return resolve(*targets, "bundle_id");
        }
    }
    return nothingFound();
}

// An unknown group becomes an empty set, which resolve() reports as "none".
OwnerIndex::Match OwnerIndex::matchGroup(std::string_view name) const {
    const auto* targets = lookup(groups_, name);
    return resolve(targets ? *targets : Targets{}, "app_group");
}

OwnerIndex::Match OwnerIndex::matchAppName(std::string_view name, bool ignoringCase) const {
    Targets ids;
    if (const auto* targets = lookup(names_, name)) ids = *targets;
    // The table's keys are not folded, so this walks and folds all of them. Matches are added to
    // the exact ones: with applications called "Foo" and "foo", both sets of IDs are merged and
    // may turn out ambiguous.
    if (ignoringCase) {
        const std::string folded = caseFolded(name);
        for (const auto& [key, targets] : names_) {
            if (caseFolded(key) == folded) ids.insert(targets.begin(), targets.end());
        }
    }
    return resolve(ids, "app_name");
}

OwnerIndex::Match OwnerIndex::matchExecutable(std::string_view name) const {
    const auto* targets = lookup(executables_, name);
    return resolve(targets ? *targets : Targets{}, "executable_name");
}

// An owner that is already there passes unchanged. Otherwise ".docker" gets the key "name:docker"
// and the name "docker". Ambiguous IDs and their source stay in the result, so a match with an
// owner can still carry candidates.
OwnerIndex::Match OwnerIndex::completed(Match match, std::string_view placeName) {
    if (match.owner) return match;
    const std::string_view shown = placeName.starts_with('.') ? placeName.substr(1) : placeName;
    // The emptiness test has to come before the next line, which moves the IDs out.
    const std::string source = match.ambiguousIDs.empty() ? std::string("place_name") : match.source;
    return Match{Owner{"name:" + normalizedName(shown), std::string(shown)}, std::move(match.ambiguousIDs), source};
}

// The result forms the "name:" keys, so names that differ only in letter case or outer white space
// share an owner: "  Foo Bar " gives "foo bar". Each code point is lowered singly, without the
// expansions of caseFolded(), and a name of white space alone gives "".
std::string OwnerIndex::normalizedName(std::string_view name) {
    std::u32string points = codePoints(name);
    std::size_t begin = 0;
    std::size_t end = points.size();
    while (begin < end && isWhiteSpace(points[begin])) ++begin;
    while (end > begin && isWhiteSpace(points[end - 1])) --end;
    std::u32string lowered = codePoints(composedForm(utf8(std::u32string_view(points).substr(begin, end - begin))));
    for (char32_t& point : lowered) {
        point = static_cast<char32_t>(utf8proc_tolower(static_cast<utf8proc_int32_t>(point)));
    }
    return utf8(lowered);
}

OwnerIndex::Match OwnerIndex::match(const PlaceOwner::Candidate& candidate,
                                    std::optional<std::string_view> path) const {
    using Kind = PlaceOwner::Candidate::Kind;
    const std::string& name = candidate.name;
    if (candidate.kind == Kind::system) return Match{macOS, {}, "macos"};
    // The kind settles this without looking at the name: Xcode if it is indexed, else an owner
    // named after the place.
    if (candidate.kind == Kind::developer) return completed(matchBundleID(xcodeID, false), name);

    Match byID = matchBundleID(name, true);
    const auto candidates = PlaceOwnerIdentifier::candidates(name);
    const bool appleCandidate = std::any_of(candidates.begin(), candidates.end(),
                                            [](const std::string& c) { return c.starts_with(appleNamespace); });
    // An Apple identifier belongs to macOS even if no such application is indexed. Only a match
    // that resolved to Xcode gets past this; while Xcode is not indexed, its identifier goes to
    // macOS too.
    if (appleCandidate && (!byID.owner || byID.owner->key != "app:" + std::string(xcodeID))) {
        return Match{macOS, {}, "macos"};
    }
    if (path) {
        // A known path outranks the identifier match computed above and ends the search, even when
        // its targets are ambiguous. Its hits are reported with the source "bundle_id".
        if (const auto* targets = lookup(paths_, *path)) return completed(resolve(*targets, "bundle_id"), name);
    }
    // An ambiguity counts as an answer too. Otherwise a later, weaker table could name a single
    // owner and hide it.
    const auto decided = [](const Match& m) { return m.owner || !m.ambiguousIDs.empty(); };
    if (decided(byID)) return completed(std::move(byID), name);
    if (Match byGroup = matchGroup(name); decided(byGroup)) return completed(std::move(byGroup), name);
    // Letter case is ignored for the homeDot kind alone, so ".foo" style names are not the general
    // rule for the other kinds.
    if (Match byName = matchAppName(name, candidate.kind == Kind::homeDot); decided(byName)) {
        return completed(std::move(byName), name);
    }
    // The last table needs no check, as completed() handles a hit, an ambiguity and a miss alike.
    return completed(matchExecutable(name), name);
}

// MARK: JSON

namespace {

using nlohmann::json;

// The readers return false and put a message naming the key into `error`; here `out` stays
// untouched on failure.
bool readString(const json& object, const char* key, std::string& out, std::string& error) {
    const auto found = object.find(key);
    if (found == object.end() || !found->is_string()) {
        error = std::string("\"") + key + "\" is missing or not a string";
        return false;
    }
    out = found->get<std::string>();
    return true;
}

// A failure halfway leaves the elements read so far in `out`, so callers must discard it.
bool readStrings(const json& object, const char* key, std::vector<std::string>& out, std::string& error) {
    const auto found = object.find(key);
    if (found == object.end() || !found->is_array()) {
        error = std::string("\"") + key + "\" is missing or not an array";
        return false;
    }
    out.clear();
    for (const auto& element : *found) {
        if (!element.is_string()) {
            error = std::string("\"") + key + "\" holds a value that is not a string";
            return false;
        }
        out.push_back(element.get<std::string>());
    }
    return true;
}

json tableJSON(const OwnerIndex::Table& table) {
    // A default json value is null, and readTable() accepts only an object, so an empty table has
    // to be written as {}.
    json object = json::object();
    for (const auto& [key, targets] : table) object[key] = json(std::vector<std::string>(targets.begin(), targets.end()));
    return object;
}

bool readTable(const json& object, const char* key, OwnerIndex::Table& out, std::string& error) {
    const auto found = object.find(key);
    if (found == object.end() || !found->is_object()) {
        error = std::string("\"") + key + "\" is missing or not an object";
        return false;
    }
    for (const auto& [name, targets] : found->items()) {
        if (!targets.is_array()) {
            error = std::string("\"") + key + "\" holds a value that is not an array";
            return false;
        }
        // Composing again lets keys that differ only in form merge their sets. An empty array
        // still creates the key, and resolve() later treats its empty set as a miss.
        auto& set = out[composedForm(name)];
        for (const auto& target : targets) {
            if (!target.is_string()) {
                error = std::string("\"") + key + "\" holds a target that is not a string";
                return false;
            }
            set.insert(composedForm(target.get<std::string>()));
        }
    }
    return true;
}

}  // namespace

// The type is spelled out in these members because inside the class `json` means the member
// functions and hides the alias above.
nlohmann::json OwnerIndex::json(const App& app) {
    nlohmann::json object{{"id", app.id},
                          {"name", app.name},
                          {"path", app.path},
                          {"aliases", app.aliases},
                          {"executables", app.executables},
                          {"groups", app.groups},
                          {"isApple", app.isApple}};
    if (app.ownerID) object["ownerID"] = *app.ownerID;
    return object;
}

Expected<OwnerIndex::App, std::string> OwnerIndex::appFromJSON(const nlohmann::json& object) {
    if (!object.is_object()) return Unexpected{std::string("an application is not an object")};
    App app;
    std::string error;
    // The chain stops at the first failure, so the message names the first bad key in this order.
    if (!readString(object, "id", app.id, error) || !readString(object, "name", app.name, error) ||
        !readString(object, "path", app.path, error) || !readStrings(object, "aliases", app.aliases, error) ||
        !readStrings(object, "executables", app.executables, error) ||
        !readStrings(object, "groups", app.groups, error)) {
        return Unexpected{error};
    }
    const auto isApple = object.find("isApple");
    if (isApple == object.end() || !isApple->is_boolean()) return Unexpected{std::string("\"isApple\" is missing or not a boolean")};
    app.isApple = isApple->get<bool>();
    // An absent owner may also have been written as null by another writer.
    if (const auto ownerID = object.find("ownerID"); ownerID != object.end() && !ownerID->is_null()) {
        if (!ownerID->is_string()) return Unexpected{std::string("\"ownerID\" is not a string")};
        app.ownerID = ownerID->get<std::string>();
    }
    return app;
}

nlohmann::json OwnerIndex::json(const Owner& owner) { return nlohmann::json{{"key", owner.key}, {"name", owner.name}}; }

Expected<OwnerIndex::Owner, std::string> OwnerIndex::ownerFromJSON(const nlohmann::json& object) {
    if (!object.is_object()) return Unexpected{std::string("an owner is not an object")};
    Owner owner;
    std::string error;
    if (!readString(object, "key", owner.key, error) || !readString(object, "name", owner.name, error)) {
        return Unexpected{error};
    }
    return owner;
}

// The tables are written out along with the applications, so reading them back needs no second
// pass over aliases, groups and paths.
nlohmann::json OwnerIndex::json() const {
    nlohmann::json apps = nlohmann::json::object();
    for (const auto& [id, app] : apps_) apps[id] = json(app);
    return nlohmann::json{{"apps", std::move(apps)},
                          {"identifiers", tableJSON(identifiers_)},
                          {"names", tableJSON(names_)},
                          {"executables", tableJSON(executables_)},
                          {"groups", tableJSON(groups_)},
                          {"paths", tableJSON(paths_)}};
}

Expected<OwnerIndex, std::string> OwnerIndex::fromJSON(const nlohmann::json& object) {
    if (!object.is_object()) return Unexpected{std::string("the owner index is not an object")};
    OwnerIndex index;
    const auto apps = object.find("apps");
    if (apps == object.end() || !apps->is_object()) return Unexpected{std::string("\"apps\" is missing or not an object")};
    for (const auto& [id, value] : apps->items()) {
        auto app = appFromJSON(value);
        if (!app) return Unexpected{app.error()};
        // The key of the entry, not the "id" inside it, is what lookups use. If two keys have the
        // same composed form, the later one replaces the earlier, unlike in the constructor.
        index.apps_.insert_or_assign(composedForm(id), std::move(app.value()));
    }
    std::string error;
    // All five tables are required, though each may be empty. A failure in any of them discards
    // the whole index, so a caller never gets a partly filled one.
    if (!readTable(object, "identifiers", index.identifiers_, error) || !readTable(object, "names", index.names_, error) ||
        !readTable(object, "executables", index.executables_, error) ||
        !readTable(object, "groups", index.groups_, error) || !readTable(object, "paths", index.paths_, error)) {
        return Unexpected{error};
    }
    return index;
}

}  // namespace sablemere
