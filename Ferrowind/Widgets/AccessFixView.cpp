/*
 * Builds a popup that explains a measurement warning and offers a rescan, then places it beside
 * the item it belongs to. The constructor stacks explanation, help and button in a fixed width,
 * and `popUp` sizes, positions and shows the result. Closing ends the object's life, so it must be
 * created on the heap and not used afterwards.
 */
#include "Ferrowind/Widgets/AccessFixView.hpp"

#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>

#include "Ferrowind/Platform/LocalizedText.hpp"
#include "Ferrowind/Widgets/InaccessibleHelp.hpp"
#include "Ferrowind/Widgets/ItemStyle.hpp"

namespace ferrowind {

AccessFixView::AccessFixView(const std::string& explanation, const sablemere::InaccessibleSummary& summary,
                             std::function<void()> rescan, QWidget* parent)
    : QFrame(parent, Qt::Popup), rescan_(std::move(rescan)) {
    setAttribute(Qt::WA_DeleteOnClose);
    setFrameShape(QFrame::StyledPanel);
    setFont(ItemStyle::calloutFont(font()));
    setFixedWidth(320);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(14, 14, 14, 14);
    layout->setSpacing(10);

    auto* text = new QLabel(QString::fromStdString(explanation), this);
    text->setObjectName(QStringLiteral("explanation"));
    text->setTextFormat(Qt::PlainText);
    text->setWordWrap(true);
    layout->addWidget(text);

    auto* help = new InaccessibleHelp(this);
    help->setSummary(summary);
    layout->addWidget(help);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    auto* rescanButton = new QPushButton(ItemStyle::literalTitle(QString::fromStdString(localized("Rescan"))), this);
    rescanButton->setObjectName(QStringLiteral("rescan"));
    // After `close()` only the local `rescan` is used, never a member. An empty action just closes
    // the popup.
    connect(rescanButton, &QPushButton::clicked, this, [this] {
        // Closing deletes the popup: the action is taken out first.
        auto rescan = std::move(rescan_);
        close();
        if (rescan) rescan();
    });
    buttons->addWidget(rescanButton);
    layout->addLayout(buttons);
    setLayout(layout);
}

void AccessFixView::popUp(const QRect& anchor) {
    // Must come first: the position below is worked out from the final width and height.
    adjustSize();
    QPoint at(anchor.center().x() - width() / 2, anchor.bottom() + 4);
    if (const QScreen* screen = QGuiApplication::screenAt(anchor.center())) {
        const QRect area = screen->availableGeometry();
        // On a screen from x 0 to 1919, an anchor centred at 1900 asks for 1740 and gets 1919 -
        // 320 = 1599. The inner `max` keeps the bounds in order, as `std::clamp` requires, when
        // the popup is wider than the screen.
        at.setX(std::clamp(at.x(), area.left(), std::max(area.left(), area.right() - width())));
        // No room below: open above the anchor.
        if (at.y() + height() > area.bottom()) at.setY(std::max(area.top(), anchor.top() - 4 - height()));
    }
    move(at);
    show();
}

}  // namespace ferrowind
