#include "Ferrowind/Sources/Views/AccessSheetPresenter.hpp"

#include <QTimer>

#include "Ferrowind/Model/AppModel.hpp"
#include "Ferrowind/Sources/Views/AccessSheet.hpp"

namespace ferrowind {

AccessSheetPresenter::AccessSheetPresenter(AppModel& model, QWidget& window, QObject* parent)
    : QObject(parent), model_(model), window_(window) {
    connect(&model_, &AppModel::accessRequestChanged, this, &AccessSheetPresenter::refresh);
    refresh();
}

AccessSheetPresenter::~AccessSheetPresenter() {
    if (sheet_) sheet_->deleteLater();
}

AccessSheet* AccessSheetPresenter::sheet() const { return sheet_.data(); }

void AccessSheetPresenter::refresh() {
    const auto& request = model_.accessRequest();
    if (!request) {
        // The answer closed it already, or the model withdrew the request: either way it goes.
        if (sheet_ && sheet_->isVisible()) sheet_->reject();
        return;
    }
    if (sheet_) return;
    const QPointer<AppModel> model(&model_);
    auto answer = [model](bool proceeds) {
        if (!model) return;
        model->accessRequestProceeds = proceeds;
        model->setAccessRequest(std::nullopt);
    };
    sheet_ = new AccessSheet(*request, [answer] { answer(true); }, [answer] { answer(false); }, &window_);
    sheet_->setAttribute(Qt::WA_DeleteOnClose);
    sheet_->setWindowModality(Qt::WindowModal);
    // The dismissal runs after the sheet has closed, so that the next window opens over a window without it.
    connect(sheet_, &QDialog::finished, this, [this] {
        sheet_ = nullptr;
        QTimer::singleShot(0, this, &AccessSheetPresenter::dismissed);
    });
    sheet_->open();
}

void AccessSheetPresenter::dismissed() {
    if (model_.accessRequestProceeds) {
        model_.accessRequestProceeds = false;
        model_.resolvePendingConfirmation();
    } else {
        model_.setPendingConfirmation(std::nullopt);
    }
    // A new request that arrived meanwhile gets its own sheet.
    refresh();
}

}  // namespace ferrowind
