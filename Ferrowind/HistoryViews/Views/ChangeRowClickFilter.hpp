#pragma once
#include <QObject>
#include <QPointer>

namespace ferrowind {

class ChangeFocus;

/// Watches every left press in the application and tells the change focus of a press on the only selected
/// row of a table, so that a second single click can clear the selection. Passes every event on.
class ChangeRowClickFilter : public QObject {
public:
    /// Installs the filter once for the focus; it lives as long as the focus.
    static void install(ChangeFocus* focus);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    explicit ChangeRowClickFilter(ChangeFocus* focus);

    QPointer<ChangeFocus> focus_;
};

}  // namespace ferrowind
