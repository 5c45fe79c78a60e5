/*
 * Keeps one system tray icon in step with the daily scans, the space readings and the disks. Each
 * change signal queues a single pass of update, which reads the current state and creates,
 * refreshes or removes icon_. symbol_ and toolTip_ hold what the icon was last given, so that a
 * pass without changes leaves it alone.
 */
#include "Ferrowind/MenuBarViews/TrayItem.hpp"

#include "Ferrowind/Alerts/SpaceWatch.hpp"
#include "Ferrowind/MenuBar/DailyScans.hpp"
#include "Ferrowind/MenuBarViews/MenuBarLabel.hpp"
#include "Ferrowind/Shell/SymbolIcons.hpp"
#include "Ferrowind/Sources/Disks.hpp"

#include <QMenu>
#include <QSystemTrayIcon>
#include <QTimer>

namespace ferrowind {

TrayItem::TrayItem(DailyScans& daily, SpaceWatch& watch, Disks& disks, std::function<void()> activated, QObject* parent)
    : QObject(parent), daily_(&daily), watch_(&watch), activated_(std::move(activated)) {
    trayAvailable = [] { return QSystemTrayIcon::isSystemTrayAvailable(); };
    // Several inputs often change together (a pass ends, the summaries are rebuilt): one update follows.
    auto later = [this] {
        if (std::exchange(updateQueued_, true)) return;
        QTimer::singleShot(0, this, [this] {
            // The flag falls before the pass runs, so a change signalled during update queues a
            // further one.
            updateQueued_ = false;
            update();
        });
    };
    for (auto signal : {&DailyScans::showsMenuBarItemChanged, &DailyScans::menuBarStyleChanged,
                        &DailyScans::scanningNameChanged, &DailyScans::disksChanged}) {
        connect(&daily, signal, this, later);
    }
    connect(&watch, &SpaceWatch::readingsChanged, this, later);
    connect(&disks, &Disks::volumesChanged, this, later);
    connect(&disks, &Disks::numbersChanged, this, later);
}

TrayItem::~TrayItem() = default;

QIcon TrayItem::iconFor(const std::optional<std::string>& symbol) {
    return SymbolIcons::icon(symbol.value_or("internaldrive"));
}

std::optional<QRect> TrayItem::iconGeometry() const {
    if (!icon_) return std::nullopt;
    const QRect geometry = icon_->geometry();
    if (!geometry.isValid()) return std::nullopt;
    return geometry;
}

void TrayItem::setContextMenu(QMenu* menu) {
    contextMenu_ = menu;
    if (icon_) icon_->setContextMenu(menu);
}

void TrayItem::update() {
    // A destroyed DailyScans or SpaceWatch reads as null here and removes the icon, just as
    // switching it off does. The tray is asked about last, only for an icon that is wanted.
    if (!daily_ || !watch_ || !daily_->showsMenuBarItem() || !trayAvailable()) {
        icon_.reset();
        return;
    }
    const MenuBarLabel::Content content = MenuBarLabel::content(*daily_, *watch_);
    const QString tip = MenuBarLabel::accessibilityText(content.segments);
    if (!icon_) {
        icon_ = std::make_unique<QSystemTrayIcon>();
        connect(icon_.get(), &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason reason) {
            if (reason == QSystemTrayIcon::Trigger && activated_) activated_();
        });
        if (contextMenu_) icon_->setContextMenu(contextMenu_);
        symbol_.reset();
        // A new icon starts without an image, so it gets one whatever symbol was shown before
        // hiding; later passes set it only when the symbol differs.
        icon_->setIcon(iconFor(content.symbol));
        symbol_ = content.symbol;
    } else if (symbol_ != content.symbol) {
        icon_->setIcon(iconFor(content.symbol));
        symbol_ = content.symbol;
    }
    // toolTip_ outlives a hidden icon and may match the tip while the new icon's own is still
    // empty, hence the second comparison.
    if (tip != toolTip_ || icon_->toolTip() != tip) icon_->setToolTip(tip);
    toolTip_ = tip;
    if (!icon_->isVisible()) icon_->show();
}

}  // namespace ferrowind
