/*
 * Keeps one message box in step with the model's alert and carries out the user's answer. A change
 * of the alert leads to a refresh, which closes a box that no longer fits and opens one for the
 * new alert. When the user closes the box, its buttons are turned into an index, the index into an
 * action, and the alert is dismissed by its id. The id of the shown alert ties the two paths
 * together, so an answer cannot act on a later alert.
 */
#include "Ferrowind/Shell/Views/AlertPresenter.hpp"

#include <QAbstractButton>
#include <QMessageBox>
#include <QPushButton>

#include "Ferrowind/Model/AppModel.hpp"
#include "Ferrowind/Platform/LocalizedText.hpp"
#include "Ferrowind/Sources/ScanSource.hpp"
#include "Ferrowind/Widgets/ItemStyle.hpp"

namespace ferrowind {

namespace {

QString qs(const std::string& text) { return QString::fromStdString(text); }

struct ButtonSpec {
    std::string title;
    QMessageBox::ButtonRole role;
};

// The order is a contract: the button that acts comes first, as answered() runs an action for
// index 0 alone, and a reject button comes last.
std::vector<ButtonSpec> buttons(AppAlert::Action action) {
    using Action = AppAlert::Action;
    switch (action) {
    case Action::none: return {{localized("OK"), QMessageBox::RejectRole}};
    case Action::rescan: return {{localized("Rescan"), QMessageBox::AcceptRole}, {localized("Cancel"), QMessageBox::RejectRole}};
    case Action::chooseFolder:
        return {{localized("Choose Folder…"), QMessageBox::AcceptRole}, {localized("Cancel"), QMessageBox::RejectRole}};
    case Action::continueScan:
        return {{localized("Continue"), QMessageBox::AcceptRole}, {localized("Cancel"), QMessageBox::RejectRole}};
    case Action::clearHistory:
        return {{localized("Clear History"), QMessageBox::DestructiveRole}, {localized("Cancel"), QMessageBox::RejectRole}};
    }
    return {{localized("OK"), QMessageBox::RejectRole}};
}

}  // namespace

AlertPresenter::AlertPresenter(AppModel& model, QWidget& window, Actions actions, QObject* parent)
    : QObject(parent), model_(model), window_(window), actions_(std::move(actions)) {
    connect(&model_, &AppModel::alertChanged, this, &AlertPresenter::refresh);
    refresh();
}

AlertPresenter::~AlertPresenter() { close(); }

void AlertPresenter::close() {
    // The pointer also turns null by itself if the window deletes the box as its child.
    if (!box_) return;
    QMessageBox* box = box_;
    box_ = nullptr;
    // Cut off before closing, since close() would otherwise emit finished and have this counted as
    // the user's answer.
    box->disconnect(this);
    box->close();
    box->deleteLater();
}

void AlertPresenter::refresh() {
    const auto& alert = model_.alert();
    const std::optional<QUuid> current = alert ? std::optional<QUuid>(alert->id) : std::nullopt;
    // A signal about the alert already on screen leaves its box alone.
    if (box_ && shown_ == current) return;
    // A replaced alert's box goes without its action; the new one takes its place.
    close();
    shown_ = current;
    if (!alert) return;

    auto* box = new QMessageBox(&window_);
    box->setWindowModality(Qt::WindowModal);
    box->setIcon(QMessageBox::NoIcon);
    box->setTextFormat(Qt::PlainText);
    box->setText(qs(alert->title));
    // The box reads its informative text as markup whatever its text format: the message holds paths.
    box->setInformativeText(ItemStyle::plainToolTip(alert->message));
    const auto specs = buttons(alert->action);
    std::vector<QAbstractButton*> added;
    QPushButton* cancel = nullptr;
    bool destroys = false;
    for (const auto& spec : specs) {
        QPushButton* button = box->addButton(ItemStyle::literalTitle(spec.title), spec.role);
        if (spec.role == QMessageBox::RejectRole) {
            box->setEscapeButton(button);
            cancel = button;
        }
        destroys = destroys || spec.role == QMessageBox::DestructiveRole;
        added.push_back(button);
    }
    // A question whose first answer deletes something takes Return as "Cancel": a stray key, or a key typed
    // for the window behind, must never be the choice that deletes.
    QPushButton* chosen = destroys && cancel   ? cancel
                          : added.empty()       ? nullptr
                                                : static_cast<QPushButton*>(added.front());
    if (chosen) {
        box->setDefaultButton(chosen);
        chosen->setFocus();
    }
    connect(box, &QMessageBox::finished, this, [this, box, added] {
        const auto* clicked = box->clickedButton();
        // The index counts in the order the buttons were added, not in their order on screen. For
        // a question about clearing the history, "Clear History" is 0 and "Cancel" is 1, though
        // "Cancel" is the default; -1 means that no added button was clicked.
        int index = -1;
        for (std::size_t i = 0; i < added.size(); ++i) {
            if (added[i] == clicked) index = static_cast<int>(i);
        }
        answered(index);
    });
    box_ = box;
    // Returns at once; the answer comes later through finished.
    box->open();
}

void AlertPresenter::answered(int buttonIndex) {
    // Copied because an action below may raise a new alert, and the refresh that follows
    // overwrites `shown_`.
    const std::optional<QUuid> held = shown_;
    const auto action = model_.alert() && model_.alert()->id == held ? model_.alert()->action : AppAlert::Action::none;
    QMessageBox* box = box_;
    // Let go before the action runs, so that a refresh during it does not close this box a second
    // time.
    box_ = nullptr;
    if (box) box->deleteLater();
    // Escape, the window's close button and "Cancel" all count as the cancel button: the last one.
    const bool first = buttonIndex == 0 && action != AppAlert::Action::none;
    using Action = AppAlert::Action;
    switch (action) {
    case Action::none: break;
    case Action::rescan:
        if (first && actions_.rescan) actions_.rescan();
        break;
    case Action::chooseFolder:
        if (first && actions_.chooseFolder) actions_.chooseFolder();
        break;
    case Action::clearHistory:
        if (first && actions_.clearHistory) actions_.clearHistory();
        break;
    case Action::continueScan: {
        // Taken out of the model before it is run or dropped, so the question's scan does not stay
        // pending. A refused opening gives up access to its source; a refused rescan has no
        // opening to read, which is why isRescan() is asked before std::get.
        auto pending = model_.pendingScan();
        model_.setPendingScan(std::nullopt);
        if (first) {
            if (pending) model_.runPendingScan(std::move(*pending));
        } else if (pending && !pending->isRescan()) {
            if (const auto& source = std::get<AppModel::Opening>(pending->scan).source) source->stopAccessing();
        }
        break;
    }
    }
    model_.dismissAlert(held);
}

}  // namespace ferrowind
