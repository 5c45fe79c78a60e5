#pragma once
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Ferrowind/Platform/TextLocale.hpp"
#include "SablemereCore/History/AlertReading.hpp"
#include "SablemereCore/History/SpaceAlert.hpp"

namespace ferrowind {

class AlertDraft;

/// What the alert editor shows for a draft: its title, the rows of the rules with the place's reading under
/// each, the note under them and the primary button. Worked out again whenever the draft or the readings
/// change, never per paint. It measures nothing: a reading may read snapshots, which is left to the space
/// watch's background measuring, and the editor hands in what it has so far.
struct AlertEditorContent {
    enum class Kind : unsigned char { disk, size, share, growth };

    struct Row {
        Kind kind = Kind::disk;
        std::string label;
        std::string unit;
        bool isOn = false;
        /// The growth line's position in the draft; 0 for the other kinds.
        std::size_t growthIndex = 0;
        /// The reading of the rule the row would make now.
        std::string reading;
        friend bool operator==(const Row&, const Row&) = default;
    };

    /// The largest size a gigabyte field accepts: its byte count stays far inside a signed 64-bit integer.
    static constexpr double largestGigabytes = 9'000'000'000;

    std::string title;
    std::vector<Row> rows;
    std::string note;
    std::string primaryTitle;
    bool isPrimaryEnabled = false;

    /// The reading to show for a row's rule at the draft's place; none while there is none yet.
    using ReadingOf = std::function<std::optional<sablemere::AlertReading>(const sablemere::SpaceAlert& rule)>;

    static AlertEditorContent make(const AlertDraft& draft, const ReadingOf& readingOf,
                                   const TextLocale& locale = TextLocale::current());
    /// The rules the rows would make now, one a row, in order: what the editor has measured.
    static std::vector<sablemere::SpaceAlert> rules(const AlertDraft& draft, const AlertEditorContent& content);

    /// The condition a row stands for with the draft's present values, percentages clamped as saving does.
    static sablemere::SpaceAlert::Condition condition(const AlertDraft& draft, const Row& row);

    /// A number of gigabytes typed in the locale's way; none for text that is no number, not finite, negative
    /// or above `largestGigabytes`.
    static std::optional<double> parseGigabytes(std::string_view text, const sablemere::NumberLocale& locale);
    /// A whole number typed in the locale's way; none for text that is none or does not fit.
    static std::optional<std::int64_t> parseWholeNumber(std::string_view text, const sablemere::NumberLocale& locale);
    /// The shortest text that reads back as the same value, with the locale's decimal separator.
    static std::string gigabytesText(double value, const sablemere::NumberLocale& locale);

    friend bool operator==(const AlertEditorContent&, const AlertEditorContent&) = default;
};

}  // namespace ferrowind
