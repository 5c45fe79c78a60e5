#pragma once
#include <cstdint>
#include <optional>
#include <string>

#include "Ferrowind/Platform/TextLocale.hpp"
#include "SablemereCore/History/VolumeTimeline.hpp"
#include "SablemereCore/Platform/Date.hpp"

// The words of a volume card's used-space block and chart: the summary under the chart (also the chart's
// accessible value), the block's header, the status of a volume without a chart, the example's caption and
// progress, and the scale menu's tooltip. Stateless; safe from any thread.
namespace ferrowind {

/// Whether the disk is steady, the one-off jump, the pace and when the disk runs full; empty when there is
/// nothing to say.
std::string timelineSummaryText(const sablemere::VolumeTimeline& timeline,
                                const TextLocale& locale = TextLocale::current());
/// "Used space · 4 days", counting calendar days from the first point to the last; empty without points.
std::string timelineHeaderText(const sablemere::VolumeTimeline& timeline);
/// "Last scanned 3 hours ago." or "Not scanned yet."
std::string timelineStatusText(const std::optional<sablemere::VolumeTimeline>& timeline, sablemere::Date now,
                               const TextLocale& locale = TextLocale::current());
std::string exampleCaptionText(const std::optional<sablemere::VolumeTimeline>& timeline, sablemere::Date now,
                               const TextLocale& locale = TextLocale::current());
/// "3 of 5 days with scans".
std::string daysWithScansText(std::int64_t days, const TextLocale& locale = TextLocale::current());
/// The used range that the scale spans, "120 GB–180 GB", in a sentence.
std::string scaleHelpText(const sablemere::VolumeTimeline& timeline, sablemere::VolumeTimeline::Scale scale,
                          const TextLocale& locale = TextLocale::current());

}  // namespace ferrowind
