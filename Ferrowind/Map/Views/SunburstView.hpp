#pragma once
#include <memory>
#include <optional>
#include <vector>

#include <QPointF>
#include <QString>
#include <QWidget>

#include "Ferrowind/Map/HoverTarget.hpp"
#include "SablemereCore/Maps/SunburstGeometry.hpp"
#include "SablemereCore/Maps/SunburstLayout.hpp"

namespace ferrowind {

class CenterLabel;
class MapModel;

/// The interactive map: fits the rings to its size, draws the navigator's layout of the folder at the
/// centre, follows the pointer into the model's hover, opens a segment or goes up on a click, offers the
/// item menu of the hovered segment and explains an empty map. It keeps nothing of its own between paints
/// but the geometry and layout of the last one, which its hit test uses.
class SunburstView final : public QWidget {
    Q_OBJECT

public:
    static constexpr std::int64_t maxRings = 4;
    static constexpr double minimumRingThickness = 34;
    static constexpr double inset = 10;

    SunburstView(MapModel& model, QString rootName, QWidget* parent = nullptr);
    ~SunburstView() override;

    /// The name the map shows for the tree's root (the open source's name).
    void setRootName(QString rootName);

    sablemere::SunburstGeometry geometryForSize() const;
    /// What lies under a point of the view, by the geometry and layout of the last paint.
    std::optional<HoverTarget> hoverTarget(QPointF point) const;
    /// The sector under a point, for a click.
    std::optional<sablemere::SunburstSector> sectorAt(QPointF point) const;
    /// The sentence shown instead of an empty map, if any.
    std::optional<QString> emptyMessage() const;
    /// The spoken label of a sector of the innermost ring.
    QString sectorLabel(const sablemere::SunburstSector& sector) const;
    QString accessibleLabel() const;
    QString accessibleHint() const;

    /// One element that assistive technologies see inside the map: the enclosing folder below the scan's
    /// root, then each sector of the innermost ring.
    struct AccessibleElement {
        QString name;
        /// In the view's coordinates.
        QRectF rect;
        bool isButton = true;
        /// The sector it opens; none for the enclosing folder, which goes up.
        std::optional<sablemere::SunburstSector> sector;
    };
    std::vector<AccessibleElement> accessibleElements() const;
    /// The default action of an element, by its position in `accessibleElements()`.
    void pressAccessibleElement(std::size_t index);
    const CenterLabel& centerLabel() const { return *centerLabel_; }
    /// The layout of the last paint; none before the first or without a tree.
    const std::shared_ptr<const sablemere::SunburstLayout>& lastLayout() const { return layout_; }
    const sablemere::SunburstGeometry& lastGeometry() const { return geometry_; }
    bool isDarkAppearance() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    sablemere::NodeID mapRoot() const;
    void refresh();
    /// The view paints its own background when the window's colour is opaque, so that the map knows what
    /// lies under its dimmed sectors.
    void updateOpaqueBackground();
    void updateLayout();
    void hoverAt(std::optional<QPointF> point);
    void drawEmptyMessage(QPainter& painter, const QString& message) const;

    MapModel& model_;
    QString rootName_;
    CenterLabel* centerLabel_;
    sablemere::SunburstGeometry geometry_;
    std::shared_ptr<const sablemere::SunburstLayout> layout_;
    std::optional<QPointF> pressedAt_;
};

}  // namespace ferrowind
