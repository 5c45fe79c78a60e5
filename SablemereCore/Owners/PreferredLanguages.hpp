#pragma once
#include <string>
#include <string_view>
#include <vector>

namespace sablemere {

/// The user's languages, best first, as locale names without a codeset ("de_DE", "pt_BR@latin", "en"):
/// the entries of LANGUAGE, then the locale of LC_ALL, LC_MESSAGES or LANG (the first that is set).
/// Empty under the C locale, where gettext also ignores LANGUAGE.
std::vector<std::string> preferredLanguages();
std::vector<std::string> preferredLanguages(std::string_view language, std::string_view lcAll,
                                            std::string_view lcMessages, std::string_view lang);

}  // namespace sablemere
