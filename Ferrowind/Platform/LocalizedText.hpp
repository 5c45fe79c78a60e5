#pragma once
#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>

#include "SablemereCore/Scan/ByteFormat.hpp"

namespace ferrowind {

/// The text shown for a fixed English wording: its translation when one is installed, with the words that
/// name another platform's parts replaced by what is true here. `english` must be a string literal: the
/// result is kept per literal, since views ask for the same texts on every redraw. Any thread.
std::string localized(const char* english);

/// The same with values put in for "%1" to "%9", each marker once and in one pass, so that a value that
/// itself holds "%2" is inserted unchanged.
std::string localized(const char* english, std::initializer_list<std::string_view> values);

/// The decimal and grouping separators of the current locale (QLocale's default).
sablemere::NumberLocale currentNumberLocale();

/// A whole number with the current locale's digit grouping ("12,345" in en_US).
std::string groupedNumber(std::int64_t value, const sablemere::NumberLocale& locale = currentNumberLocale());

}  // namespace ferrowind
