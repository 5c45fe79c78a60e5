/*
 * Lets widgets that know only the MapModel interface work on the application's model. The object
 * stores no map data itself: its fields are a reference to the model and three signal connections.
 * Widgets that need more than the interface reach the whole model through model(), as ChartPane
 * does for its path bar and content bar.
 */
#pragma once
#include <QMetaObject>
#include <QPointer>

#include "Ferrowind/Map/MapModel.hpp"

namespace ferrowind {

class AppModel;

/// The map's views over the application model: every read and call goes to the model, and every change of
/// what the map shows (the tree, the folder on screen, colours, hover, a scan's preview) is one `changed()`.
class AppMapModel final : public MapModel {
    Q_OBJECT

public:
    explicit AppMapModel(AppModel& model, QObject* parent = nullptr);

    // Const for the adapter only: a caller holding a const AppMapModel can still change the model
    // through this reference.
    AppModel& model() const { return model_; }

    // The caller shares ownership of a read-only tree, so a tree it keeps stays alive even after
    // the model has moved on to another.
    std::shared_ptr<const sablemere::ScanTree> tree() const override;
    sablemere::NodeID inspectedNode() const override;
    std::optional<sablemere::VolumeCapacity> volumeCapacity() const override;
    std::shared_ptr<const sablemere::SunburstLayout> layout(const sablemere::SunburstGeometry& geometry,
                                                            sablemere::NodeID root,
                                                            std::optional<sablemere::VolumeCapacity> volume) override;
    std::optional<HoverTarget> detailHover() const override;
    void setDetailHover(std::optional<HoverTarget> target) override;
    bool pointerOnMap() const override;
    void setPointerOnMap(bool on) override;
    bool isContentUncovered() const override;
    bool isFolderSearchOpen() const override;
    std::optional<sablemere::NodeID> commandSelection() const override;
    sablemere::InaccessibleSummary inaccessibleSummary() const override;
    MapPaint mapPaint(const std::shared_ptr<const sablemere::ScanTree>& tree, bool isDark) const override;
    std::optional<MapChanges> mapChanges(const sablemere::SunburstLayout& layout) const override;
    bool isUnlisted(sablemere::NodeID folder) const override;
    bool showsPreview() const override;
    sablemere::ColorMode colorMode() const override;
    void setColorMode(sablemere::ColorMode mode) override;
    bool isAvailable(sablemere::ColorMode mode) const override;
    std::int64_t rowCount() const override;
    void reportFirstFrame(std::int64_t rows, std::int64_t sectors) override;
    void goUp() override;
    void openMapTarget(const sablemere::SunburstSector& sector) override;
    void showItemMenu(sablemere::NodeID node, QPoint globalPosition) override;

private:
    void followScan();
    void followSession();

    // Held by reference and not owned, so the model has to outlive this object.
    AppModel& model_;
    // Each handle can end its one connection through disconnect and leave the object's other
    // connections in place.
    QMetaObject::Connection scanPreview_;
    QMetaObject::Connection scanProgress_;
    QMetaObject::Connection sessionState_;
};

}  // namespace ferrowind
