#pragma once
#include <memory>
#include <optional>
#include <string>

#include <QMetaObject>
#include <QWidget>

#include "Ferrowind/Inspector/InspectorContent.hpp"

class QLabel;
class QTimer;
class QScrollArea;
class QStackedLayout;

namespace sablemere {
class ScanTree;
}

namespace ferrowind {

class AppModel;
class CompositionList;
class InspectorChanges;
class InspectorDetails;
class InspectorSection;
class InspectorUnreadable;
class MeasurementWarning;
class SeveralItemsInspector;

/// The expanded inspector: the selected item or the folder on screen, section by section, or the
/// several-items view for a selection of two or more. It follows the model on its own; an update of the
/// same item (a new preview of the scan) changes the widgets in place and keeps the scroll position,
/// another item starts at the top.
class InspectorView final : public QWidget {
    Q_OBJECT
public:
    explicit InspectorView(AppModel& model, QWidget* parent = nullptr);
    ~InspectorView() override;

    /// Reads the model now (updates otherwise come on the next turn of the event loop).
    void refresh();

    bool showsSeveralItems() const;
    /// What the one-item view shows; none while it shows nothing or several items.
    const std::optional<InspectorContent>& content() const { return content_; }

    // The parts, for tests and the gallery.
    QScrollArea* scrollArea() const { return scroll_; }
    SeveralItemsInspector* severalItems() const { return several_; }
    QLabel* titleLabel() const { return title_; }
    QLabel* factsLabel() const { return facts_; }
    QLabel* sizeLabel() const { return size_; }
    QLabel* captionLabel() const { return caption_; }
    MeasurementWarning* sizeWarning() const { return sizeWarning_; }
    InspectorDetails* details() const { return details_; }
    InspectorSection* section(InspectorContent::Section section) const;
    CompositionList* contentList() const { return contentList_; }
    CompositionList* colorModeList() const { return colorList_; }
    InspectorChanges* changes() const { return changes_; }
    QLabel* forecastLabel() const { return forecast_; }
    InspectorUnreadable* unreadable() const { return unreadable_; }

protected:
    void changeEvent(QEvent* event) override;

private:
    void scheduleRefresh();
    void followScan();
    /// The node in the tree on screen now: the same node in the same tree, else the item at its path.
    std::optional<sablemere::NodeID> resolve(sablemere::NodeID node) const;
    void buildOneItem(QWidget* column);

    AppModel& model_;
    QTimer* refreshTimer_ = nullptr;
    QMetaObject::Connection preview_;
    std::shared_ptr<const sablemere::ScanTree> tree_;
    std::optional<InspectorContent> content_;
    /// The path of the item shown, so that another item starts at the top.
    std::optional<std::string> shownPath_;

    QStackedLayout* stack_;
    QScrollArea* scroll_;
    SeveralItemsInspector* several_;
    QLabel* icon_;
    QLabel* title_;
    QLabel* facts_;
    QLabel* size_;
    MeasurementWarning* sizeWarning_;
    QLabel* caption_;
    InspectorDetails* details_;
    InspectorSection* contentSection_;
    CompositionList* contentList_;
    InspectorSection* colorSection_;
    CompositionList* colorList_;
    InspectorSection* changesSection_;
    InspectorChanges* changes_;
    InspectorSection* forecastSection_;
    QLabel* forecast_;
    InspectorSection* unreadableSection_;
    InspectorUnreadable* unreadable_;
};

}  // namespace ferrowind
