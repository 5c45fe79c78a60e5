#pragma once
#include <memory>
#include <optional>
#include <vector>

#include <QWidget>

class QLabel;
class QScrollArea;
class QToolButton;
class QVBoxLayout;

namespace ferrowind {

class AppModel;
class FolderCard;
class FolderCardPopover;
class FolderRailRow;
class VolumeRailRow;

/// The column at the window's leading side: the mounted disks under "Locations" and the favourite folders
/// under "Favorites". It folds to a rail of icons and widens when pinned, hovered or held open, and takes
/// folders dropped on it at the place the drop mark shows. Everything it shows is the model's.
class SourcesSidebar final : public QWidget {
    Q_OBJECT

public:
    static constexpr int expandedWidth = 248;
    static constexpr int foldedWidth = 64;

    explicit SourcesSidebar(AppModel& model, QWidget* parent = nullptr);
    ~SourcesSidebar() override;

    bool isExpanded() const;
    /// Expanded over the content rather than beside it: the sidebar casts its shadow.
    bool isFloating() const;
    const std::vector<VolumeRailRow*>& diskRows() const { return diskRows_; }
    const std::vector<FolderRailRow*>& folderRows() const { return folderRows_; }
    QToolButton* pinButton() const { return pin_; }
    FolderCard* card() const;
    /// The drop target under a point of the sidebar: 0 for the heading, a row's position, or the count of
    /// rows for the strip after the last; none elsewhere.
    std::optional<std::int64_t> dropTarget(QPoint position) const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dragLeaveEvent(QDragLeaveEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    void rebuild();
    void refreshDisks();
    void refreshLayout();
    void refreshDropMark();
    void refreshCard();
    void dragAt(QPoint position, QDropEvent* event);

    AppModel& model_;
    QToolButton* pin_;
    QScrollArea* scroll_;
    QWidget* list_;
    QVBoxLayout* listLayout_;
    QWidget* endStrip_;
    QWidget* dropMark_;
    QLabel* addIcon_;
    QLabel* addText_;
    QLabel* shieldIcon_;
    QLabel* shieldText_;
    std::vector<VolumeRailRow*> diskRows_;
    std::vector<FolderRailRow*> folderRows_;
    std::unique_ptr<FolderCardPopover> card_;
    std::optional<std::int64_t> draggedOver_;
};

}  // namespace ferrowind
