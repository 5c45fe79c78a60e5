#pragma once
#include <functional>
#include <string>
#include <vector>

#include <QWidget>

#include "Ferrowind/Inspector/InspectorContent.hpp"

class QGridLayout;
class QLabel;
class QPushButton;

namespace ferrowind {

class AppModel;
class CopyPathButton;
class SizeValue;

/// The three blocks under the sizes: the row that leads to where most of a folder lies, the grid of
/// facts (path, logical size, dates, note) and the buttons that act on the item.
class InspectorDetails final : public QWidget {
    Q_OBJECT
public:
    /// What the blocks' controls ask for; the view binds them to the model.
    struct Actions {
        std::function<void(sablemere::NodeID)> reveal;
        std::function<void()> revealInFileManager;
        std::function<void()> open;
    };

    InspectorDetails(AppModel& model, Actions actions, QWidget* parent = nullptr);

    /// Updates in place.
    void setContent(const InspectorContent& content);

    QPushButton* chainButton() const { return chain_; }
    QPushButton* revealButton() const { return reveal_; }
    QPushButton* openButton() const { return open_; }
    CopyPathButton* copyButton() const { return copy_; }
    /// The labels of the grid's rows as shown, top to bottom.
    std::vector<QString> rowLabels() const;
    /// The value shown beside a label; empty when the row is absent.
    QString rowValue(const QString& label) const;

private:
    struct Row {
        QLabel* label = nullptr;
        QLabel* value = nullptr;
    };
    void setRow(Row& row, const std::optional<std::pair<std::string, std::string>>& text);

    Actions actions_;
    sablemere::NodeID chainTarget_;
    QPushButton* chain_;
    QLabel* chainTitle_;
    QLabel* chainNames_;
    QWidget* grid_;
    QGridLayout* gridLayout_;
    QLabel* pathLabel_;
    QLabel* pathValue_;
    CopyPathButton* copy_;
    QLabel* logicalLabel_;
    SizeValue* logicalValue_;
    std::vector<Row> dates_;
    Row note_;
    QPushButton* reveal_;
    QPushButton* open_;
};

}  // namespace ferrowind
