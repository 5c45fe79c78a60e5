#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <QImage>
#include <QPalette>
#include <QString>

#include "SablemereCore/History/SpaceAlert.hpp"
#include "SablemereCore/MenuBar/MenuBarDisk.hpp"
#include "SablemereCore/MenuBar/MenuBarSegment.hpp"
#include "SablemereCore/MenuBar/MenuBarStyle.hpp"

namespace ferrowind {

class DailyScans;
class SpaceWatch;

/// The tray item's picture: an optional symbol and one to three short runs of figures, one per disk, a
/// disk in red while its fullness alert is exceeded; with its spoken description.
class MenuBarLabel {
public:
    static constexpr std::int64_t changeThreshold = 1'000'000'000;
    static constexpr int fontPixelSize = 13;

    struct Content {
        std::optional<std::string> symbol;
        std::vector<sablemere::MenuBarSegment> segments;
        friend bool operator==(const Content&, const Content&) = default;
    };

    static Content content(const DailyScans& daily, const SpaceWatch& watch);
    /// The same from its inputs.
    static Content content(const std::vector<sablemere::SpaceAlert>& exceeded,
                           const std::vector<sablemere::MenuBarDisk>& disks, const sablemere::MenuBarStyle& style,
                           bool isScanning);

    /// The free share and the free bytes that are present, joined by " · ".
    static std::optional<std::string> valueText(const sablemere::MenuBarSegment& segment);
    /// A name of 13 or more characters cut to 11 and "…".
    static std::string shortName(const std::string& name);
    /// The image at the palette's colours; without segments the bare symbol.
    static QImage labelImage(const std::optional<std::string>& symbol,
                             const std::vector<sablemere::MenuBarSegment>& segments, const QPalette& palette,
                             qreal devicePixelRatio = 1.0);
    static QString accessibilityText(const std::vector<sablemere::MenuBarSegment>& segments);
};

}  // namespace ferrowind
