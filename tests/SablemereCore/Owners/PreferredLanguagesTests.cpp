/*
 * Checks how the four locale settings become an ordered list of languages without repeats.
 */
#include <gtest/gtest.h>

#include "SablemereCore/Owners/PreferredLanguages.hpp"

using namespace sablemere;

TEST(PreferredLanguages, LanguageListThenLocaleWithoutCodeset) {
    using List = std::vector<std::string>;
    struct Case {
        std::string language, lcAll, lcMessages, lang;
        List expected;
    };
    // LC_ALL beats LC_MESSAGES, which beats LANG. The winner loses its codeset but keeps its
    // modifier and goes after the LANGUAGE entries: "de_DE:de::en" with de_DE.UTF-8 gives three
    // entries, the gap and the repeat dropped.
    for (const auto& c : {
             Case{"", "", "", "de_DE.UTF-8", {"de_DE"}},
             Case{"fr:de", "", "", "en_US.UTF-8", {"fr", "de", "en_US"}},
             Case{"", "pt_BR.UTF-8@latin", "de_DE", "en_US", {"pt_BR@latin"}},
             Case{"", "", "de_AT.UTF-8", "en_US", {"de_AT"}},
             Case{"de_DE:de::en", "", "", "de_DE.UTF-8", {"de_DE", "de", "en"}},
             Case{"fr", "", "", "C.UTF-8", {}},  // the C locale ignores LANGUAGE, as gettext does
             Case{"fr", "", "", "", {}},
             Case{"", "POSIX", "", "de_DE", {}},
         }) {
        EXPECT_EQ(preferredLanguages(c.language, c.lcAll, c.lcMessages, c.lang), c.expected)
            << c.language << " | " << c.lcAll << " | " << c.lang;
    }
}
