#pragma once
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "Ferrowind/HistoryViews/ChangeLabel.hpp"
#include "Ferrowind/Platform/TextLocale.hpp"
#include "SablemereCore/History/VolumeTimeline.hpp"
#include "SablemereCore/Platform/Date.hpp"

namespace ferrowind {

/// Everything the used-space chart of a volume card draws, worked out without widgets: the used space and
/// its pace in decimal gigabytes, the dots and their labels, the axes' marks and texts, the colours and the
/// accessible texts. The chart view only turns it into series and items.
struct FreeSpaceChartContent {
    struct Sample {
        /// The position in its list.
        std::int64_t id = 0;
        sablemere::Date date;
        double gigabytes = 0;
        friend bool operator==(const Sample&, const Sample&) = default;
    };

    enum class Tint : unsigned char { accent, secondary };
    /// Where an x label stands against its mark: starting at it, centred on it, or ending at it.
    enum class Anchor : unsigned char { leading, center, trailing };

    struct XMark {
        sablemere::Date date;
        /// "Today" or the short date.
        std::string label;
        Anchor anchor = Anchor::center;
        friend bool operator==(const XMark&, const XMark&) = default;
    };

    struct JumpLabel {
        /// The change of the used space, in the arrow style: only its arrow is coloured.
        ChangeLabel change;
        /// " · Mar 12".
        std::string dateSuffix;
        /// Below the dot when the used space leapt up, above it otherwise.
        bool isBelow = false;
        /// Starting at the dot in the chart's left part, ending at it in the right.
        bool isLeading = true;
        friend bool operator==(const JumpLabel&, const JumpLabel&) = default;
    };

    struct JumpDot {
        sablemere::Date date;
        double gigabytes = 0;
        /// None when another jump's label stands too close.
        std::optional<JumpLabel> label;
        friend bool operator==(const JumpDot&, const JumpDot&) = default;
    };

    /// Areas of the dots, in square points; the view draws circles of the same area.
    static constexpr double projectionSymbolSize = 16;
    static constexpr double lastSymbolSize = 20;
    static constexpr double jumpSymbolSize = 28;

    Tint tint = Tint::accent;
    double opacity = 1;
    bool showsStripes = false;
    /// The y domain, in gigabytes; never of zero height.
    double lower = 0;
    double top = 0.001;
    std::vector<Sample> samples;
    /// None, or two (the pace through the points), or three (on to the forecast).
    std::vector<Sample> paceSamples;
    std::optional<Sample> projection;
    std::vector<JumpDot> jumpDots;
    std::optional<Sample> lastDot;
    std::vector<XMark> xMarks;
    bool showsYAxis = true;
    std::string lowerText;
    std::string topText;
    std::string accessibleName;
    std::string accessibleValue;

    static FreeSpaceChartContent make(const sablemere::VolumeTimeline& timeline, sablemere::VolumeTimeline::Scale scale,
                                      bool showsProjection, bool isExample, sablemere::Date now,
                                      const TextLocale& locale = TextLocale::current());

    /// First and last, or first and the projection's end when the last point sits close to either, or all three.
    static std::vector<sablemere::Date> xMarkDates(sablemere::Date first, sablemere::Date last,
                                                   std::optional<sablemere::Date> end);
    /// Where a date lies between the first and last mark, 0 to 1; 0 when the marks coincide.
    static double fraction(sablemere::Date date, std::span<const sablemere::Date> marks);
    /// "0 GB" at or below 0, else the byte count of that many gigabytes.
    static std::string axisSizeText(double gigabytes, const TextLocale& locale = TextLocale::current());

    /// Sixty made-up daily readings of a 494 GB disk that fills slowly, with a 16 GB step 19 days before the last.
    static sablemere::VolumeTimeline makeExampleTimeline(sablemere::Date now, const sablemere::Calendar& calendar);
    /// The example made once a process, at the first call's date.
    static const sablemere::VolumeTimeline& exampleTimeline(sablemere::Date now, const sablemere::Calendar& calendar);

    friend bool operator==(const FreeSpaceChartContent&, const FreeSpaceChartContent&) = default;
};

}  // namespace ferrowind
