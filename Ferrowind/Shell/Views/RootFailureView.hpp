#pragma once
#include <functional>

#include <QWidget>

class QLabel;
class QPushButton;

namespace ferrowind {

class AppModel;

/// The page shown when the last scan couldn't read the chosen place itself: why, the detail the scan
/// reported, and the ways on: try again, choose another folder, or back to the disks.
class RootFailureView final : public QWidget {
    Q_OBJECT

public:
    struct Actions {
        std::function<void()> tryAgain;
        std::function<void()> chooseAnotherFolder;
        std::function<void()> back;
    };

    RootFailureView(AppModel& model, Actions actions, QWidget* parent = nullptr);

    QString titleText() const;
    QString messageText() const;
    QString detailText() const;
    /// The message of the failure's kind, and the scan's detail under it.
    QLabel& messageLabel() const { return *message_; }
    QLabel& detailLabel() const { return *detail_; }
    QPushButton& tryAgainButton() const { return *tryAgain_; }
    QPushButton& chooseButton() const { return *choose_; }
    QPushButton& backButton() const { return *back_; }

private:
    void refresh();

    AppModel& model_;
    QLabel* title_;
    QLabel* message_;
    QLabel* detail_;
    QPushButton* tryAgain_;
    QPushButton* choose_;
    QPushButton* back_;
};

}  // namespace ferrowind
