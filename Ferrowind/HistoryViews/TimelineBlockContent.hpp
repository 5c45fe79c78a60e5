#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "Ferrowind/HistoryViews/ChangeLabel.hpp"
#include "Ferrowind/Platform/TextLocale.hpp"
#include "SablemereCore/History/VolumeTimeline.hpp"
#include "SablemereCore/Platform/Date.hpp"

namespace ferrowind {

/// What the used-space block at the foot of a volume card shows: the chart with its header, scale menu and
/// summary once the disk has readings on enough days; until then an example chart with progress dots, or a
/// one-line status. Worked out without widgets from the card's inputs.
struct TimelineBlockContent {
    enum class Form : unsigned char { chart, example, status };

    struct ScaleOption {
        std::string text;
        /// None for the automatic option.
        std::optional<sablemere::VolumeTimeline::Scale> value;
        bool isChecked = false;
        friend bool operator==(const ScaleOption&, const ScaleOption&) = default;
    };

    static constexpr int dotCount = 5;

    Form form = Form::status;

    // The chart form.
    std::string header;
    sablemere::VolumeTimeline::Scale scale = sablemere::VolumeTimeline::Scale::full;
    /// A steady disk has no scale menu.
    bool showsScaleMenu = false;
    std::string scaleLabel;
    std::vector<ScaleOption> scaleOptions;
    std::string scaleHelp;
    /// The change of the used space over the timeline; none for a steady disk, which reads `steadyText`.
    std::optional<ChangeLabel> change;
    std::string steadyText;
    std::string summary;
    /// The forecast sentence, or empty.
    std::string summaryToolTip;

    // The example form.
    std::int64_t filledDots = 0;
    std::string progressText;
    std::string caption;

    // The status form.
    std::string status;

    static TimelineBlockContent make(const std::optional<sablemere::VolumeTimeline>& timeline, bool showsExample,
                                     sablemere::Date now, std::optional<sablemere::VolumeTimeline::Scale> scaleChoice,
                                     const TextLocale& locale = TextLocale::current());

    friend bool operator==(const TimelineBlockContent&, const TimelineBlockContent&) = default;
};

}  // namespace ferrowind
