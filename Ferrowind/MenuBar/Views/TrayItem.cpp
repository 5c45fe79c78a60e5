/*
 * Keeps one system tray icon in step with the daily scans, the space readings and the disks. The
 * constructor routes their change signals into updateLater, which folds a burst of them into one
 * queued update. That pass reads the current state afresh and creates, refreshes or drops icon_,
 * so it can run at any time and in any number. iconContent_ and toolTip_ remember what icon_ was
 * last given and spare it needless changes. While a wanted icon finds no tray, retry_ can call
 * update again until the tray appears or the item is switched off.
 */
#include "Ferrowind/MenuBar/Views/TrayItem.hpp"

#include "Ferrowind/Alerts/SpaceWatch.hpp"
#include "Ferrowind/MenuBar/DailyScans.hpp"
#include "Ferrowind/MenuBar/Views/MenuBarLabel.hpp"
#include "Ferrowind/Widgets/ItemStyle.hpp"
#include "Ferrowind/Widgets/SymbolIcons.hpp"
#include "Ferrowind/Platform/TrayHostWatch.hpp"
#include "Ferrowind/Sources/Disks.hpp"
#include "Ferrowind/Widgets/Theme.hpp"

#include <QGuiApplication>
#include <QMenu>
#include <QPainter>
#include <QSystemTrayIcon>
#include <QTextDocument>
#include <QTimer>

namespace ferrowind {

TrayItem::TrayItem(DailyScans& daily, SpaceWatch& watch, Disks& disks, std::function<void()> activated, QObject* parent)
    : QObject(parent), daily_(&daily), watch_(&watch), activated_(std::move(activated)) {
    trayAvailable = [] { return QSystemTrayIcon::isSystemTrayAvailable(); };
    retriesWithoutTray = QGuiApplication::platformName() == QStringLiteral("xcb");
    retry_ = new QTimer(this);
    // Single-shot because update stops and rearms it: the interval then counts from the latest
    // failed look, whoever asked for it.
    retry_->setSingleShot(true);
    retry_->setInterval(retryInterval);
    connect(retry_, &QTimer::timeout, this, &TrayItem::update);
    auto later = [this] { updateLater(); };
    for (auto signal : {&DailyScans::showsMenuBarItemChanged, &DailyScans::menuBarStyleChanged,
                        &DailyScans::scanningNameChanged, &DailyScans::disksChanged}) {
        connect(&daily, signal, this, later);
    }
    connect(&watch, &SpaceWatch::readingsChanged, this, later);
    connect(&disks, &Disks::volumesChanged, this, later);
    connect(&disks, &Disks::numbersChanged, this, later);
}

TrayItem::~TrayItem() = default;

void TrayItem::updateLater() {
    // Several inputs often change together (a pass ends, the summaries are rebuilt): one update follows.
    if (std::exchange(updateQueued_, true)) return;
    // The zero timer fires once control is back in the event loop, and passing this as its context
    // drops the call if the item is destroyed first.
    QTimer::singleShot(0, this, [this] {
        // Cleared before the pass, so that a change signalled while update runs queues another
        // pass instead of being lost.
        updateQueued_ = false;
        update();
    });
}

void TrayItem::followTrayHost(TrayHostWatch& watch) {
    connect(&watch, &TrayHostWatch::changed, this, &TrayItem::updateLater);
}

bool TrayItem::systemTrayAvailable(bool statusNotifierHost) {
    if (statusNotifierHost) return QSystemTrayIcon::isSystemTrayAvailable();
    if (QGuiApplication::platformName() == QStringLiteral("xcb")) return QSystemTrayIcon::isSystemTrayAvailable();
    return false;
}

QIcon TrayItem::iconFor(const TrayIconContent& content) {
    const QIcon symbol = iconFor(std::optional<std::string>(content.symbol));
    if (!content.showsAlertMark) return symbol;
    QIcon marked;
    for (const int side : {16, 22, 24, 32, 48, 64}) {
        QPixmap pixmap = symbol.pixmap(QSize(side, side));
        // QIcon may hand back a pixmap smaller than the one asked for. The dot is placed by side,
        // so a square symbol is first brought to exactly that size.
        if (pixmap.size() != QSize(side, side)) pixmap = pixmap.scaled(side, side, Qt::KeepAspectRatio, Qt::SmoothTransformation);
        QPainter painter(&pixmap);
        painter.setRenderHint(QPainter::Antialiasing);
        // A dot of the alert red, ringed in white so that it stands out on dark and light panels alike.
        const qreal diameter = side * 0.5;
        // At side 32 the diameter is 16, so the dot spans (16, 16) to (32, 32) and its ring is 2
        // wide; at side 16 the ring is 1 wide.
        const QRectF dot(side - diameter, side - diameter, diameter, diameter);
        painter.setPen(QPen(Qt::white, std::max(1.0, side / 16.0)));
        painter.setBrush(Theme::of(nullptr).systemRed());
        painter.drawEllipse(dot.adjusted(0.5, 0.5, -0.5, -0.5));
        painter.end();
        marked.addPixmap(pixmap);
    }
    return marked;
}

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
    // Any pending retry ends here; only the branch for a wanted icon without a tray starts it
    // again.
    retry_->stop();
    const bool wanted = daily_ && watch_ && daily_->showsMenuBarItem();
    // The tray is asked about only when the icon is wanted, since the test stops at the first
    // condition that settles it.
    if (!wanted || !trayAvailable()) {
        icon_.reset();
        iconContent_.reset();
        if (wanted && retriesWithoutTray) retry_->start();
        return;
    }
    const MenuBarLabel::Content content = MenuBarLabel::content(*daily_, *watch_);
    // Disk names are in the tip. Hosts that show it through Qt read it as markup when it looks like markup, and some
    // hosts show it as plain text: a tip that could be read as markup is escaped, any other goes as it is.
    const QString text = MenuBarLabel::accessibilityText(content.segments);
    const QString tip = Qt::mightBeRichText(text) ? ItemStyle::plainToolTip(text) : text;
    const TrayIconContent shown = TrayIconContent::make(content.symbol, watch_->exceededRules());
    if (!icon_) {
        icon_ = std::make_unique<QSystemTrayIcon>();
        connect(icon_.get(), &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason reason) {
            if (reason == QSystemTrayIcon::Trigger && activated_) activated_();
        });
        if (contextMenu_) icon_->setContextMenu(contextMenu_);
        // A new icon has no image yet, so forgetting the last content makes the comparison below
        // set one.
        iconContent_.reset();
    }
    if (iconContent_ != shown) {
        icon_->setIcon(iconFor(shown));
        iconContent_ = shown;
    }
    // toolTip_ keeps its text while the icon is hidden, so it may already equal the tip when a new
    // icon has none. Asking the icon itself catches that case.
    if (tip != toolTip_ || icon_->toolTip() != tip) icon_->setToolTip(tip);
    toolTip_ = tip;
    if (!icon_->isVisible()) icon_->show();
}

}  // namespace ferrowind
