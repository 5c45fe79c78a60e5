#pragma once
#include <optional>
#include <string>
#include <string_view>

#include <QUuid>

namespace sablemere {
struct ScopeError;
}

namespace ferrowind {

struct ItemProblem;

/// An alert the application shows. The presenter clears it by its id, so a newer alert survives the
/// dismissal of the one it replaced. Alerts have identity, not value equality.
struct AppAlert {
    /// The action decides the buttons: "OK"; "Rescan"; "Choose Folder…"; "Continue" and "Cancel";
    /// "Clear History" and "Cancel".
    enum class Action { none, rescan, chooseFolder, continueScan, clearHistory };

    QUuid id = QUuid::createUuid();
    std::string title;
    std::string message;
    Action action = Action::none;

    static AppAlert make(std::string title, std::string message, Action action = Action::none) {
        AppAlert alert;
        alert.title = std::move(title);
        alert.message = std::move(message);
        alert.action = action;
        return alert;
    }

    /// Why a chosen place cannot be scanned, named by its display name when known; only "OK".
    static AppAlert scopeError(const sablemere::ScopeError& error, std::optional<std::string_view> placeName);
    /// The alert for an item that failed its check against the disk.
    static AppAlert staleItem(std::string_view name, const ItemProblem& problem);
    /// A change the user made that could not be written to `file` (shown from `home` as "~/…"), for the
    /// system's reason `failure`, and was taken back: `what` names it ("favorites", "alerts").
    static AppAlert notSaved(std::string_view what, std::string_view file, std::string_view home,
                             std::string_view failure);
    /// A change of how the window shows things (colour mode, period, panels) that could not be written to
    /// `file` for `failure`, and still applies until the application quits.
    static AppAlert viewNotSaved(std::string_view file, std::string_view home, std::string_view failure);
};

}  // namespace ferrowind
