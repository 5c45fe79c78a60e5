#include "Ferrowind/Shell/Views/SettingsView.hpp"

#include <QTabWidget>
#include <QVBoxLayout>

#include "Ferrowind/MenuBar/DailyScans.hpp"
#include "Ferrowind/MenuBar/Views/MenuBarSettings.hpp"
#include "Ferrowind/Model/AppModel.hpp"
#include "Ferrowind/Platform/LocalizedText.hpp"
#include "Ferrowind/Alerts/Views/AlertsSettings.hpp"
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
    alerts_ = new AlertsSettings(model_, tabs_);
    tabs_->addTab(alerts_, SymbolIcons::icon("bell"), qs(localized("Alerts")));
    if (DailyScans* daily = model_.dailyScans.data()) {
        menuBar_ = new MenuBarSettings(model_, *daily, tabs_);
        tabs_->addTab(menuBar_, SymbolIcons::icon("menubar.rectangle"), qs(localized("Menu Bar")));
    }
    layout->addWidget(tabs_);
    followTab();
    connect(&model_, &AppModel::settingsTabChanged, this, &SettingsView::followTab);
    connect(tabs_, &QTabWidget::currentChanged, this, [this](int index) {
        const SettingsTab tab = tabs_->widget(index) == menuBar_ && menuBar_ ? SettingsTab::menuBar : SettingsTab::alerts;
        if (tab != model_.settingsTab()) model_.setSettingsTab(tab);
    });
}

void SettingsView::followTab() {
    QWidget* page = model_.settingsTab() == SettingsTab::menuBar && menuBar_ ? static_cast<QWidget*>(menuBar_)
                                                                             : static_cast<QWidget*>(alerts_);
    if (tabs_->currentWidget() != page) tabs_->setCurrentWidget(page);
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
    }
    window->show();
    window->raise();
    window->activateWindow();
    return window;
}

}  // namespace ferrowind
