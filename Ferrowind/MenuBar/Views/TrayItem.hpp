#pragma once
#include <functional>
#include <memory>

#include <QIcon>
#include <QObject>
#include <QPointer>
#include <QRect>
#include <QString>

#include "Ferrowind/MenuBar/TrayIconContent.hpp"

class QMenu;
class QSystemTrayIcon;
class QTimer;

namespace ferrowind {

class DailyScans;
class Disks;
class SpaceWatch;
class TrayHostWatch;

/// The tray item while it is switched on and the desktop has a tray: the label's symbol as its icon, with a
/// red mark while a disk's fullness alert is exceeded, and its description as the tooltip, following every
/// change the label reads. Tray hosts draw square icons, so the label's figures are in the tooltip. A click
/// calls `activated` (the panel); hosts that only show a menu get the context menu. A tray that appears
/// later (a panel that starts after Ferrowind) gets the icon as soon as it is there.
class TrayItem final : public QObject {
    Q_OBJECT

public:
    TrayItem(DailyScans& daily, SpaceWatch& watch, Disks& disks, std::function<void()> activated,
             QObject* parent = nullptr);
    ~TrayItem() override;

    /// Whether the desktop has a tray; the system's answer unless the application or a test sets another.
    std::function<bool()> trayAvailable;
    /// Looks again whenever the desktop's StatusNotifier host comes or goes.
    void followTrayHost(TrayHostWatch& watch);
    /// While the icon waits for a tray that announces itself on no bus (an XEmbed tray of X11), it looks
    /// again every `retryInterval`; on by default only there.
    bool retriesWithoutTray = false;
    static constexpr int retryInterval = 5000;
    /// The system's answer. Qt settles on its first question, for the whole process, whether it uses the
    /// StatusNotifier tray: so it is asked only once a host is registered, or on X11, where an XEmbed
    /// tray is looked for at every question.
    static bool systemTrayAvailable(bool statusNotifierHost);

    /// Shows, updates or removes the icon.
    void update();
    bool isShown() const { return icon_ != nullptr; }
    const QString& toolTip() const { return toolTip_; }
    /// What the icon shows; none while hidden.
    const std::optional<TrayIconContent>& iconContent() const { return iconContent_; }
    /// The icon's rectangle on screen; none while hidden or when the tray does not tell.
    std::optional<QRect> iconGeometry() const;
    /// The menu the icon shows on a right click; the caller keeps it.
    void setContextMenu(QMenu* menu);
    /// The icon for a label symbol: the theme's, else the drawn one; "internaldrive" without a symbol.
    static QIcon iconFor(const std::optional<std::string>& symbol);
    /// The symbol's icon, with a red dot at its lower trailing corner when the content asks for the mark.
    static QIcon iconFor(const TrayIconContent& content);

private:
    QPointer<DailyScans> daily_;
    QPointer<SpaceWatch> watch_;
    std::function<void()> activated_;
    QPointer<QMenu> contextMenu_;
    std::unique_ptr<QSystemTrayIcon> icon_;
    QString toolTip_;
    std::optional<TrayIconContent> iconContent_;
    QTimer* retry_ = nullptr;
    bool updateQueued_ = false;
    void updateLater();
};

}  // namespace ferrowind
