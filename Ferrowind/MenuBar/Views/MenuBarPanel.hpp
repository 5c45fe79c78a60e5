#pragma once
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <QPointer>
#include <QRect>
#include <QWidget>

#include "Ferrowind/MenuBar/MenuBarPanelContent.hpp"
#include "Ferrowind/Model/SettingsTab.hpp"

class QAction;
class QCheckBox;
class QLabel;
class QMenu;
class QPushButton;
class QScrollArea;
class QToolButton;
class QVBoxLayout;

namespace ferrowind {

class AppModel;
class DailyScans;
class DailyScansNotes;
class ElidedLabel;
class ExceededAlerts;
class PanelDisk;

/// The tray item's panel: a frameless popup with the daily snapshot's state, the exceeded alerts, one entry
/// per disk the tray style covers, the invitation to switch the daily snapshot on, its notes and the
/// commands. Every command that leads into the application closes the panel first.
class MenuBarPanel final : public QWidget {
public:
    struct Actions {
        /// Shows and activates the main window.
        std::function<void()> openMainWindow;
        /// The application's settings command.
        std::function<void()> openSettings;
        std::function<void()> quit;
    };

    MenuBarPanel(AppModel& model, DailyScans& daily, Actions actions, QWidget* parent = nullptr);
    ~MenuBarPanel() override;

    /// Opens at the tray icon's rectangle, or at the pointer when the tray does not give one.
    void openAt(std::optional<QRect> iconGeometry);
    void dismiss();
    /// Where a panel of `size` goes: under an icon at the top half of the screen, over one in the lower
    /// half, centred on it, and always inside `available`.
    static QPoint placement(QSize size, QRect anchor, QRect available);

    // The commands.
    void openMainWindow();
    void openDisk(const VolumeEntry& volume);
    void openPlace(const std::string& path);
    void openSettings(SettingsTab tab);
    void scanNow();

    /// The gear menu's items, also the tray icon's context menu.
    void addCommands(QMenu& menu);

    /// Recomputes what the panel shows; done on opening and whenever what it reads changes.
    void refresh();
    /// What the panel shows; the model's and daily snapshots' state unless a gallery sets another.
    std::function<MenuBarPanelContent()> content;

    const MenuBarPanelContent& shown() const { return shown_; }
    ElidedLabel& status() const { return *status_; }
    QLabel& noDisks() const { return *noDisks_; }
    const std::vector<PanelDisk*>& disks() const { return disks_; }
    QWidget& invitation() const { return *invitation_; }
    QCheckBox& invitationSwitch() const { return *invitationSwitch_; }
    QPushButton& openButton() const { return *openButton_; }
    QToolButton& optionsButton() const { return *options_; }
    QMenu& optionsMenu() const { return *menu_; }
    ExceededAlerts& exceededAlerts() const { return *exceeded_; }

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    bool event(QEvent* event) override;

private:
    void refreshLater();
    void rebuildDisks();

    QPointer<AppModel> model_;
    QPointer<DailyScans> daily_;
    Actions actions_;
    MenuBarPanelContent shown_;
    bool hasShown_ = false;
    bool refreshQueued_ = false;

    ElidedLabel* status_ = nullptr;
    ExceededAlerts* exceeded_ = nullptr;
    QLabel* noDisks_ = nullptr;
    QScrollArea* scroll_ = nullptr;
    QWidget* diskList_ = nullptr;
    QVBoxLayout* diskColumn_ = nullptr;
    std::vector<PanelDisk*> disks_;
    QWidget* invitation_ = nullptr;
    QCheckBox* invitationSwitch_ = nullptr;
    DailyScansNotes* notes_ = nullptr;
    QPushButton* openButton_ = nullptr;
    QToolButton* options_ = nullptr;
    QMenu* menu_ = nullptr;
};

}  // namespace ferrowind
