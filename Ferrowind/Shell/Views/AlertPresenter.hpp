#pragma once
#include <functional>
#include <optional>

#include <QMessageBox>
#include <QObject>
#include <QPointer>
#include <QUuid>

class QWidget;

namespace ferrowind {

class AppModel;

/// Shows the model's one alert as a window-modal message box with the buttons of its action. The box
/// closes when the model's alert goes or is replaced (a replaced box runs no action); whichever way the
/// box is closed, the alert it showed is dismissed by its id, so a newer one stays.
class AlertPresenter final : public QObject {
    Q_OBJECT

public:
    /// What the buttons call.
    struct Actions {
        std::function<void()> rescan;
        std::function<void()> chooseFolder;
        std::function<void()> clearHistory;
    };

    AlertPresenter(AppModel& model, QWidget& window, Actions actions, QObject* parent = nullptr);
    ~AlertPresenter() override;

    /// The box on screen; null without one.
    QMessageBox* box() const { return box_; }

private:
    void refresh();
    void close();
    void answered(int buttonIndex);

    AppModel& model_;
    QWidget& window_;
    Actions actions_;
    QPointer<QMessageBox> box_;
    std::optional<QUuid> shown_;
};

}  // namespace ferrowind
