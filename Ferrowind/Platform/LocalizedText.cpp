/*
 * Turns English literals into the text to show: a miss in a process-wide map goes through Qt's
 * translator and the core's Linux wording, and the result is stored and served from then on. The
 * overload with values fills the markers of that stored pattern, so both share the map. A
 * translator has to be installed before a literal's first use to have an effect on it.
 */
#include "Ferrowind/Platform/LocalizedText.hpp"

#include <mutex>
#include <shared_mutex>
#include <unordered_map>

#include <QCoreApplication>
#include <QLocale>

#include "SablemereCore/Agent/AgentPlatformWords.hpp"

namespace ferrowind {

namespace {

std::string lookUp(const char* english) {
    const QString translated = QCoreApplication::translate("Ferrowind", english);
    return sablemere::inLinuxWords(translated.toStdString());
}

}  // namespace

std::string localized(const char* english) {
    // Keyed by the literal's address: a lookup is a hash of one pointer, which keeps size texts cheap
    // enough for every cell of a table.
    static std::shared_mutex mutex;
    static std::unordered_map<const char*, std::string> texts;
    {
        std::shared_lock lock(mutex);
        if (const auto found = texts.find(english); found != texts.end()) return found->second;
    }
    std::string text = lookUp(english);
    std::unique_lock lock(mutex);
    // No lock is held while translating, so two threads may both miss and look up the same
    // literal; try_emplace keeps the text stored first and hands it to both.
    return texts.try_emplace(english, std::move(text)).first->second;
}

std::string localized(const char* english, std::initializer_list<std::string_view> values) {
    const std::string pattern = localized(english);
    std::size_t length = pattern.size();
    for (const auto value : values) length += value.size();
    std::string text;
    text.reserve(length);
    for (std::size_t i = 0; i < pattern.size(); ++i) {
        if (pattern[i] == '%' && i + 1 < pattern.size() && pattern[i + 1] >= '1' && pattern[i + 1] <= '9') {
            const auto index = static_cast<std::size_t>(pattern[i + 1] - '1');
            // With two values, "%2" gives index 1 and is replaced, while "%3" gives index 2 and
            // stays in the text as written.
            if (index < values.size()) {
                text += values.begin()[index];
                ++i;
                continue;
            }
        }
        text += pattern[i];
    }
    return text;
}

sablemere::NumberLocale currentNumberLocale() {
    const QLocale locale;
    return sablemere::NumberLocale{locale.decimalPoint().toStdString(), locale.groupSeparator().toStdString()};
}

std::string groupedNumber(std::int64_t value, const sablemere::NumberLocale& locale) {
    return sablemere::ByteFormat::grouped(value, locale);
}

}  // namespace ferrowind
