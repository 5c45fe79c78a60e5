#pragma once
#include <functional>
#include <optional>

#include <QWidget>

#include "Ferrowind/HistoryViews/TimelineBlockContent.hpp"
#include "SablemereCore/History/VolumeTimeline.hpp"

class QHBoxLayout;
class QLabel;
class QMenu;
class QToolButton;

namespace ferrowind {

class FreeSpaceChart;

/// The foot of a volume card: the used-space chart with its header, scale menu and summary; until the disk has
/// readings on enough days an example chart with progress dots; or a one-line status. Holds nothing of its
/// own: the card hands it the timeline and the scale choice, and a choice goes back through `chooseScale`.
class TimelineBlock final : public QWidget {
    Q_OBJECT
public:
    using Scale = sablemere::VolumeTimeline::Scale;

    struct Inputs {
        std::optional<sablemere::VolumeTimeline> timeline;
        bool showsExample = false;
        sablemere::Date now;
        std::optional<Scale> scaleChoice;
        std::function<void(std::optional<Scale>)> chooseScale;
    };

    explicit TimelineBlock(QWidget* parent = nullptr);

    void setInputs(Inputs inputs);
    const TimelineBlockContent& content() const { return content_; }

    FreeSpaceChart* chart() const { return chart_; }
    QToolButton* scaleButton() const { return scaleButton_; }
    /// Null until the chart form first shows.
    QMenu* scaleMenu() const { return scaleMenu_; }
    QLabel* summaryLabel() const { return summary_; }

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

protected:
    void changeEvent(QEvent* event) override;

private:
    void refresh();
    void rebuildMenu();
    void applyColours();

    Inputs inputs_;
    TimelineBlockContent content_;
    QHBoxLayout* headerRow_ = nullptr;
    QLabel* header_ = nullptr;
    QToolButton* scaleButton_ = nullptr;
    QMenu* scaleMenu_ = nullptr;
    QLabel* change_ = nullptr;
    QWidget* badge_ = nullptr;
    FreeSpaceChart* chart_ = nullptr;
    QLabel* summary_ = nullptr;
    QWidget* progress_ = nullptr;
    QWidget* dots_ = nullptr;
    QLabel* progressText_ = nullptr;
    QLabel* caption_ = nullptr;
    QLabel* status_ = nullptr;
};

}  // namespace ferrowind
