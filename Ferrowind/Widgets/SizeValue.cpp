/*
 * Shows a size and, when it is known, the exact byte count on a smaller line below. The second
 * line starts hidden and takes no room until a value brings a count.
 */
#include "Ferrowind/Widgets/SizeValue.hpp"

#include <QLabel>
#include <QVBoxLayout>

#include "Ferrowind/Platform/LocalizedText.hpp"
#include "Ferrowind/Widgets/ItemStyle.hpp"

namespace ferrowind {

SizeValue::SizeValue(QWidget* parent) : QWidget(parent), text_(new QLabel(this)), bytes_(new QLabel(this)) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(1);
    text_->setTextFormat(Qt::PlainText);
    text_->setFont(ItemStyle::monospacedDigits(text_->font()));
    bytes_->setTextFormat(Qt::PlainText);
    bytes_->setFont(ItemStyle::monospacedDigits(ItemStyle::captionFont(bytes_->font())));
    bytes_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    ItemStyle::setSecondary(bytes_);
    layout->addWidget(text_);
    layout->addWidget(bytes_);
    bytes_->hide();
}

// A count of 0 is still a count and shows its line. Without one the line is hidden and its text
// cleared, so the label does not keep the former count.
void SizeValue::setValue(const std::string& text, std::optional<std::int64_t> bytes) {
    text_->setText(QString::fromStdString(text));
    bytes_->setVisible(bytes.has_value());
    bytes_->setText(bytes ? QString::fromStdString(bytesText(*bytes)) : QString());
}

std::string SizeValue::bytesText(std::int64_t bytes) { return localized("%1 bytes", {groupedNumber(bytes)}); }

}  // namespace ferrowind
