/*
 * Builds the alert editor's text and rows from a draft, and converts between typed numbers and
 * values. A row holds its kind and, for growth, a position in the draft rather than the value
 * itself, so rows are turned into conditions by looking back into the same draft. Building
 * therefore runs in two passes: first the rows, then the rules made from them, whose readings are
 * written back by position. Typed text is first brought to a locale-free form and then parsed; the
 * opposite direction writes a text that this parsing accepts again.
 */
#include "Ferrowind/Alerts/AlertEditorContent.hpp"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>

#include "Ferrowind/Alerts/AlertDraft.hpp"
#include "Ferrowind/Alerts/AlertRuleText.hpp"
#include "Ferrowind/Alerts/SpaceWatch.hpp"
#include "Ferrowind/Platform/LocalizedText.hpp"
#include "SablemereCore/Platform/NumberText.hpp"
#include "SablemereCore/Platform/Text.hpp"

namespace ferrowind {

using sablemere::SpaceAlert;

namespace {

std::int64_t clampedPercent(std::int64_t percent) { return std::clamp<std::int64_t>(percent, 1, 99); }

// The text with the locale's grouping dropped and its decimal separator made a point, so the locale-free
// parser reads it.
std::string plainDigits(std::string_view text, const sablemere::NumberLocale& locale) {
    // Separators are compared as strings and skipped by their full length, as one may take several
    // bytes. With "." for grouping and "," for decimals, "1.234,5" becomes "1234.5". Where both
    // are the same text, it counts as the decimal separator. Spaces at the ends are cut, and text
    // of nothing but spaces comes back empty.
    std::string plain;
    std::size_t i = 0;
    while (i < text.size()) {
        const std::string_view rest = text.substr(i);
        if (!locale.groupingSeparator.empty() && rest.starts_with(locale.groupingSeparator) &&
            locale.groupingSeparator != locale.decimalSeparator) {
            i += locale.groupingSeparator.size();
        } else if (!locale.decimalSeparator.empty() && rest.starts_with(locale.decimalSeparator)) {
            plain += '.';
            i += locale.decimalSeparator.size();
        } else {
            plain += text[i++];
        }
    }
    const auto first = plain.find_first_not_of(' ');
    const auto last = plain.find_last_not_of(' ');
    return first == std::string::npos ? std::string() : plain.substr(first, last - first + 1);
}

}  // namespace

// The row must come from the draft in its present form: `at` throws std::out_of_range when the
// growth line it points to no longer exists.
SpaceAlert::Condition AlertEditorContent::condition(const AlertDraft& draft, const Row& row) {
    switch (row.kind) {
        case Kind::disk:
            return SpaceAlert::Condition::diskUsed(clampedPercent(draft.diskPercent()));
        case Kind::size:
            return SpaceAlert::Condition::size(SpaceWatch::bytes(draft.gigabytes(), draft.originalSize()));
        case Kind::share:
            return SpaceAlert::Condition::share(clampedPercent(draft.sharePercent()));
        case Kind::growth: {
            const AlertDraft::Growth& line = draft.growth().at(row.growthIndex);
            return SpaceAlert::Condition::growth(SpaceWatch::bytes(line.gigabytes, line.originalBytes), line.period);
        }
    }
    // Reached only if `kind` holds a value outside the enum, as each case above returns.
    return SpaceAlert::Condition::diskUsed(90);
}

// Rows that are off, and growth rows that repeat a period, get a rule too, unlike in
// `AlertDraft::conditions`. That keeps the result as long as `rows`, with rule i belonging to row
// i, which `make` relies on.
std::vector<SpaceAlert> AlertEditorContent::rules(const AlertDraft& draft, const AlertEditorContent& content) {
    std::vector<SpaceAlert> made;
    made.reserve(content.rows.size());
    for (const Row& row : content.rows) made.push_back(SpaceAlert::make(draft.target().path, condition(draft, row)));
    return made;
}

AlertEditorContent AlertEditorContent::make(const AlertDraft& draft, const ReadingOf& readingOf,
                                            const TextLocale& locale) {
    AlertEditorContent content;
    const AlertTarget& target = draft.target();
    if (target.isDisk) {
        content.title = localized("Alert when \u201C%1\u201D gets full", {sablemere::readableName(target.name)});
        content.rows.push_back({Kind::disk, localized("More than"), localized("% full"), draft.diskIsOn(), 0, {}});
        content.note = localized("Ferrowind checks the disk every few minutes, with no scan, and sends a notification "
                                 "when it gets this full.");
    } else {
        content.title = localized("Alerts for \u201C%1\u201D", {sablemere::readableName(target.name)});
        content.rows.push_back({Kind::size, localized("Larger than"), localized("GB"), draft.sizeIsOn(), 0, {}});
        content.rows.push_back(
            {Kind::share, localized("Takes more than"), localized("% of its disk"), draft.shareIsOn(), 0, {}});
        for (std::size_t i = 0; i < draft.growth().size(); ++i) {
            content.rows.push_back(
                {Kind::growth, localized("Grows by more than"), localized("GB"), draft.growth()[i].isOn, i, {}});
        }
        content.note = localized("Ferrowind checks the folder with every snapshot of its disk, a scan in the window or "
                                 "the daily snapshot, and sends a notification.");
    }
    // An empty `readingOf` is allowed and counts as having no reading, so the row then says it is
    // not checked yet.
    const auto made = rules(draft, content);
    for (std::size_t i = 0; i < made.size(); ++i) {
        content.rows[i].reading = readingText(made[i], readingOf ? readingOf(made[i]) : std::nullopt, locale);
    }
    content.primaryTitle = draft.hadRules() ? localized("Save") : localized("Add Alert");
    // Saving with everything switched off makes sense only where rules exist, since it clears
    // them; a new alert needs at least one condition.
    content.isPrimaryEnabled = draft.hadRules() || !draft.conditions().empty();
    return content;
}

std::optional<double> AlertEditorContent::parseGigabytes(std::string_view text, const sablemere::NumberLocale& locale) {
    const auto value = sablemere::parseDouble(plainDigits(text, locale));
    // The finite test is needed for NaN, which would pass both comparisons. Zero is accepted. At
    // the upper limit, 9,000,000,000 GB are 9 × 10^18 bytes, just below the signed 64-bit maximum
    // of about 9.22 × 10^18.
    if (!value || !std::isfinite(*value) || *value < 0 || *value > largestGigabytes) return std::nullopt;
    return value;
}

// No range is checked here: "250" gives 250, and a percentage is clamped later, when its condition
// is made.
std::optional<std::int64_t> AlertEditorContent::parseWholeNumber(std::string_view text,
                                                                 const sablemere::NumberLocale& locale) {
    return sablemere::parseInt64(plainDigits(text, locale));
}

std::string AlertEditorContent::gigabytesText(double value, const sablemere::NumberLocale& locale) {
    std::array<char, 64> buffer{};
    // Fixed notation avoids an exponent such as "1e+09" in the field. A value too long for the 64
    // characters sets the error and gives an empty text. The buffer isn't null-terminated, so the
    // string is built from the returned end pointer.
    const auto [end, error] = std::to_chars(buffer.data(), buffer.data() + buffer.size(), value,
                                            std::chars_format::fixed);
    if (error != std::errc()) return {};
    std::string text(buffer.data(), end);
    // No grouping is added, so 1234.5 reads "1234,5" where the decimal separator is a comma.
    if (const auto point = text.find('.'); point != std::string::npos) text.replace(point, 1, locale.decimalSeparator);
    return text;
}

}  // namespace ferrowind
