#pragma once
// A login item that only counts: registering succeeds (or fails with `failure`) and sets the status to
// `afterRegister`, so a test can hold the item at "waits for approval". `FakeLoginDaily` makes daily
// snapshots over it without a scheduler.
#include <memory>
#include <optional>
#include <string>

#include "Ferrowind/MenuBar/DailyScans.hpp"
#include "Ferrowind/MenuBar/LoginItem.hpp"
#include "Ferrowind/Platform/OpenMainWindow.hpp"

namespace ferrowind::testing {

struct FakeLoginItem {
    LoginItem::Status status = LoginItem::Status::enabled;
    LoginItem::Status afterRegister = LoginItem::Status::enabled;
    int registers = 0;
    int unregisters = 0;
    std::optional<std::string> failure;

    LoginItem item() {
        LoginItem made;
        made.status = [this] { return status; };
        made.registerItem = [this]() -> LoginItem::Result {
            ++registers;
            if (failure) return sablemere::Unexpected{*failure};
            status = afterRegister;
            return {};
        };
        made.unregister = [this]() -> LoginItem::Result {
            ++unregisters;
            status = LoginItem::Status::notRegistered;
            return {};
        };
        return made;
    }
};

/// Daily snapshots on a model's defaults with the fake login item; they go before the model does.
struct FakeLoginDaily {
    FakeLoginItem login;
    std::unique_ptr<DailyScans> daily;

    DailyScans& make(AppModel& model, UserDefaults& defaults) {
        daily = std::make_unique<DailyScans>(model, defaults, login.item(), false);
        return *daily;
    }
    ~FakeLoginDaily() {
        OpenMainWindow::set(nullptr);
        daily.reset();
    }
};

}  // namespace ferrowind::testing
