/*
 * Shows a fixed row of link buttons that setPlaces() fills, hides or disables for the current list
 * of places. The constructor makes the buttons once and connects them once; a click looks up its
 * place by position in the stored list, then the node by path in the stored tree, and passes the
 * node to the stored callback. Places, tree and callback are replaced together, so a click uses
 * the values of the latest call.
 */
#include "Ferrowind/Results/Views/NotComparedNote.hpp"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>

#include "Ferrowind/HistoryViews/HistoryText.hpp"
#include "Ferrowind/Results/ListPaneTexts.hpp"
#include "Ferrowind/Results/PathText.hpp"
#include "Ferrowind/Platform/LocalizedText.hpp"
#include "Ferrowind/Widgets/ElidedLabel.hpp"
#include "Ferrowind/Widgets/ItemStyle.hpp"
#include "Ferrowind/Widgets/Theme.hpp"
#include "SablemereCore/Scan/ScanTree.hpp"
#include "SablemereCore/Platform/Text.hpp"

namespace ferrowind {

namespace {

// The widest a link's name may be, in the pixels of QFontMetrics::horizontalAdvance; longer names
// are elided.
constexpr int linkWidth = 70;

}  // namespace

NotComparedNote::NotComparedNote(QWidget* parent) : QWidget(parent) {
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(4);
    auto* dot = new QLabel(QStringLiteral("·"), this);
    auto* title = new QLabel(QString::fromStdString(localized("Not compared:")), this);
    row->addWidget(dot);
    row->addWidget(title);
    for (std::size_t index = 0; index < ListPaneTexts::notComparedButtons; ++index) {
        auto* button = new QPushButton(this);
        button->setFlat(true);
        button->setCursor(Qt::PointingHandCursor);
        // A style sheet stops the footer's caption font from reaching the button.
        button->setFont(Theme::font(Theme::TextStyle::caption));
        // A link: the accent colour, no frame.
        button->setStyleSheet(QStringLiteral("QPushButton { border: none; padding: 0px; color: palette(link); }"
                                             "QPushButton:disabled { color: palette(mid); }"));
        // Captured by value: the button remembers its position, not a place, so new places need no
        // new connection.
        const int position = static_cast<int>(index);
        connect(button, &QPushButton::clicked, this, [this, position] {
            // Before the first setPlaces() there are no places, tree or callback, and a click does
            // nothing.
            if (position >= static_cast<int>(places_.size()) || !tree_ || !open_) return;
            if (auto node = tree_->node(places_[static_cast<std::size_t>(position)].path)) open_(*node);
        });
        buttons_.push_back(button);
        row->addWidget(button);
    }
    more_ = new QLabel(this);
    more_->setTextFormat(Qt::PlainText);
    row->addWidget(more_);
    reason_ = new ElidedLabel(Qt::ElideRight, this);
    reason_->setFullText(QString::fromStdString(localized("— read in only one of the scans")));
    // The reason alone has a stretch factor and can elide, so it takes up spare width.
    row->addWidget(reason_, 1);
    for (QLabel* label : {dot, title, more_}) label->setTextFormat(Qt::PlainText);
}

// Holding the shared pointer keeps the tree alive for later clicks, even if the caller drops its
// own.
void NotComparedNote::setPlaces(std::vector<sablemere::SnapshotComparison::ReadByOneScan> places,
                                std::shared_ptr<const sablemere::ScanTree> tree, Open open) {
    places_ = std::move(places);
    tree_ = std::move(tree);
    open_ = std::move(open);
    for (std::size_t index = 0; index < buttons_.size(); ++index) {
        QPushButton* button = buttons_[index];
        // With two places the first two buttons are filled and the rest hidden, so no name from an
        // earlier list stays on screen.
        if (index >= places_.size()) {
            button->hide();
            continue;
        }
        const auto& place = places_[index];
        // Three names share the footer with the list's summary: each is cut to a short width.
        const QString name = QString::fromStdString(sablemere::readableName(lastPathComponent(place.path)));
        const QFontMetrics metrics(button->font());
        const QString shown = metrics.horizontalAdvance(name) <= linkWidth ? name
                                                                          : metrics.elidedText(name, Qt::ElideMiddle, linkWidth);
        button->setText(ItemStyle::literalTitle(shown));
        // The full path, since the visible name is just the last component and may be cut.
        button->setToolTip(ItemStyle::plainToolTip(displayPath(place.path)));
        // A place that the other scan read may have no node in this tree; its name stays readable,
        // but there is nothing to open.
        button->setEnabled(tree_ && tree_->node(place.path).has_value());
        button->show();
    }
    // Takes the number of all places, not of those left over after the buttons.
    const std::string more = ListPaneTexts::morePlacesText(places_.size());
    more_->setText(QString::fromStdString(more));
    more_->setVisible(!more.empty());
}

}  // namespace ferrowind
