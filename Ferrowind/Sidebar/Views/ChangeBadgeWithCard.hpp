#pragma once
#include <functional>
#include <memory>
#include <optional>

#include <QPointer>
#include <QWidget>

#include "Ferrowind/Sidebar/ChangeBadgeCard.hpp"
#include "Ferrowind/Sidebar/FolderItem.hpp"
#include "Ferrowind/Sidebar/Views/FolderCardPopover.hpp"
#include "Ferrowind/Widgets/FolderChangeBadge.hpp"

namespace ferrowind {

class AppModel;

/// A folder's change badge that shows the folder's card and focuses the changed place while the pointer
/// rests on it. Enabled, it presents the card itself beside the badge; otherwise its container does.
class ChangeBadgeWithCard final : public QWidget {
    Q_OBJECT

public:
    struct Content {
        /// Never stacked: the side by side form.
        FolderChangeBadge::Content badge;
        ChangeBadgeCard card;
        FolderCardPopover::Edge arrowEdge = FolderCardPopover::Edge::bottom;
        /// The folder the card shows, read when the card is presented.
        std::function<std::optional<FolderItem>()> item;
    };

    /// The badge of the folder on screen, standing in the content: its change over the model's comparison,
    /// its path focused, its card from `AppModel::shownFolderItem`. None while that change is not known.
    static std::optional<Content> ofShownFolder(AppModel& model, std::string cardID, FolderCardPopover::Edge arrowEdge);

    explicit ChangeBadgeWithCard(AppModel& model, QWidget* parent = nullptr);
    ~ChangeBadgeWithCard() override;

    void setContent(Content content);
    const ChangeBadgeCard& card() const { return content_.card; }
    FolderChangeBadge& badge() const { return *badge_; }
    /// The badge's own popover; none until the badge first presented it.
    FolderCardPopover* popover() const { return popover_.get(); }

protected:
    void hideEvent(QHideEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void hovered(bool isHovering);
    void refreshPopover();

    QPointer<AppModel> model_;
    Content content_;
    FolderChangeBadge* badge_;
    std::unique_ptr<FolderCardPopover> popover_;
    bool isHovering_ = false;
};

}  // namespace ferrowind
