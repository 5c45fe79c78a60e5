#pragma once
#include <QWidget>

namespace ferrowind {

class AppModel;
class InspectorPanel;

/// The inspector's place at the trailing edge of the window's content. In the content's row it keeps as
/// much room free as the panel takes beside the content: the rail's width, or the expanded panel's when it
/// is pinned and fits; none while no result is on screen. The panel itself lies over the content at the
/// same edge, raised above it, so that it can open over the map and list without moving them.
class InspectorColumn final : public QWidget {
    Q_OBJECT
public:
    explicit InspectorColumn(AppModel& model, QWidget* parent = nullptr);
    ~InspectorColumn() override;

    /// The panel, once the column has a parent to lay it over.
    InspectorPanel* panel() const { return panel_; }
    /// A result is on screen for an open source, the disk list is not in front and the layout is not compact.
    bool showsPanel() const;
    /// The room kept free beside the content once the panel's animation ends.
    int reservedWidth() const;
    /// The room kept free now: it follows the panel's width on its way there.
    int shownWidth() const;

protected:
    bool event(QEvent* event) override;

private:
    void follow();

    AppModel& model_;
    /// Owned by the column's parent, like the content it lies over; cleared when it goes.
    InspectorPanel* panel_ = nullptr;
};

}  // namespace ferrowind
