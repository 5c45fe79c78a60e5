#pragma once
#include <array>
#include <vector>

#include <QToolButton>

#include "SablemereCore/Maps/ColorMode.hpp"

class QAction;
class QMenu;

namespace ferrowind {

class MapModel;

/// The small control over the map that chooses what the map's colours show. It keeps nothing: the label,
/// the checked and the enabled items are read from the model whenever it changes.
class ColorModeMenu final : public QToolButton {
    Q_OBJECT

public:
    /// The modes in their three groups, in menu order.
    static const std::vector<std::vector<sablemere::ColorMode>>& sections();

    explicit ColorModeMenu(MapModel& model, QWidget* parent = nullptr);

    QMenu& modeMenu() const { return *menu_; }
    QAction& action(sablemere::ColorMode mode) const;
    void refresh();
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void choose(sablemere::ColorMode mode);

    MapModel& model_;
    QMenu* menu_;
    std::array<QAction*, 7> actions_{};
};

}  // namespace ferrowind
