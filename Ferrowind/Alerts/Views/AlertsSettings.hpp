#pragma once
#include <functional>
#include <optional>
#include <vector>

#include <QPointer>
#include <QWidget>

#include "Ferrowind/Alerts/AlertsSettingsContent.hpp"
#include "Ferrowind/Sources/OpenPanelRequest.hpp"

class QLabel;
class QMenu;
class QPushButton;
class QVBoxLayout;

namespace ferrowind {

class AlertEditor;
class AlertPlaceRow;
class AppModel;
class DailySnapshotSwitch;

/// The alerts tab of the settings: every place with rules and their readings, the "Add Alert" menu of the
/// mounted disks and a folder, and the offer of the daily snapshot. Edits happen in the alert editor, shown
/// as a sheet while the space watch's settings draft is set. Keeps nothing of its own.
class AlertsSettings final : public QWidget {
public:
    static constexpr int paneWidth = 560;
    static constexpr int minimumHeight = 420;

    /// Asks for a folder and calls back once with it, or with none when the user cancelled.
    using ChooseFolder = std::function<void(OpenPanelCompletion completion)>;

    explicit AlertsSettings(AppModel& model, QWidget* parent = nullptr);

    /// The folder dialog of "Folder…"; tests put their own in its place.
    ChooseFolder chooseFolder;
    /// Qt's folder chooser, window-modal on the active window, with the button "Choose".
    static void runFolderDialog(OpenPanelCompletion completion);

    const AlertsSettingsContent& content() const { return content_; }
    const std::vector<AlertPlaceRow*>& rows() const { return rows_; }
    QLabel* emptyLabel() const { return empty_; }
    QPushButton* addButton() const { return add_; }
    QMenu* addMenu() const { return addMenu_; }
    DailySnapshotSwitch* dailySection() const { return daily_; }
    AlertEditor* editor() const;

protected:
    void showEvent(QShowEvent* event) override;

private:
    void refresh();
    void rebuildMenu();
    void followSettingsDraft();
    void chooseAlertFolder();

    AppModel& model_;
    AlertsSettingsContent content_;
    QVBoxLayout* placeRows_ = nullptr;
    QLabel* empty_ = nullptr;
    std::vector<AlertPlaceRow*> rows_;
    QPushButton* add_ = nullptr;
    QMenu* addMenu_ = nullptr;
    DailySnapshotSwitch* daily_ = nullptr;
    QPointer<AlertEditor> editor_;
};

}  // namespace ferrowind
