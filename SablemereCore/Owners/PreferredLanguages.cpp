/*
 * Turns the locale variables into a list of language names without duplicates. One overload reads
 * the environment and hands the four values to the other, which works on its arguments alone. An
 * unset variable and an empty one count the same.
 */
#include "SablemereCore/Owners/PreferredLanguages.hpp"

#include <algorithm>
#include <cstdlib>

namespace sablemere {
namespace {

// Cuts from the dot up to a modifier, if there is one: "pt_BR.UTF-8@latin" becomes "pt_BR@latin".
std::string withoutCodeset(std::string_view locale) {
    const std::size_t dot = locale.find('.');
    if (dot == std::string_view::npos) return std::string(locale);
    const std::size_t at = locale.find('@', dot);
    std::string result(locale.substr(0, dot));
    if (at != std::string_view::npos) result += locale.substr(at);
    return result;
}

bool isPlainC(std::string_view locale) {
    const std::string bare = withoutCodeset(locale);
    return bare == "C" || bare == "POSIX";
}

std::string_view environment(const char* name) {
    const char* value = std::getenv(name);
    return value == nullptr ? std::string_view() : std::string_view(value);
}

}  // namespace

std::vector<std::string> preferredLanguages(std::string_view language, std::string_view lcAll,
                                            std::string_view lcMessages, std::string_view lang) {
    const std::string_view locale = !lcAll.empty() ? lcAll : !lcMessages.empty() ? lcMessages : lang;
    if (locale.empty() || isPlainC(locale)) return {};
    std::vector<std::string> result;
    // Compares names once the codeset is gone, so "de_DE.UTF-8:de_DE" adds a single entry.
    const auto add = [&](std::string_view name) {
        if (name.empty() || isPlainC(name)) return;
        std::string bare = withoutCodeset(name);
        if (!bare.empty() && std::find(result.begin(), result.end(), bare) == result.end()) {
            result.push_back(std::move(bare));
        }
    };
    std::size_t start = 0;
    // After a trailing colon start equals the size, where substr still gives an empty piece that
    // add skips.
    while (start <= language.size() && !language.empty()) {
        const std::size_t end = language.find(':', start);
        add(language.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start));
        if (end == std::string_view::npos) break;
        start = end + 1;
    }
    // The locale comes last: LANGUAGE "de:en" with LANG "fr_FR.UTF-8" gives de, en, fr_FR.
    add(locale);
    return result;
}

std::vector<std::string> preferredLanguages() {
    return preferredLanguages(environment("LANGUAGE"), environment("LC_ALL"), environment("LC_MESSAGES"),
                              environment("LANG"));
}

}  // namespace sablemere
