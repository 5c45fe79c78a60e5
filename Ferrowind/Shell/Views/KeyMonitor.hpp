#pragma once
#include <QObject>
#include <QPointer>

#include "Ferrowind/Model/AppModel.hpp"

namespace ferrowind {

/// Hands every key press of the application's windows to the model's key handler first, with what the
/// handler needs to know of where it was pressed, and swallows the keys the model uses. Installed once on
/// the application and owned by the model.
class KeyMonitor final : public QObject {
    Q_OBJECT
public:
    explicit KeyMonitor(AppModel* model, QObject* parent = nullptr);

    /// Installs a monitor on the running application.
    static KeyMonitor* install(AppModel* model);
    /// What the model's key handler learns of a key pressed in `widget`.
    static AppModel::KeyContext contextFor(const QWidget* widget);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QPointer<AppModel> model_;
};

}  // namespace ferrowind
