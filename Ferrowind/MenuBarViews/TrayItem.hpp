#pragma once
#include <functional>
#include <memory>

#include <QIcon>
#include <QObject>
#include <QPointer>
#include <QRect>
#include <QString>

class QMenu;
class QSystemTrayIcon;

namespace ferrowind {

class DailyScans;
class Disks;
class SpaceWatch;

/// The tray item while it is switched on and the desktop has a tray: the label's symbol as its icon and
/// its description as the tooltip, following every change the label reads. Tray hosts draw square icons,
/// so the label's figures are in the tooltip. A click calls `activated` (the panel); hosts that only show a
/// menu get the context menu.
class TrayItem final : public QObject {
    Q_OBJECT

public:
    TrayItem(DailyScans& daily, SpaceWatch& watch, Disks& disks, std::function<void()> activated,
             QObject* parent = nullptr);
    ~TrayItem() override;

    /// Whether the desktop has a tray; the system's answer unless a test sets another.
    std::function<bool()> trayAvailable;

    /// Shows, updates or removes the icon.
    void update();
    bool isShown() const { return icon_ != nullptr; }
    const QString& toolTip() const { return toolTip_; }
    /// The icon's rectangle on screen; none while hidden or when the tray does not tell.
    std::optional<QRect> iconGeometry() const;
    /// The menu the icon shows on a right click; the caller keeps it.
    void setContextMenu(QMenu* menu);
    /// The icon for a label symbol: the theme's, else the drawn one; "internaldrive" without a symbol.
    static QIcon iconFor(const std::optional<std::string>& symbol);

private:
    QPointer<DailyScans> daily_;
    QPointer<SpaceWatch> watch_;
    std::function<void()> activated_;
    QPointer<QMenu> contextMenu_;
    std::unique_ptr<QSystemTrayIcon> icon_;
    QString toolTip_;
    std::optional<std::string> symbol_;
    bool updateQueued_ = false;
};

}  // namespace ferrowind
