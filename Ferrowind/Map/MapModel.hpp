#pragma once
#include <memory>
#include <optional>

#include <QObject>
#include <QPoint>

#include "Ferrowind/Map/HoverTarget.hpp"
#include "Ferrowind/HistoryViews/MapChanges.hpp"
#include "Ferrowind/Map/MapPaint.hpp"
#include "SablemereCore/Maps/ColorMode.hpp"
#include "SablemereCore/Maps/SunburstGeometry.hpp"
#include "SablemereCore/Maps/SunburstLayout.hpp"
#include "SablemereCore/Maps/VolumeCapacity.hpp"
#include "SablemereCore/Scan/InaccessibleSummary.hpp"

namespace sablemere {
class ScanTree;
}

namespace ferrowind {

/// What the map's views read of the application model and what they ask of it. The model answers through
/// an adapter; tests answer with a fake. `changed()` tells the views to read again.
class MapModel : public QObject {
    Q_OBJECT

public:
    using QObject::QObject;

    /// The tree on screen; null without one.
    virtual std::shared_ptr<const sablemere::ScanTree> tree() const = 0;
    /// The folder at the centre of the map.
    virtual sablemere::NodeID inspectedNode() const = 0;
    virtual std::optional<sablemere::VolumeCapacity> volumeCapacity() const = 0;
    /// The navigator's cached layout of `root`.
    virtual std::shared_ptr<const sablemere::SunburstLayout> layout(const sablemere::SunburstGeometry& geometry,
                                                                    sablemere::NodeID root,
                                                                    std::optional<sablemere::VolumeCapacity> volume) = 0;
    virtual std::optional<HoverTarget> detailHover() const = 0;
    virtual void setDetailHover(std::optional<HoverTarget> target) = 0;
    virtual bool pointerOnMap() const = 0;
    virtual void setPointerOnMap(bool on) = 0;
    /// No side panel lies over the content.
    virtual bool isContentUncovered() const = 0;
    virtual bool isFolderSearchOpen() const = 0;
    virtual std::optional<sablemere::NodeID> commandSelection() const = 0;
    virtual sablemere::InaccessibleSummary inaccessibleSummary() const = 0;
    virtual MapPaint mapPaint(const std::shared_ptr<const sablemere::ScanTree>& tree, bool isDark) const = 0;
    virtual std::optional<MapChanges> mapChanges(const sablemere::SunburstLayout& layout) const = 0;
    /// The running scan still holds items of the folder that are not placed yet.
    virtual bool isUnlisted(sablemere::NodeID folder) const = 0;
    /// A running scan's live preview stands in for a result.
    virtual bool showsPreview() const = 0;
    virtual sablemere::ColorMode colorMode() const = 0;
    virtual void setColorMode(sablemere::ColorMode mode) = 0;
    /// A tree is on screen and the mode can colour it.
    virtual bool isAvailable(sablemere::ColorMode mode) const = 0;
    /// The number of rows of the current folder, for the timing of a navigation's first frame.
    virtual std::int64_t rowCount() const = 0;
    virtual void reportFirstFrame(std::int64_t rows, std::int64_t sectors) = 0;

    virtual void goUp() = 0;
    virtual void openMapTarget(const sablemere::SunburstSector& sector) = 0;
    /// The item menu of a node of the tree on screen, at a point of the screen.
    virtual void showItemMenu(sablemere::NodeID node, QPoint globalPosition) = 0;

signals:
    void changed();
};

}  // namespace ferrowind
