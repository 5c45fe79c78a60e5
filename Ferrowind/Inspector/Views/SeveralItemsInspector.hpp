#pragma once
#include <memory>
#include <vector>

#include <QScrollArea>

#include "Ferrowind/Inspector/SeveralItemsContent.hpp"

class QLabel;
class QPushButton;
class QVBoxLayout;

namespace sablemere {
class ScanTree;
}

namespace ferrowind {

class AppModel;
class FittedLabel;

/// The inspector of a selection of two or more items: how many, where, how much together, the first eight,
/// and the way to show them all in the file manager.
class SeveralItemsInspector final : public QScrollArea {
    Q_OBJECT
public:
    explicit SeveralItemsInspector(AppModel& model, QWidget* parent = nullptr);

    /// Updates in place. The nodes must lie in `tree`.
    void setItems(std::shared_ptr<const sablemere::ScanTree> tree, std::vector<sablemere::NodeID> nodes);

    const SeveralItemsContent& content() const { return content_; }
    QPushButton* revealButton() const { return reveal_; }
    int rowCount() const { return static_cast<int>(rows_.size()); }

private:
    struct Row {
        QWidget* row = nullptr;
        QLabel* icon = nullptr;
        FittedLabel* name = nullptr;
        QLabel* size = nullptr;
    };

    AppModel& model_;
    std::shared_ptr<const sablemere::ScanTree> tree_;
    std::vector<sablemere::NodeID> nodes_;
    SeveralItemsContent content_;
    QLabel* symbol_;
    QLabel* title_;
    QLabel* place_;
    QLabel* total_;
    QPushButton* reveal_;
    QVBoxLayout* rowsLayout_;
    std::vector<Row> rows_;
    QLabel* more_;
};

}  // namespace ferrowind
