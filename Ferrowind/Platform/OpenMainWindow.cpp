#include "Ferrowind/Platform/OpenMainWindow.hpp"

#include "SablemereCore/Platform/MainExecutor.hpp"

namespace ferrowind {

namespace {

std::function<void()>& action() {
    static std::function<void()> stored;
    return stored;
}

}  // namespace

void OpenMainWindow::set(std::function<void()> newAction) {
    sablemere::assertMainThread("OpenMainWindow::set");
    action() = std::move(newAction);
}

bool OpenMainWindow::isSet() {
    return static_cast<bool>(action());
}

bool OpenMainWindow::call() {
    sablemere::assertMainThread("OpenMainWindow::call");
    // A copy, so that an action which replaces itself keeps running.
    const auto current = action();
    if (!current) return false;
    current();
    return true;
}

}  // namespace ferrowind
