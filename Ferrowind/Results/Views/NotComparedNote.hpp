#pragma once
#include <functional>
#include <memory>
#include <vector>

#include <QWidget>

#include "SablemereCore/History/SnapshotComparison.hpp"
#include "SablemereCore/Scan/NodeID.hpp"

class QLabel;
class QPushButton;

namespace sablemere {
class ScanTree;
}

namespace ferrowind {

class ElidedLabel;

/// The footer's note on the places below the folder that only one of the two compared scans read: a link
/// for each of the first three, the count of the rest, and why they are not compared.
class NotComparedNote : public QWidget {
    Q_OBJECT
public:
    using Open = std::function<void(sablemere::NodeID)>;

    explicit NotComparedNote(QWidget* parent = nullptr);

    /// A place's link is enabled only when its path names a node of `tree`; a click opens that node.
    void setPlaces(std::vector<sablemere::SnapshotComparison::ReadByOneScan> places,
                   std::shared_ptr<const sablemere::ScanTree> tree, Open open);

    const std::vector<QPushButton*>& buttons() const { return buttons_; }
    QLabel& moreLabel() const { return *more_; }

private:
    std::vector<sablemere::SnapshotComparison::ReadByOneScan> places_;
    std::shared_ptr<const sablemere::ScanTree> tree_;
    Open open_;
    std::vector<QPushButton*> buttons_;
    QLabel* more_;
    ElidedLabel* reason_;
};

}  // namespace ferrowind
