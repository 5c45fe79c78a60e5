#pragma once
#include <functional>
#include <memory>
#include <vector>

#include <QWidget>

#include "Ferrowind/Alerts/AlertsSettingsContent.hpp"

class QLabel;
class QMenu;
class QPushButton;

namespace ferrowind {

class AppModel;

/// One place with alert rules in the settings: its symbol, name and a line per rule with the latest reading
/// (red while exceeded), an "Edit…" button, and a context menu to edit, copy the path or remove the rules.
class AlertPlaceRow final : public QWidget {
public:
    AlertPlaceRow(AppModel& model, AlertsSettingsContent::Place place, std::function<void()> edit,
                  std::function<void()> remove, QWidget* parent = nullptr);

    const AlertsSettingsContent::Place& place() const { return place_; }
    QLabel* nameLabel() const { return name_; }
    const std::vector<QLabel*>& ruleLabels() const { return lines_; }
    QPushButton* editButton() const { return editButton_; }
    /// The context menu, made anew for each showing.
    std::unique_ptr<QMenu> makeContextMenu();

protected:
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    AppModel& model_;
    AlertsSettingsContent::Place place_;
    std::function<void()> edit_;
    std::function<void()> remove_;
    QLabel* name_ = nullptr;
    std::vector<QLabel*> lines_;
    QPushButton* editButton_ = nullptr;
};

}  // namespace ferrowind
