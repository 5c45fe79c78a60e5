/*
 * Puts three sheet frames on show in the gallery, each in both appearances. The namespace-scope
 * constants exist for their initializers, which register a name, a size and a function that builds
 * the widget. Each function goes through sheet(), which adds the button row and hands ownership of
 * the content and accessory to the frame.
 */
#include "Gallery/GalleryState.hpp"

#include "Ferrowind/Widgets/SheetLayout.hpp"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QTreeWidget>

namespace ferrowind::gallery {

namespace {

// Cancel goes in first, so Done ends the row with or without it. Adding a button to the layout
// makes row its parent, which then deletes it.
std::unique_ptr<QWidget> buttons(bool withCancel) {
    auto row = std::make_unique<QWidget>();
    auto* layout = new QHBoxLayout(row.get());
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(SheetLayout::rowSpacing);
    if (withCancel) layout->addWidget(new QPushButton(QStringLiteral("Cancel")));
    layout->addWidget(new DoneButton);
    return row;
}

std::unique_ptr<QWidget> helpText() {
    auto label = std::make_unique<QLabel>(QStringLiteral(
        "The total of a folder counts the space its files take on the disk, rounded up to whole blocks. "
        "A file that shares its blocks with another is counted once for each."));
    label->setWordWrap(true);
    label->setTextFormat(Qt::PlainText);
    label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    return label;
}

std::unique_ptr<QWidget> sheet(const QString& title, std::optional<QString> message, bool edgeToEdge,
                               std::unique_ptr<QWidget> content, std::unique_ptr<QWidget> accessory, bool cancel) {
    auto frame = std::make_unique<SheetLayout>(title, std::move(message), edgeToEdge, std::move(content),
                                               buttons(cancel), std::move(accessory));
    // Fills the frame with the palette's background, so gaps between its parts don't depend on
    // what lies behind.
    frame->setAutoFillBackground(true);
    return frame;
}

const bool plain = addInBothAppearances("sheet-frame", QSize(420, 190), [](Fixtures&) {
    return sheet(QStringLiteral("Why totals differ"), std::nullopt, false, helpText(), nullptr, false);
});

const bool withMessage = addInBothAppearances("sheet-frame-message", QSize(480, 260), [](Fixtures&) {
    // Accents, an ampersand and tags in the title show whether the frame prints it literally or
    // reads it as markup.
    return sheet(QStringLiteral("Allow Ferrowind to read “a folder with a very long name — Ünïcödé & <b>not bold</b>”"),
                 QStringLiteral("Ferrowind reads file metadata to measure it and doesn't change your files."),
                 false, helpText(), std::make_unique<QCheckBox>(QStringLiteral("Remember this folder")), true);
});

const bool edgeToEdge = addInBothAppearances("sheet-frame-edge", QSize(480, 300), [](Fixtures&) {
    auto list = std::make_unique<QTreeWidget>();
    list->setHeaderLabels({QStringLiteral("Name"), QStringLiteral("Problem")});
    list->setRootIsDecorated(false);
    // std::pair deduces const char* for literals of any length, which gives the three entries the
    // single type a braced list needs.
    for (const auto& [name, problem] : {std::pair{"Private", "Permission denied"},
                                        std::pair{".cache/secret", "Permission denied"},
                                        std::pair{"Backup drive", "Not found"}}) {
        list->addTopLevelItem(new QTreeWidgetItem({QString::fromUtf8(name), QString::fromUtf8(problem)}));
    }
    // The count in the title is fixed text and has to match the three rows above.
    return sheet(QStringLiteral("3 items couldn't be read"), QStringLiteral("These items are left out of the totals."),
                 true, std::move(list), nullptr, false);
});

}  // namespace

}  // namespace ferrowind::gallery
