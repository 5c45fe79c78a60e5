#include "Ferrowind/Results/Views/HelpSheet.hpp"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

#include "Ferrowind/Platform/LocalizedText.hpp"
#include "Ferrowind/Widgets/SheetLayout.hpp"

namespace ferrowind {

HelpSheet::HelpSheet(const std::string& title, const std::vector<std::string>& paragraphs, QWidget* parent)
    : QDialog(parent) {
    setWindowTitle(QString::fromStdString(title));
    auto content = std::make_unique<QWidget>();
    auto* stack = new QVBoxLayout(content.get());
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(10);
    for (const auto& paragraph : paragraphs) {
        auto* label = new QLabel(QString::fromStdString(paragraph), content.get());
        label->setTextFormat(Qt::PlainText);
        label->setWordWrap(true);
        label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
        stack->addWidget(label);
    }
    auto buttons = std::make_unique<QWidget>();
    auto* row = new QHBoxLayout(buttons.get());
    row->setContentsMargins(0, 0, 0, 0);
    row->addWidget(new DoneButton(buttons.get()));
    auto* frame = new SheetLayout(QString::fromStdString(title), std::nullopt, false, std::move(content),
                                  std::move(buttons), nullptr, this);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(frame);
    layout->setSizeConstraint(QLayout::SetFixedSize);
    frame->setFixedWidth(sheetWidth);
}

std::vector<std::string> HelpSheet::sizeHelpParagraphs() {
    return {
        localized("Sizes are estimates of the space allocated to files, taken from macOS file metadata. They aren't a "
                  "promise of how much space deleting something would free."),
        localized("A folder adds up the files inside it. A folder Ferrowind couldn't read in full, itself or "
                  "anything inside it, shows \u201c\u2265\u201d before its size, meaning at least that much, or "
                  "\u201c\u2014\u201d when nothing in it was measured; an item whose size couldn't be read shows "
                  "\u201cUnknown\u201d."),
        localized("APFS clones and hard links share storage, but every path is counted in full, so totals can be "
                  "larger than the space actually used."),
        localized("Logical size is the length of a file's content. For sparse files and cloud-only files it can be "
                  "much larger than the allocated size."),
        localized("The map, its center, the list and the percentages all use the allocated size."),
    };
}

std::vector<std::string> HelpSheet::discrepancyHelpParagraphs() {
    return {
        localized("The scanned total rarely matches the space a volume reports as used. The volume figure also covers "
                  "snapshots, file system metadata and items Ferrowind couldn't read. Clones and hard links can make "
                  "the scanned total larger instead."),
        localized("Ferrowind doesn't turn the difference into a category such as \u201cSystem Data\u201d, because it "
                  "can't tell what the difference consists of."),
    };
}

std::unique_ptr<HelpSheet> HelpSheet::sizeHelp() {
    return std::make_unique<HelpSheet>(localized("How sizes are measured"), sizeHelpParagraphs());
}

std::unique_ptr<HelpSheet> HelpSheet::discrepancyHelp() {
    return std::make_unique<HelpSheet>(localized("Why totals differ"), discrepancyHelpParagraphs());
}

}  // namespace ferrowind
