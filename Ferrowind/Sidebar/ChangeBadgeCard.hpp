#pragma once
#include <optional>
#include <string>

namespace ferrowind {

class AppModel;

/// What a folder's change badge does with the folder card and the map: hovering it shows the card
/// `cardID` and focuses `mapPath`; a badge that presents the card itself shows it while the model's card
/// is its own. Keeps no state: which card shows is the model's.
struct ChangeBadgeCard {
    /// The folder's path in the sidebar; a fixed name ("list-header") where one badge stands for the
    /// folder on screen.
    std::string cardID;
    /// The badge presents the card in its own popover; a container that places the card itself passes false.
    bool isEnabled = false;
    /// The badge stands in the window's content rather than in the sidebar: it shows nothing while a side
    /// panel lies over the content.
    bool isInDetail = false;
    /// The place the map and list focus while the badge is hovered; none focuses nothing.
    std::optional<std::string> mapPath;

    /// The pointer entered (`isHovering`) or left the badge: the card first, then the focus.
    void hover(AppModel& model, bool isHovering) const;
    /// The badge's own popover shows now.
    bool isPresented(const AppModel& model) const;
    /// The popover was dismissed by a click elsewhere: the card goes unless another one took its place.
    void dismissed(AppModel& model) const;

    friend bool operator==(const ChangeBadgeCard&, const ChangeBadgeCard&) = default;
};

}  // namespace ferrowind
