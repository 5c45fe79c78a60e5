#pragma once
#include <QWidget>

#include "Ferrowind/Map/Views/ContentBar.hpp"

class QFrame;

namespace ferrowind {

class AppMapModel;
class ChangeBadgeWithCard;
class ColorModeMenu;
class HoverCard;
class PathBar;
class RescanNotice;
class SunburstView;

/// The map column of the result: the map with the colour-mode menu in its top right corner and a notice
/// while the folder on screen is still being read in its top left corner, the hover card's slot under it,
/// and the path of the folder on screen at the bottom.
class ChartPane final : public QWidget {
    Q_OBJECT

public:
    static constexpr int detailSlotHeight = 128;

    explicit ChartPane(AppMapModel& map, ContentBar::Actions barActions = {}, QWidget* parent = nullptr);

    /// The name shown for the tree's root.
    void setRootName(QString rootName);

    SunburstView& sunburst() const { return *sunburst_; }
    ColorModeMenu& colorModeMenu() const { return *menu_; }
    HoverCard& hoverCard() const { return *card_; }
    /// In the compact layout, while the result on screen is rescanned and nothing is hovered, the rescan's
    /// notice takes the hover card's slot: the compact window has no notices above the map.
    RescanNotice& rescanNotice() const { return *rescan_; }
    PathBar& pathBar() const { return *pathBar_; }
    /// The change of the folder on screen after the path, in the compact layout.
    ChangeBadgeWithCard& pathBadge() const { return *pathBadge_; }
    ContentBar& contentBar() const { return *contentBar_; }
    /// The "still growing" notice over the map; hidden when the folder on screen is read.
    QFrame& scanningLabel() const { return *scanning_; }

    /// How often the view read the model again; tests count the refreshes a change causes.
    int refreshCount() const { return refreshCount_; }
protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void refresh();
    void placeOverlays();
    void refreshPathBadge();

    AppMapModel& map_;
    QWidget* mapArea_;
    SunburstView* sunburst_;
    ColorModeMenu* menu_;
    QFrame* scanning_;
    HoverCard* card_;
    RescanNotice* rescan_;
    ContentBar* contentBar_;
    PathBar* pathBar_;
    ChangeBadgeWithCard* pathBadge_;
    QString rootName_;
    int refreshCount_ = 0;
};

}  // namespace ferrowind
