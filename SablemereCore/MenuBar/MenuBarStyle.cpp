/*
 * Writes a tray style as JSON text and reads it back. The choice of disks is stored as an object
 * whose single key names the case, with the chosen ids nested one level deeper. Decoding checks
 * the fields one after another and returns a message for the first that is missing or wrong; no
 * default fills in for it. The key and layout names in both directions must match, or a written
 * style could not be read again.
 */
#include "SablemereCore/MenuBar/MenuBarStyle.hpp"

#include "SablemereCore/Platform/Json.hpp"

namespace sablemere {
namespace {

using Failure = Unexpected<std::string>;

const char* layoutName(MenuBarStyle::Layout layout) {
    return layout == MenuBarStyle::Layout::each ? "each" : "mostNotable";
}

// Accepts only a JSON Boolean: 1, "true" and null are all refused, with a different message than a
// missing key.
Expected<bool, std::string> flag(const nlohmann::json& object, const char* key) {
    auto found = object.find(key);
    if (found == object.end()) return Failure{std::string("no value for \"") + key + "\""};
    if (!found->is_boolean()) return Failure{std::string("\"") + key + "\" is not a Boolean"};
    return found->get<bool>();
}

Expected<MenuBarStyle::Disks, std::string> disksOf(const nlohmann::json& disks) {
    if (!disks.is_object()) return Failure{std::string("\"disks\" is not an object")};
    const bool all = disks.contains("all");
    const bool physical = disks.contains("physical");
    const bool chosen = disks.contains("chosen");
    // An empty object counts 0 and one with both "all" and "physical" counts 2, so both fail. Keys
    // other than these three are not counted.
    if (int(all) + int(physical) + int(chosen) != 1) {
        return Failure{std::string("Invalid number of keys found, expected one.")};
    }
    if (all || physical) {
        const auto& payload = disks.at(all ? "all" : "physical");
        if (!payload.is_object()) return Failure{std::string("the disks' case is not an object")};
        if (all) return MenuBarStyle::Disks{MenuBarStyle::All{}};
        return MenuBarStyle::Disks{MenuBarStyle::Physical{}};
    }
    const auto& payload = disks.at("chosen");
    if (!payload.is_object()) return Failure{std::string("\"chosen\" is not an object")};
    auto list = payload.find("_0");
    // An empty list passes and yields a choice that covers no disk.
    if (list == payload.end() || !list->is_array()) return Failure{std::string("\"chosen\" holds no list")};
    MenuBarStyle::Chosen ids;
    ids.ids.reserve(list->size());
    for (const auto& id : *list) {
        // One entry that is not a string fails the whole list instead of being skipped.
        if (!id.is_string()) return Failure{std::string("a chosen disk is not a string")};
        ids.ids.push_back(id.get<std::string>());
    }
    return MenuBarStyle::Disks{std::move(ids)};
}

}  // namespace

std::string MenuBarStyle::encoded() const {
    nlohmann::json disksJSON = nlohmann::json::object();
    if (std::holds_alternative<All>(disks)) {
        // The empty object is needed because decoding refuses a case whose payload is not an
        // object.
        disksJSON["all"] = nlohmann::json::object();
    } else if (std::holds_alternative<Physical>(disks)) {
        disksJSON["physical"] = nlohmann::json::object();
    } else {
        // The inner braces form a pair that starts with a string, which the JSON library turns
        // into an object: ids a and b become {"chosen":{"_0":["a","b"]}}.
        disksJSON["chosen"] = {{"_0", std::get<Chosen>(disks).ids}};
    }
    nlohmann::json object = {
        {"disks", std::move(disksJSON)},
        {"showsFreePercent", showsFreePercent},
        {"showsFreeBytes", showsFreeBytes},
        {"showsChange", showsChange},
        {"layout", layoutName(layout)},
    };
    return dumpJSON(object);
}

Expected<MenuBarStyle, std::string> MenuBarStyle::decode(std::string_view data) {
    auto parsed = parseJSON(data);
    if (!parsed) return Failure{parsed.error()};
    const nlohmann::json& object = *parsed;
    if (!object.is_object()) return Failure{std::string("the style is not an object")};
    auto disks = object.find("disks");
    if (disks == object.end()) return Failure{std::string("no value for \"disks\"")};
    auto chosenDisks = disksOf(*disks);
    if (!chosenDisks) return Failure{chosenDisks.error()};

    MenuBarStyle style;
    style.disks = std::move(*chosenDisks);
    auto percent = flag(object, "showsFreePercent");
    // This tests whether reading succeeded, not the flag itself; a stored false passes and is
    // taken over below.
    if (!percent) return Failure{percent.error()};
    auto bytes = flag(object, "showsFreeBytes");
    if (!bytes) return Failure{bytes.error()};
    auto change = flag(object, "showsChange");
    if (!change) return Failure{change.error()};
    style.showsFreePercent = *percent;
    style.showsFreeBytes = *bytes;
    style.showsChange = *change;

    auto layout = object.find("layout");
    if (layout == object.end() || !layout->is_string()) return Failure{std::string("no layout")};
    // The reference points into `parsed` and needs the string check above, since get_ref throws on
    // another type.
    const auto& name = layout->get_ref<const std::string&>();
    if (name == "mostNotable") style.layout = Layout::mostNotable;
    else if (name == "each") style.layout = Layout::each;
    else return Failure{"unknown layout \"" + name + "\""};
    return style;
}

}  // namespace sablemere
