#include "Ferrowind/Platform/TextLocale.hpp"

#include <mutex>

#include "Ferrowind/Platform/LocalizedText.hpp"
#include "Ferrowind/Platform/UserCalendar.hpp"

namespace ferrowind {
namespace {

std::mutex currentLock;
std::optional<TextLocale> currentLocale;

}  // namespace

TextLocale TextLocale::system() {
    TextLocale text;
    text.numbers = currentNumberLocale();
    text.calendar = userCalendar();
    return text;
}

TextLocale TextLocale::enUS(sablemere::Calendar calendar) {
    return TextLocale{sablemere::NumberLocale::enUS(), std::move(calendar)};
}

TextLocale TextLocale::current() {
    std::lock_guard lock(currentLock);
    if (!currentLocale) currentLocale = system();
    return *currentLocale;
}

void TextLocale::setCurrent(std::optional<TextLocale> locale) {
    std::lock_guard lock(currentLock);
    currentLocale = std::move(locale);
}

}  // namespace ferrowind
