/*
 * Stacks a sheet's header, content and button row in one column without gaps, each part bringing
 * its own margins, and gives a button that ends the sheet. The constructor takes over the widgets
 * handed to it and colours the message last; later palette changes colour it again. The button
 * finds what to close by walking up its parents at the click, so it needs no link to the sheet.
 */
#include "Ferrowind/Widgets/SheetLayout.hpp"

#include "Ferrowind/Widgets/ItemStyle.hpp"
#include "Ferrowind/Widgets/Theme.hpp"

#include <QDialog>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace ferrowind {

SheetLayout::SheetLayout(const QString& title, std::optional<QString> message, bool isEdgeToEdge,
                         std::unique_ptr<QWidget> content, std::unique_ptr<QWidget> buttons,
                         std::unique_ptr<QWidget> accessory, QWidget* parent)
    : QWidget(parent) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto* header = new QVBoxLayout;
    header->setSpacing(headerSpacing);
    header->setContentsMargins(margin, margin, margin, isEdgeToEdge ? 0 : headerGap);
    title_ = new QLabel(title, this);
    title_->setObjectName(QStringLiteral("sheetTitle"));
    title_->setTextFormat(Qt::PlainText);
    title_->setFont(Theme::font(Theme::TextStyle::title3, Theme::Weight::semibold));
    title_->setWordWrap(true);
    header->addWidget(title_);
    if (message) {
        message_ = new QLabel(*message, this);
        message_->setObjectName(QStringLiteral("sheetMessage"));
        message_->setTextFormat(Qt::PlainText);
        message_->setWordWrap(true);
        header->addWidget(message_);
    }
    column->addLayout(header);

    auto* body = new QVBoxLayout;
    const int sides = isEdgeToEdge ? 0 : margin;
    body->setContentsMargins(sides, 0, sides, 0);
    if (content) {
        // From here the sheet owns the widget as its Qt parent; the member is a plain pointer for
        // the getter.
        content_ = content.release();
        content_->setParent(this);
        body->addWidget(content_, 1);
    }
    column->addLayout(body, 1);

    auto* row = new QHBoxLayout;
    row->setSpacing(rowSpacing);
    row->setContentsMargins(margin, isEdgeToEdge ? edgeToEdgeBottomGap : margin, margin, margin);
    if (accessory) {
        accessory_ = accessory.release();
        accessory_->setParent(this);
        row->addWidget(accessory_, 0, Qt::AlignVCenter);
    }
    // Added even without an accessory: it takes the spare width, which keeps the buttons at the
    // far end.
    row->addSpacerItem(new QSpacerItem(minimumButtonGap, 0, QSizePolicy::MinimumExpanding, QSizePolicy::Minimum));
    if (buttons) {
        buttons_ = buttons.release();
        buttons_->setParent(this);
        row->addWidget(buttons_, 0, Qt::AlignVCenter);
    }
    column->addLayout(row);
    applyColours();
}

void SheetLayout::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    if (event->type() == QEvent::PaletteChange) applyColours();
}

void SheetLayout::applyColours() {
    if (message_ == nullptr) return;
    QPalette palette = this->palette();
    // Derived from the sheet's palette, not the message's own, which already holds the secondary
    // colour from the call before.
    palette.setColor(QPalette::WindowText, Theme(this->palette()).secondary());
    message_->setPalette(palette);
}

DoneButton::DoneButton(QWidget* parent) : QPushButton(ItemStyle::literalTitle(tr("Done")), parent) {
    setDefault(true);
    setAutoDefault(true);
    connect(this, &QPushButton::clicked, this, [this] {
        // The nearest dialog wins, and accepting it gives its caller the accepted result, which a
        // plain close would not.
        for (QWidget* w = parentWidget(); w != nullptr; w = w->parentWidget()) {
            if (auto* dialog = qobject_cast<QDialog*>(w)) {
                dialog->accept();
                return;
            }
        }
        // Without a dialog the window is closed; a button that is itself the window stays open.
        if (QWidget* top = window(); top != this) top->close();
    });
}

}  // namespace ferrowind
