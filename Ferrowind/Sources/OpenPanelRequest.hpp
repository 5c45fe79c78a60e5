#pragma once
#include <functional>
#include <optional>
#include <string>

#include "SablemereCore/Scan/FileURL.hpp"

namespace ferrowind {

/// What the model asks the open panel for.
struct OpenPanelRequest {
    /// The folder the panel starts in; with `confirmsDirectory`, also the one place it confirms.
    std::optional<sablemere::FileURL> directory;
    /// The panel's message line.
    std::string message;
    /// Refuse every folder strictly inside `directory`, so that the grant is the whole place.
    bool confirmsDirectory = false;

    friend bool operator==(const OpenPanelRequest&, const OpenPanelRequest&) = default;
};

/// Called once with the chosen folder, or none when the user cancelled.
using OpenPanelCompletion = std::function<void(std::optional<sablemere::FileURL> chosen)>;
/// Shows the open panel for a request; the model holds one (the real dialog, or a test's stand-in).
using OpenPanelRunner = std::function<void(const OpenPanelRequest& request, OpenPanelCompletion completion)>;

}  // namespace ferrowind
