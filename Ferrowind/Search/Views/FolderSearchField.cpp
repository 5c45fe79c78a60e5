/*
 * Joins the search field to the session and the results table. Typed text goes to the model as a
 * search; the session's query and focus requests come back through follow(). Down and Return go on
 * to the results, where the first row is selected if the session has no selection yet.
 */
#include "Ferrowind/Search/Views/FolderSearchField.hpp"

#include <QAbstractItemView>
#include <QKeyEvent>
#include <QTimer>

#include "Ferrowind/Model/AppModel.hpp"
#include "Ferrowind/Search/FolderSearchSession.hpp"
#include "Ferrowind/Platform/LocalizedText.hpp"
#include "SablemereCore/Platform/MainExecutor.hpp"

namespace ferrowind {

FolderSearchField::FolderSearchField(AppModel& model, QWidget* parent) : QLineEdit(parent), model_(model) {
    const QString title = QString::fromStdString(localized("Folder name"));
    setPlaceholderText(title);
    setAccessibleName(title);
    setClearButtonEnabled(true);
    // Only the user's edits search, the clear button's too (which Qt does not count as an edit); the
    // session's query shown here does not.
    connect(this, &QLineEdit::textChanged, this, [this](const QString& text) {
        if (!showingQuery_) model_.searchFolders(text.toStdString());
    });
}

void FolderSearchField::setSession(std::shared_ptr<FolderSearchSession> session) {
    sablemere::assertMainThread("FolderSearchField::setSession");
    // Without this the old session, which others may still hold, would go on calling follow().
    if (session_) session_->disconnect(this);
    session_ = std::move(session);
    if (session_) {
        connect(session_.get(), &FolderSearchSession::queryChanged, this, &FolderSearchField::follow);
        connect(session_.get(), &FolderSearchSession::focusRequestChanged, this, &FolderSearchField::follow);
    }
    follow();
}

void FolderSearchField::follow() {
    if (!session_) return;
    const QString query = QString::fromStdString(session_->query());
    // setText moves the cursor to the end and clears the undo history, so it is skipped when the
    // text already matches, as when the query is what was just typed.
    if (text() != query) {
        // setText emits textChanged before it returns, so the flag has to be set around the call.
        showingQuery_ = true;
        setText(query);
        showingQuery_ = false;
    }
    if (focusRequest_ == session_->focusRequest()) return;
    // Noted before the focus is taken, so a query change in between doesn't queue it again. The
    // initial -1 differs from a fresh session's 0.
    focusRequest_ = session_->focusRequest();
    QTimer::singleShot(0, this, [field = QPointer<FolderSearchField>(this)] {
        if (field && field->window()) field->setFocus(Qt::OtherFocusReason);
    });
}

void FolderSearchField::keyPressEvent(QKeyEvent* event) {
    const int key = event->key();
    const bool isReturn = key == Qt::Key_Return || key == Qt::Key_Enter;
    if (key != Qt::Key_Down && !isReturn) {
        QLineEdit::keyPressEvent(event);
        return;
    }
    event->accept();
    if (!session_) return;
    if (isReturn && session_->selected()) {
        model_.openSelectedFolder();
        return;
    }
    moveIntoResults();
}

void FolderSearchField::moveIntoResults() {
    if (session_->matches().empty() || !table_ || !table_->isVisible()) return;
    // The first row as the table orders it, which in size order need not be the first match found.
    auto* view = qobject_cast<QAbstractItemView*>(table_.data());
    if (!session_->selected()) {
        if (view != nullptr && view->model() != nullptr && view->model()->rowCount() > 0) {
            // In a FolderSearchResults this selects the row, and its rowSelected then tells the
            // model.
            view->setCurrentIndex(view->model()->index(0, 0));
        } else {
            model_.selectFolderSearchResult(session_->matches().front().id);
        }
    }
    // Also reached with a selection in place, which then stays as it is.
    table_->setFocus(Qt::TabFocusReason);
}

}  // namespace ferrowind
