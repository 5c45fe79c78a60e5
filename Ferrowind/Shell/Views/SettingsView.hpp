#pragma once
#include <QPointer>
#include <QWidget>

class QTabWidget;

namespace ferrowind {

class AlertsSettings;
class AppModel;
class MenuBarSettings;

/// The settings window: the alerts tab and, while the model holds its daily snapshots, the tray tab. The
/// selected tab is the model's, so the window stores nothing and shows the tab last chosen in this launch.
class SettingsView final : public QWidget {
public:
    explicit SettingsView(AppModel& model, QWidget* parent = nullptr);

    /// Shows the application's one settings window, made on first use, and brings it forward.
    static SettingsView* showWindow(AppModel& model);

    QTabWidget* tabs() const { return tabs_; }
    AlertsSettings* alerts() const { return alerts_; }
    /// None without the daily snapshots.
    MenuBarSettings* menuBar() const { return menuBar_; }

private:
    void followTab();

    AppModel& model_;
    QTabWidget* tabs_ = nullptr;
    AlertsSettings* alerts_ = nullptr;
    MenuBarSettings* menuBar_ = nullptr;
};

}  // namespace ferrowind
