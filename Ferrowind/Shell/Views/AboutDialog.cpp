/*
 * Builds the About dialog from top to bottom: icon, name, version, summary, licence, a row of
 * document buttons and Close. The version and the licence come from build settings, the documents
 * and the way to open them from the caller. The four text labels carry object names, which are
 * also how the dialog finds them again when it lists its texts.
 */
#include "Ferrowind/Shell/Views/AboutDialog.hpp"

#include <algorithm>

#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "Ferrowind/Platform/LocalizedText.hpp"
#include "Ferrowind/Shell/DocumentOpener.hpp"
#include "Ferrowind/Shell/Views/MainWindow.hpp"
#include "Ferrowind/Widgets/ItemStyle.hpp"
#include "Ferrowind/Widgets/PlainLabel.hpp"
#include "Ferrowind/Widgets/Theme.hpp"

namespace ferrowind {

namespace {

QString qs(const std::string& text) { return QString::fromStdString(text); }

}  // namespace

std::string AboutDialog::summary() { return localized("See what takes the space on your disks and how it changes."); }

std::string AboutDialog::configuredLicence() { return FERROWIND_LICENSE; }

std::string AboutDialog::licenceText(const std::string& licence) {
    // The project states no licence of its own; a package that ships it under one names it in the build.
    return licence.empty() ? localized("No licence is stated for this copy of Ferrowind.")
                           : localized("Licence: %1", {licence});
}

AboutDialog::AboutDialog(std::vector<Document> documents, Open open, QWidget* parent) : QDialog(parent) {
    setWindowTitle(qs(localized("About Ferrowind")));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(24, 20, 24, 16);
    layout->setSpacing(6);
    // Wide enough that a window manager never shortens the title, nor the summary to a column of words.
    setMinimumWidth(std::max(380, fontMetrics().horizontalAdvance(windowTitle()) * 3));

    auto* icon = new QLabel(this);
    icon->setPixmap(MainWindow::applicationIcon().pixmap(64, 64));
    icon->setAlignment(Qt::AlignHCenter);
    layout->addWidget(icon);
    // Adds a centred label whose text can be selected with the mouse, and returns it so that the
    // caller can name it. The names must match those in texts(), which skips a label it cannot
    // find.
    const auto centred = [&](const std::string& text, const QFont& font, PlainLabel::Tone tone) {
        auto* label = new PlainLabel(qs(text), font, tone, this);
        label->setAlignment(Qt::AlignHCenter);
        label->setWordWrap(true);
        label->setTextInteractionFlags(Qt::TextSelectableByMouse);
        layout->addWidget(label);
        return label;
    };
    centred("Ferrowind", Theme::font(Theme::TextStyle::title2, Theme::Weight::bold), PlainLabel::Tone::primary)
        ->setObjectName(QStringLiteral("name"));
    centred(localized("Version %1", {FERROWIND_VERSION}), Theme::font(Theme::TextStyle::body), PlainLabel::Tone::secondary)
        ->setObjectName(QStringLiteral("version"));
    layout->addSpacing(6);
    centred(summary(), Theme::font(Theme::TextStyle::body), PlainLabel::Tone::primary)->setObjectName(QStringLiteral("summary"));
    centred(licenceText(configuredLicence()), Theme::font(Theme::TextStyle::callout), PlainLabel::Tone::secondary)
        ->setObjectName(QStringLiteral("licence"));
    layout->addSpacing(10);

    auto* row = new QHBoxLayout;
    row->setSpacing(8);
    // This stretch and the one after the buttons share the spare width, which keeps the row
    // centred for whatever number of documents.
    row->addStretch();
    for (Document& document : documents) {
        auto* button = new QPushButton(ItemStyle::literalTitle(document.title), this);
        // Push buttons in a dialog are auto-default unless told otherwise; without this, Return
        // could open a document.
        button->setAutoDefault(false);
        button->setToolTip(ItemStyle::plainToolTip(DocumentOpener::locationOf(document.url)));
        // Both captures are copies, because the parameters are gone by the time a button is
        // clicked. An empty `open` makes the click do nothing.
        connect(button, &QPushButton::clicked, this, [open, document] {
            if (open) open(document);
        });
        documentButtons_.push_back(button);
        row->addWidget(button);
    }
    row->addStretch();
    layout->addLayout(row);
    layout->addSpacing(6);

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Close, this);
    // A Close button has the reject role, so its click arrives as rejected and ends the dialog
    // just as Escape does.
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);
}

std::vector<QString> AboutDialog::texts() const {
    std::vector<QString> shown;
    for (const char* name : {"name", "version", "summary", "licence"}) {
        if (const auto* label = findChild<QLabel*>(QString::fromLatin1(name))) shown.push_back(label->text());
    }
    // The buttons follow in the order of the documents given, with the text the button holds, not
    // the document's title as it was passed in.
    for (const QPushButton* button : documentButtons_) shown.push_back(button->text());
    return shown;
}

}  // namespace ferrowind
