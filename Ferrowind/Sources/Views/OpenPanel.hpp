#pragma once
#include <functional>
#include <optional>
#include <string>

#include "Ferrowind/Sources/OpenPanelRequest.hpp"
#include "SablemereCore/Scan/FileURL.hpp"

class QWidget;

namespace ferrowind {

class OpenPanelDialog;

/// The one way the user grants access through a dialog: a folder chooser that answers one folder. When it
/// confirms a known place, every folder strictly inside that place is refused, so that the grant is the
/// whole place.
class OpenPanel {
public:
    OpenPanel() = delete;

    /// Why a chosen folder is refused, as the dialog shows it.
    struct Refusal {
        std::string domain;
        int code = 1;
        std::string description;
        std::string recoverySuggestion;
        friend bool operator==(const Refusal&, const Refusal&) = default;
    };

    /// Refuses what lies strictly inside the confirmed place.
    class ConfirmationDelegate {
    public:
        explicit ConfirmationDelegate(sablemere::FileURL location) : location_(std::move(location)) {}
        const sablemere::FileURL& location() const { return location_; }
        bool shouldEnable(const sablemere::FileURL& url) const;
        /// The refusal for a URL that `isEnabled` refuses; none otherwise.
        std::optional<Refusal> validate(const sablemere::FileURL& url) const;

    private:
        sablemere::FileURL location_;
    };

    /// Shows the dialog, window-modal on the active window (else the first visible main window), modal
    /// without one. `completion` runs once: the chosen folder on "Scan", none on Cancel.
    static void run(const OpenPanelRequest& request, OpenPanelCompletion completion);
    /// The same with the dialog changed by `adjust` before it shows (its button, its title).
    static void runAdjusted(const OpenPanelRequest& request, OpenPanelCompletion completion,
                            const std::function<void(OpenPanelDialog&)>& adjust);
    /// The window the dialog attaches to; none when no window is shown.
    static QWidget* presentingWindow();

    /// False for a URL strictly inside `location`; for the location "/", true only for "/" itself. Both
    /// are taken in their standardized form.
    static bool isEnabled(const sablemere::FileURL& url, const sablemere::FileURL& location);
};

}  // namespace ferrowind
