#include "Ferrowind/Shell/Views/SettingsView.hpp"

#include <algorithm>

#include <QApplication>
#include <QScreen>
#include <QScrollArea>
#include <QStyle>
#include <QTabBar>
#include <QTabWidget>
#include <QVBoxLayout>

#include "Ferrowind/MenuBar/DailyScans.hpp"
#include "Ferrowind/MenuBar/Views/MenuBarSettings.hpp"
#include "Ferrowind/Model/AppModel.hpp"
#include "Ferrowind/Platform/LocalizedText.hpp"
#include "Ferrowind/Alerts/Views/AlertsSettings.hpp"
#include "Ferrowind/Widgets/ItemStyle.hpp"
#include "Ferrowind/Widgets/SymbolIcons.hpp"
#include "SablemereCore/Platform/MainExecutor.hpp"

namespace ferrowind {

namespace {

QString qs(const std::string& text) { return QString::fromStdString(text); }

}  // namespace

SettingsView::SettingsView(AppModel& model, QWidget* parent) : QWidget(parent), model_(model) {
    setWindowTitle(qs(localized("Settings")));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 8, 0, 0);
    tabs_ = new QTabWidget(this);
    tabs_->setDocumentMode(true);
    alerts_ = new AlertsSettings(model_);
    alertsPage_ = scrolling(alerts_);
    tabs_->addTab(alertsPage_, SymbolIcons::icon("bell"), ItemStyle::literalTitle(localized("Alerts")));
    if (DailyScans* daily = model_.dailyScans.data()) {
        menuBar_ = new MenuBarSettings(model_, *daily);
        menuBarPage_ = scrolling(menuBar_);
        tabs_->addTab(menuBarPage_, SymbolIcons::icon("menubar.rectangle"), ItemStyle::literalTitle(localized("Menu Bar")));
    }
    layout->addWidget(tabs_);
    followTab();
    connect(&model_, &AppModel::settingsTabChanged, this, &SettingsView::followTab);
    connect(tabs_, &QTabWidget::currentChanged, this, [this](int index) {
        const SettingsTab tab =
            menuBarPage_ && tabs_->widget(index) == menuBarPage_ ? SettingsTab::menuBar : SettingsTab::alerts;
        if (tab != model_.settingsTab()) model_.setSettingsTab(tab);
    });
}

QScrollArea* SettingsView::scrolling(QWidget* settings) {
    // A page taller than a small screen scrolls rather than push the window's bottom off the screen.
    auto* area = new QScrollArea(tabs_);
    area->setFrameShape(QFrame::NoFrame);
    area->setWidgetResizable(true);
    area->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    area->setWidget(settings);
    return area;
}

QWidget* SettingsView::page(int index) const { return tabs_->widget(index); }

void SettingsView::followTab() {
    QWidget* page = model_.settingsTab() == SettingsTab::menuBar && menuBarPage_ ? static_cast<QWidget*>(menuBarPage_)
                                                                                 : static_cast<QWidget*>(alertsPage_);
    if (tabs_->currentWidget() != page) tabs_->setCurrentWidget(page);
}

QSize SettingsView::preferredSize() const {
    QSize pages;
    for (QWidget* settings : {static_cast<QWidget*>(alerts_), static_cast<QWidget*>(menuBar_)}) {
        if (settings) {
            pages = pages.expandedTo(settings->sizeHint()).expandedTo(settings->minimumSizeHint()).expandedTo(
                settings->minimumSize());
        }
    }
    // The scroll bar's room, so that a page that scrolls keeps its width; the tab bar and the margins above.
    const int scrollBar = style()->pixelMetric(QStyle::PM_ScrollBarExtent);
    const QMargins margins = layout()->contentsMargins();
    return QSize(pages.width() + scrollBar + margins.left() + margins.right(),
                 pages.height() + tabs_->tabBar()->sizeHint().height() + margins.top() + margins.bottom() + 2);
}

QRect SettingsView::firstFrame(const QRect& available) const {
    // A window manager adds its title bar above the frame; a little room keeps it on the screen too.
    constexpr int edge = 48;
    const QSize room(std::max(1, available.width() - edge), std::max(1, available.height() - edge));
    const QSize size = preferredSize().boundedTo(room);
    QRect frame(QPoint(), size);
    frame.moveCenter(available.center());
    return frame;
}

SettingsView* SettingsView::showWindow(AppModel& model) {
    sablemere::assertMainThread("SettingsView::showWindow");
    // One window for the launch; it goes when closed, and the model keeps the tab.
    static QPointer<SettingsView> window;
    if (!window) {
        window = new SettingsView(model);
        window->setAttribute(Qt::WA_DeleteOnClose);
        // Its views read the model: the window goes with it.
        QObject::connect(&model, &QObject::destroyed, window, [made = window.data()] { delete made; });
        // On the screen of the window it was asked from, and on it whole.
        const QWidget* from = QApplication::activeWindow();
        QScreen* screen = from != nullptr ? from->screen() : QGuiApplication::primaryScreen();
        if (screen != nullptr) window->setGeometry(window->firstFrame(screen->availableGeometry()));
    }
    window->show();
    window->raise();
    window->activateWindow();
    return window;
}

}  // namespace ferrowind
