/*
 * Builds the sheet that prepares the user for the system's windows. The request picks the wording:
 * mayAskAboutProtectedData decides both the introduction and the number of steps, and isRemembered
 * decides the note at the bottom. The constructor puts these parts into a SheetLayout, and the two
 * buttons merely end the dialog. The callbacks run from the finished signal, so each way of
 * closing goes through one place.
 */
#include "Ferrowind/Sources/Views/AccessSheet.hpp"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "Ferrowind/Platform/LocalizedText.hpp"
#include "Ferrowind/Sources/Views/AccessStep.hpp"
#include "Ferrowind/Widgets/PlainLabel.hpp"
#include "Ferrowind/Widgets/SheetLayout.hpp"
#include "Ferrowind/Widgets/Theme.hpp"

namespace ferrowind {
namespace {

QString text(const std::string& value) { return QString::fromStdString(value); }

// Returns the column of steps without a parent, owned by the pointer until the caller hands it on.
// Adding a step to the layout makes it a child of the column, so the raw pointers need no delete.
// The ** pairs in the texts are marks that AccessStep shows as bold.
std::unique_ptr<QWidget> steps(const AccessRequest& request) {
    auto column = std::make_unique<QWidget>();
    auto* layout = new QVBoxLayout(column.get());
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(12);
    layout->addWidget(new AccessStep(1, AccessStep::Thumbnail::openPanel,
                                     text(localized("A window shows %1. Click **Scan**.", {request.place})),
                                     text(localized("There's nothing to select."))));
    // Tests the same flag as message(), which then speaks of two windows; change both together, or
    // the introduction and the numbered steps disagree.
    if (request.mayAskAboutProtectedData) {
        layout->addWidget(new AccessStep(
            2, AccessStep::Thumbnail::privacyAlert,
            text(localized("While scanning, macOS may ask about your library in Apple Music. Click **Allow** to "
                           "include its size.")),
            text(localized("Don't Allow skips it. Other apps' data stays closed, and macOS may say so in a "
                           "notification; the map says what couldn't be read and how to include it."))));
    }
    return column;
}

}  // namespace

QString AccessSheet::message(const AccessRequest& request) {
    if (request.mayAskAboutProtectedData) {
        return text(localized("macOS lets an app read your files only after you confirm it. Two macOS windows may "
                              "come next; here is what to do."));
    }
    return text(localized("macOS lets an app read a disk only after you confirm it. A macOS window comes next; "
                          "here is what to do."));
}

QString AccessSheet::accessoryNote(const AccessRequest& request) {
    if (request.isRemembered) {
        return text(localized("Ferrowind remembers your confirmation: you do this once for each disk. It only reads."));
    }
    return text(localized("Ferrowind only reads, and nothing leaves this Mac."));
}

AccessSheet::AccessSheet(AccessRequest request, std::function<void()> proceed, std::function<void()> cancel,
                         QWidget* parent)
    : QDialog(parent), request_(std::move(request)) {
    // A window-modal sheet blocks its parent window and leaves unrelated windows usable.
    setWindowModality(Qt::WindowModal);
    setWindowTitle(text(request_.title));

    auto buttons = std::make_unique<QWidget>();
    auto* row = new QHBoxLayout(buttons.get());
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(SheetLayout::rowSpacing);
    auto* cancelButton = new QPushButton(QStringLiteral("Cancel"));
    // Push buttons in a dialog are auto-default unless told otherwise, and one with the focus
    // would take over Return. Turning that off here leaves Return to Continue.
    cancelButton->setAutoDefault(false);
    auto* continueButton = new QPushButton(QStringLiteral("Continue"));
    continueButton->setDefault(true);
    row->addWidget(cancelButton);
    row->addWidget(continueButton);
    connect(cancelButton, &QPushButton::clicked, this, &QDialog::reject);
    connect(continueButton, &QPushButton::clicked, this, &QDialog::accept);

    auto note = std::make_unique<PlainLabel>(accessoryNote(request_), Theme::font(Theme::TextStyle::caption),
                                             PlainLabel::Tone::secondary);
    note->setWordWrap(true);

    // The texts come from request_, because the parameter was moved from in the initializer list.
    // The buttons and the note are handed over, so neither pointer may be used after this call.
    frame_ = new SheetLayout(text(request_.title), message(request_), false, steps(request_), std::move(buttons),
                             std::move(note), this);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(frame_);
    setFixedWidth(sheetWidth);

    // Accept, reject, Escape and closing the window all emit finished, and any result but Accepted
    // counts as cancel. The callbacks are moved into the handler and tested first, since calling
    // an empty std::function throws.
    connect(this, &QDialog::finished, this, [proceed = std::move(proceed), cancel = std::move(cancel)](int result) {
        if (result == QDialog::Accepted) {
            if (proceed) proceed();
        } else if (cancel) {
            cancel();
        }
    });
}

}  // namespace ferrowind
