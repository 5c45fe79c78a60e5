#pragma once
// A state that shows a change badge's folder card where the badge presents it. The card is a window of
// its own, which a grab of the state leaves out: its picture is laid over the state at the card's place.
#include <functional>
#include <memory>

#include <QWidget>

class QLabel;

namespace ferrowind {
class AppModel;
class ChangeBadgeWithCard;
}  // namespace ferrowind

namespace ferrowind::gallery {

class BadgeCardOverlay final : public QWidget {
public:
    /// `badge` finds the badge once the state is laid out.
    BadgeCardOverlay(std::unique_ptr<QWidget> content, AppModel& model, std::function<ChangeBadgeWithCard*()> badge);

protected:
    void showEvent(QShowEvent* event) override;

private:
    void presentCard();

    AppModel& model_;
    std::function<ChangeBadgeWithCard*()> badge_;
    QLabel* card_;
};

}  // namespace ferrowind::gallery
