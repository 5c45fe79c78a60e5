/*
 * Keeps the login item registered while the daily scan or the tray item is on and removes it once
 * both are off; the switch setters call it after their members hold the new values.
 */
#include "Ferrowind/MenuBar/DailyScans.hpp"

#include "Ferrowind/Model/AppModel.hpp"
#include "Ferrowind/Platform/OpenMainWindow.hpp"
#include "SablemereCore/Platform/Logger.hpp"
#include "SablemereCore/Platform/MainExecutor.hpp"

namespace ferrowind {
namespace {

void logFailure(std::string_view what, const std::string& reason) {
    sablemere::log(sablemere::LogCategory::dailyScans, sablemere::LogLevel::error,
                   "login item " + std::string(what) + ": " + reason);
}

}  // namespace

void DailyScans::updateLoginItem(bool wasActive) {
    sablemere::assertMainThread("DailyScans::updateLoginItem");
    if (isEnabled_ || showsMenuBarItem_) {
        if (loginItem_.status() != LoginItem::Status::enabled) {
            if (auto registered = loginItem_.registerItem(); !registered) logFailure("not registered", registered.error());
        }
        // Read again, because registering can leave the item waiting for approval. A failed
        // registration is only logged, and the switches stay on.
        setNeedsApproval(loginItem_.status() == LoginItem::Status::requiresApproval);
        refresh();
        if (model_) model_->startObserving();
        return;
    }
    // Anything but notRegistered is removed, so an item still waiting for approval goes too.
    if (loginItem_.status() != LoginItem::Status::notRegistered) {
        if (auto removed = loginItem_.unregister(); !removed) logFailure("not unregistered", removed.error());
    }
    setNeedsApproval(false);
    refresh();
    // The application stops living in the tray: the main window comes back unless it is on screen.
    if (wasActive && usesScheduler_ && !(hasVisibleMainWindow && hasVisibleMainWindow())) OpenMainWindow::call();
}

}  // namespace ferrowind
