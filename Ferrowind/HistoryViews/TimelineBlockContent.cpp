/*
 * Decides once, from the timeline and the card's settings, which of three forms the block takes,
 * and fills only that form's fields; the rest keep their defaults. Enough points give the chart,
 * whatever `showsExample` says; otherwise that flag picks between the example and the status line.
 * The sentences themselves come from the timeline text functions, so this code holds choices
 * rather than wording.
 */
#include "Ferrowind/HistoryViews/TimelineBlockContent.hpp"

#include <algorithm>

#include "Ferrowind/HistoryViews/HistoryText.hpp"
#include "Ferrowind/HistoryViews/TimelineText.hpp"
#include "Ferrowind/Platform/LocalizedText.hpp"

namespace ferrowind {

using sablemere::VolumeTimeline;

namespace {

std::string scaleName(VolumeTimeline::Scale scale) {
    return scale == VolumeTimeline::Scale::zoomed ? localized("Zoomed") : localized("Whole Disk");
}

}  // namespace

TimelineBlockContent TimelineBlockContent::make(const std::optional<VolumeTimeline>& timeline, bool showsExample,
                                                sablemere::Date now, std::optional<VolumeTimeline::Scale> scaleChoice,
                                                const TextLocale& locale) {
    TimelineBlockContent content;
    if (timeline && timeline->hasEnoughPoints()) {
        content.form = Form::chart;
        // The user's choice wins; without one the scale follows the timeline and may change with
        // it.
        content.scale = scaleChoice.value_or(timeline->automaticScale);
        content.header = timelineHeaderText(*timeline);
        content.showsScaleMenu = !timeline->isSteady;
        content.scaleLabel = scaleName(content.scale);
        const std::string automatic = timeline->automaticScale == VolumeTimeline::Scale::zoomed
                                          ? localized("Automatic (Zoomed)")
                                          : localized("Automatic (Whole Disk)");
        // The first option carries no value, so picking it hands the scale back to the timeline.
        // It is checked by the absence of a choice, even though `scale` is already resolved by
        // then.
        content.scaleOptions = {
            {automatic, std::nullopt, !scaleChoice},
            {localized("Zoomed"), VolumeTimeline::Scale::zoomed, scaleChoice == VolumeTimeline::Scale::zoomed},
            {localized("Whole Disk"), VolumeTimeline::Scale::full, scaleChoice == VolumeTimeline::Scale::full},
        };
        content.scaleHelp = scaleHelpText(*timeline, content.scale, locale);
        if (timeline->isSteady) {
            content.steadyText = localized("Steady");
        } else {
            content.change = ChangeLabel(timeline->usedChange(), false, ChangeLabel::Style::arrow);
        }
        content.summary = timelineSummaryText(*timeline, locale);
        if (timeline->forecast) content.summaryToolTip = forecastSentence(*timeline->forecast, locale);
    } else if (showsExample) {
        content.form = Form::example;
        // Without a timeline no dot is filled; a day count of 7 is cut to 5. The progress text
        // below uses the same clamped number, so the words and the dots agree.
        content.filledDots = std::clamp<std::int64_t>(timeline ? timeline->dayCount : 0, 0, dotCount);
        content.progressText = daysWithScansText(content.filledDots, locale);
        content.caption = exampleCaptionText(timeline, now, locale);
    } else {
        content.form = Form::status;
        content.status = timelineStatusText(timeline, now, locale);
    }
    return content;
}

}  // namespace ferrowind
