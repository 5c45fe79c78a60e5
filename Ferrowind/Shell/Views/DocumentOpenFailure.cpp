/*
 * Builds a message box with the document's title as its window title and, as its text, a sentence
 * naming the document followed by the opener's explanation of the failure.
 */
#include "Ferrowind/Shell/Views/DocumentOpenFailure.hpp"

#include "Ferrowind/Platform/LocalizedText.hpp"
#include "SablemereCore/Platform/Text.hpp"

namespace ferrowind {

DocumentOpenFailure::DocumentOpenFailure(const std::string& title, const DocumentOpener::Failure& failure, QWidget* parent)
    : QMessageBox(QMessageBox::Information, QString::fromStdString(title), QString(), QMessageBox::Ok, parent) {
    // The location is a path from disk: plain text, and selectable so that it can be copied.
    setTextFormat(Qt::PlainText);
    setTextInteractionFlags(Qt::TextSelectableByMouse);
    setText(QString::fromStdString(localized("\u201c%1\u201d couldn't be opened.", {sablemere::readableName(title)}) + "\n\n" +
                                   DocumentOpener::explanation(failure)));
}

DocumentOpenFailure* DocumentOpenFailure::present(const std::string& title, const DocumentOpener::Failure& failure,
                                               QWidget* parent) {
    auto* box = new DocumentOpenFailure(title, failure, parent);
    // Closing the box deletes it, and open() below returns without waiting for that, so a caller
    // that keeps the returned pointer must expect it to dangle after the close.
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setWindowModality(parent ? Qt::WindowModal : Qt::ApplicationModal);
    box->open();
    return box;
}

}  // namespace ferrowind
