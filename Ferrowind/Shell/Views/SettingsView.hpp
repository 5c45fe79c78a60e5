#pragma once
#include <QPointer>
#include <QWidget>

class QScrollArea;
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

    /// The frame the window opens at: the size its pages ask for, within `available` (the screen less its
    /// panels) and centred on it. Its pages scroll where the screen is shorter than they are.
    QRect firstFrame(const QRect& available) const;
    /// The size the window asks for: its tallest page whole.
    QSize preferredSize() const;

    QTabWidget* tabs() const { return tabs_; }
    /// The tab's page as the tab widget holds it (a scrolling frame around the settings themselves).
    QWidget* page(int index) const;
    AlertsSettings* alerts() const { return alerts_; }
    /// None without the daily snapshots.
    MenuBarSettings* menuBar() const { return menuBar_; }

private:
    void followTab();
    QScrollArea* scrolling(QWidget* settings);

    AppModel& model_;
    QTabWidget* tabs_ = nullptr;
    AlertsSettings* alerts_ = nullptr;
    MenuBarSettings* menuBar_ = nullptr;
    QScrollArea* alertsPage_ = nullptr;
    QScrollArea* menuBarPage_ = nullptr;
};

}  // namespace ferrowind
