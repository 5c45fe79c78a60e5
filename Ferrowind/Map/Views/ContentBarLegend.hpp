#pragma once
#include <functional>
#include <optional>
#include <vector>

#include <QWidget>

#include "Ferrowind/Map/ContentBarFigures.hpp"

namespace sablemere {
class NodeColor;
}

class QLabel;

namespace ferrowind {

class AppModel;
class FlowLayout;

/// The third row of the content bar: what the bar's colours mean for the shown node. In the group modes an
/// entry per group (as many as fit in two lines, then "<n> more · <size>"), in the measured modes a scale
/// with a marker at the node's value; the volume's unaccounted and free space after them. A short text
/// stands in while the colours are not ready. Entries are kept and updated in place.
class ContentBarLegend final : public QWidget {
    Q_OBJECT

public:
    static constexpr int regionHeight = 34;
    static constexpr int maximumEntries = 7;

    struct Actions {
        std::function<void(const sablemere::ColorGroup&)> listLargestFolders;
        std::function<bool()> canFindFolders;
    };

    ContentBarLegend(AppModel& model, Actions actions, QWidget* parent = nullptr);
    ~ContentBarLegend() override;

    void setFigures(const ContentBarFigures& figures);

    /// The text shown instead of a legend; empty when a legend (or nothing) shows.
    QString message() const;
    /// How many group entries show (the variant chosen); 0 in the other cases.
    int shownEntries() const { return shownEntries_; }
    /// "<n> more · <size>", or empty when every part has its entry.
    QString summary() const;
    /// The marker's offset from the strip's leading edge, in points; none without one.
    std::optional<double> markerPosition() const { return marker_; }
    /// "Not scanned yet", "No access" or "Not accounted for"; empty without unaccounted space.
    QString unaccountedLabel() const;
    bool showsAvailable() const;
    /// The opacity of the entry of a part, by its position.
    double entryOpacity(int index) const;
    bool isEntryEnabled(int index) const;
    /// The position of the marker on the 89-point track for a node colour; none for other colours.
    static std::optional<double> markerOffset(const sablemere::NodeColor& color);

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    class Entry;
    class Scale;
    void rebuild();
    void chooseVariant();

    AppModel& model_;
    Actions actions_;
    ContentBarFigures figures_;
    QLabel* message_;
    QWidget* flow_;
    FlowLayout* layout_;
    QLabel* detail_;
    Scale* scale_;
    std::vector<Entry*> entries_;
    QLabel* summary_;
    Entry* unaccounted_;
    Entry* available_;
    int shownEntries_ = 0;
    std::optional<double> marker_;
};

}  // namespace ferrowind
