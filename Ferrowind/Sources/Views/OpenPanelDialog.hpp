#pragma once
#include <functional>
#include <optional>

#include <QFileDialog>

#include "Ferrowind/Sources/Views/OpenPanel.hpp"
#include "Ferrowind/Sources/OpenPanelRequest.hpp"

class QLabel;

namespace ferrowind {

/// The open panel's window: Qt's own folder chooser (the desktop's native one has no way to refuse single
/// folders), accept button "Scan", the request's message above the folders. While it confirms a place,
/// the folders inside that place are greyed out, and a path typed into one is refused with the dialog
/// kept open.
class OpenPanelDialog final : public QFileDialog {
    Q_OBJECT

public:
    explicit OpenPanelDialog(const OpenPanelRequest& request, QWidget* parent = nullptr);

    /// The folder the dialog answers, once accepted.
    std::optional<sablemere::FileURL> chosenURL() const;
    const std::optional<OpenPanel::ConfirmationDelegate>& delegate() const { return delegate_; }
    QLabel* messageLabel() const { return message_; }

    /// Shows a refusal; by default a warning box over the dialog. Tests replace it.
    std::function<void(const OpenPanel::Refusal&)> showRefusal;

public slots:
    void accept() override;

private:
    std::optional<OpenPanel::ConfirmationDelegate> delegate_;
    QLabel* message_ = nullptr;
};

}  // namespace ferrowind
