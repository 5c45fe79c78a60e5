#include "Ferrowind/Widgets/EmptyStatePage.hpp"

#include <QIcon>
#include <QLabel>
#include <QScrollArea>
#include <QVBoxLayout>

#include "Ferrowind/Widgets/ItemStyle.hpp"

namespace ferrowind {

EmptyStatePage::EmptyStatePage(QWidget* parent) : QWidget(parent) {
    setAutoFillBackground(true);
    setBackgroundRole(QPalette::Base);
    // The page may get less height than its texts need (a short window; the list beside it keeps its own
    // minimum small): it scrolls then, rather than squeeze its labels until their lines are cut.
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* area = new QScrollArea(this);
    area->setFrameShape(QFrame::NoFrame);
    area->setWidgetResizable(true);
    area->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    area->setBackgroundRole(QPalette::Base);
    area->viewport()->setBackgroundRole(QPalette::Base);
    outer->addWidget(area);
    auto* content = new QWidget(area);
    content->setBackgroundRole(QPalette::Base);
    area->setWidget(content);
    auto* layout = new QVBoxLayout(content);
    layout->setContentsMargins(24, 12, 24, 12);
    layout->setSpacing(6);
    layout->addStretch();
    symbol_ = new QLabel(content);
    symbol_->setAlignment(Qt::AlignCenter);
    title_ = new QLabel(content);
    title_->setAlignment(Qt::AlignCenter);
    title_->setTextFormat(Qt::PlainText);
    title_->setWordWrap(true);
    QFont bold = title_->font();
    bold.setBold(true);
    bold.setPointSizeF(bold.pointSizeF() * 1.3);
    title_->setFont(bold);
    description_ = new QLabel(content);
    description_->setAlignment(Qt::AlignCenter);
    description_->setWordWrap(true);
    description_->setTextFormat(Qt::PlainText);
    ItemStyle::setSecondary(description_);
    for (QLabel* label : {symbol_, title_, description_}) layout->addWidget(label);
    // Each action sets its own alignment: a wrapped text among them takes the column's width, as its height
    // is asked for that width (centred as a whole, it would get the height of one line and wrap into two).
    actions_ = new QVBoxLayout;
    actions_->setSpacing(6);
    layout->addLayout(actions_);
    layout->addStretch();
}

void EmptyStatePage::setContent(const QIcon& symbol, const QString& title, const QString& description) {
    symbol_->setPixmap(symbol.pixmap(40, 40));
    title_->setText(title);
    description_->setText(description);
    description_->setVisible(!description.isEmpty());
}

}  // namespace ferrowind
