/*
 * Runs the folder chooser and decides which folders it may answer with. isEnabled() is the one
 * rule: shouldEnable() and validate() both ask it, so what is greyed out and what is refused
 * agree. run() goes through runAdjusted(), which shows the dialog without blocking when there is a
 * window to attach to, and otherwise blocks until it is answered. A caller must therefore cope
 * with a completion that runs before or after the call returns.
 */
#include "Ferrowind/Sources/Views/OpenPanel.hpp"

#include <memory>

#include <QApplication>
#include <QWidget>

#include "Ferrowind/Sources/Views/OpenPanelDialog.hpp"
#include "Ferrowind/Sources/VolumeEntry.hpp"
#include "SablemereCore/Platform/MainExecutor.hpp"

namespace ferrowind {

namespace {

/// The application's identifier names the domain of its own errors.
constexpr std::string_view errorDomain = "ferrowind";

// Both paths compared by isEnabled() take this form, so that a trailing slash does not decide the
// outcome.
std::string standardized(const sablemere::FileURL& url) {
    return std::string(sablemere::withoutTrailingSlashes(sablemere::standardizedPath(url.path)));
}

}  // namespace

bool OpenPanel::isEnabled(const sablemere::FileURL& url, const sablemere::FileURL& location) {
    const std::string path = standardized(url);
    const std::string place = standardized(location);
    // The root needs its own case: the test below looks for a slash right after the place, and in
    // "/home" the character after "/" is "h", so the folder would be let through.
    if (place == "/") return path == "/";
    // For the place "/mnt/disk", "/mnt/disk/a" is refused, while "/mnt/disk" itself, its parent
    // "/mnt" and its neighbour "/mnt/disk2" stay enabled.
    return !(path.size() > place.size() && path.starts_with(place) && path[place.size()] == '/');
}

bool OpenPanel::ConfirmationDelegate::shouldEnable(const sablemere::FileURL& url) const {
    sablemere::assertMainThread("OpenPanel::ConfirmationDelegate::shouldEnable");
    return isEnabled(url, location_);
}

std::optional<OpenPanel::Refusal> OpenPanel::ConfirmationDelegate::validate(const sablemere::FileURL& url) const {
    sablemere::assertMainThread("OpenPanel::ConfirmationDelegate::validate");
    if (isEnabled(url, location_)) return std::nullopt;
    const std::string name = displayName(location_.fileSystemPath());
    return Refusal{std::string(errorDomain), 1, "Go back to \u201c" + name + "\u201d and click Scan.",
                   "This dialog confirms access to \u201c" + name +
                       "\u201d. To give access to only some of its folders, click Cancel and use Choose Folder\u2026"};
}

QWidget* OpenPanel::presentingWindow() {
    if (QWidget* active = QApplication::activeWindow()) return active;
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        // Tool windows, popups and tooltips are passed over, as they are not main windows for a
        // dialog to attach to.
        const Qt::WindowType type = widget->windowType();
        if (widget->isVisible() && type != Qt::Tool && type != Qt::Popup && type != Qt::ToolTip) return widget;
    }
    return nullptr;
}

void OpenPanel::run(const OpenPanelRequest& request, OpenPanelCompletion completion) {
    runAdjusted(request, std::move(completion), {});
}

void OpenPanel::runAdjusted(const OpenPanelRequest& request, OpenPanelCompletion completion,
                            const std::function<void(OpenPanelDialog&)>& adjust) {
    sablemere::assertMainThread("OpenPanel::run");
    QWidget* window = presentingWindow();
    if (window == nullptr) {
        OpenPanelDialog dialog(request);
        if (adjust) adjust(dialog);
        // exec() blocks until the answer, so the dialog can live on the stack and the completion
        // runs before this function returns.
        const bool accepted = dialog.exec() == QDialog::Accepted;
        completion(accepted ? dialog.chosenURL() : std::nullopt);
        return;
    }
    auto* dialog = new OpenPanelDialog(request, window);
    if (adjust) adjust(*dialog);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setWindowModality(Qt::WindowModal);
    // The single-shot connection drops itself when it fires, so the completion runs at most once.
    // The dialog pointer is still valid in the handler, because delete-on-close defers the
    // deletion to the event loop.
    QObject::connect(
        dialog, &QDialog::finished, dialog,
        [dialog, completion = std::move(completion)](int result) {
            completion(result == QDialog::Accepted ? dialog->chosenURL() : std::nullopt);
        },
        Qt::SingleShotConnection);
    // open() returns at once, which is why this dialog is on the heap and deletes itself on
    // closing.
    dialog->open();
}

}  // namespace ferrowind
