#include "Ferrowind/Results/Views/FlagSheet.hpp"

#include <QWidget>

namespace ferrowind {

FlagSheet::FlagSheet(QWidget* owner, Key key, std::function<void()> clear, Make make)
    : QObject(owner), owner_(owner), key_(std::move(key)), clear_(std::move(clear)), make_(std::move(make)) {}

FlagSheet::~FlagSheet() { close(); }

void FlagSheet::close() {
    if (!dialog_) return;
    QDialog* closing = dialog_;
    dialog_ = nullptr;
    shownKey_.reset();
    // The dialog's own end must not clear the flag a second time: it is closed because the flag changed.
    closing->disconnect(this);
    closing->hide();
    closing->deleteLater();
}

void FlagSheet::refresh() {
    const auto key = key_ ? key_() : std::nullopt;
    if (key == shownKey_ && (dialog_ || !key)) return;
    close();
    if (!key || !make_ || !owner_) return;
    auto made = make_();
    if (!made) return;
    QDialog* dialog = made.release();
    dialog->setParent(owner_, Qt::Dialog);
    dialog->setWindowModality(Qt::WindowModal);
    dialog->setAttribute(Qt::WA_DeleteOnClose, false);
    dialog_ = dialog;
    shownKey_ = key;
    connect(dialog, &QDialog::finished, this, [this, dialog] {
        if (dialog_ != dialog) return;
        close();
        if (clear_) clear_();
    });
    dialog->open();
}

}  // namespace ferrowind
