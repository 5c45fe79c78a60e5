/*
 * Lays out a vertically centred page of a warning symbol, three labels and three buttons, and
 * fills the labels from the model. The text methods compute their strings afresh from the model's
 * source and root failure; refresh copies the results into the labels when either changes. The
 * buttons run the functions handed to the constructor. The model is held by reference, so it must
 * outlive the view.
 */
#include "Ferrowind/Widgets/PlainLabel.hpp"
#include "Ferrowind/Shell/Views/RootFailureView.hpp"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "Ferrowind/Model/AppModel.hpp"
#include "Ferrowind/Results/KindText.hpp"
#include "Ferrowind/Platform/LocalizedText.hpp"
#include "Ferrowind/Widgets/ItemStyle.hpp"
#include "Ferrowind/Widgets/SymbolIcons.hpp"
#include "Ferrowind/Widgets/Theme.hpp"
#include "Ferrowind/Sources/ScanSource.hpp"
#include "SablemereCore/Platform/EnglishList.hpp"
#include "SablemereCore/Platform/Text.hpp"

namespace ferrowind {

namespace {

QLabel* centredLabel(QWidget* parent, QFont font, bool secondary) {
    auto* label = new PlainLabel(font, secondary ? PlainLabel::Tone::secondary : PlainLabel::Tone::primary, parent);
    label->setAlignment(Qt::AlignHCenter);
    label->setWordWrap(true);
    return label;
}

}  // namespace

RootFailureView::RootFailureView(AppModel& model, Actions actions, QWidget* parent) : QWidget(parent), model_(model) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(40, 40, 40, 40);
    layout->setSpacing(6);
    // This stretch and the equal one at the end share the spare height, which keeps the block in
    // the middle.
    layout->addStretch(1);

    auto* icon = new QLabel(this);
    icon->setPixmap(SymbolIcons::icon("exclamationmark.triangle").pixmap(44, 44));
    icon->setAlignment(Qt::AlignHCenter);
    layout->addWidget(icon);
    layout->addSpacing(8);
    title_ = centredLabel(this, Theme::font(Theme::TextStyle::title2, Theme::Weight::semibold), false);
    layout->addWidget(title_);
    layout->addSpacing(4);
    // Centred in the layout, each label is as wide as its size hint, and as tall as its text needs at that
    // width: the plain label asks for its maximum width and measures its height there.
    message_ = centredLabel(this, Theme::font(Theme::TextStyle::body), true);
    message_->setMaximumWidth(560);
    layout->addWidget(message_, 0, Qt::AlignHCenter);
    detail_ = centredLabel(this, Theme::font(Theme::TextStyle::caption), true);
    detail_->setMaximumWidth(560);
    layout->addWidget(detail_, 0, Qt::AlignHCenter);
    layout->addSpacing(14);

    auto* buttons = new QHBoxLayout();
    buttons->setSpacing(8);
    buttons->addStretch(1);
    tryAgain_ = new QPushButton(ItemStyle::literalTitle(localized("Try Again")), this);
    choose_ = new QPushButton(ItemStyle::literalTitle(localized("Choose Another Folder…")), this);
    back_ = new QPushButton(ItemStyle::literalTitle(localized("Back")), this);
    for (QPushButton* button : {tryAgain_, choose_, back_}) buttons->addWidget(button);
    buttons->addStretch(1);
    layout->addLayout(buttons);
    layout->addStretch(1);

    // Each slot keeps its own copy of its function, so nothing refers to the Actions argument
    // after construction. Calling an empty std::function would throw, hence the test.
    connect(tryAgain_, &QPushButton::clicked, this, [run = actions.tryAgain] { if (run) run(); });
    connect(choose_, &QPushButton::clicked, this, [run = actions.chooseAnotherFolder] { if (run) run(); });
    connect(back_, &QPushButton::clicked, this, [run = actions.back] { if (run) run(); });
    // The title reads both the source and the failure, so a change of either must refresh the
    // page; the direct call below fills it for the state the model is already in.
    connect(&model_, &AppModel::sourceChanged, this, &RootFailureView::refresh);
    connect(&model_, &AppModel::rootFailureChanged, this, &RootFailureView::refresh);
    refresh();
}

// Names the source, or the failure's places when it lists some: for /data/music and /data/photos
// the last components, music and photos, are joined into one phrase. With neither a source nor
// places the name is empty.
QString RootFailureView::titleText() const {
    std::string name = model_.source() ? model_.source()->displayName() : std::string();
    // A scan of some folders of a disk fails when none of them reads: the disk itself may read well.
    if (const auto& failure = model_.rootFailure(); failure && !failure->places.empty()) {
        std::vector<std::string> names;
        for (const std::string& place : failure->places) {
            names.push_back(sablemere::FileURL::directory(place).lastPathComponent());
        }
        name = sablemere::EnglishList::joined(names);
    }
    return QString::fromStdString(localized("Couldn't scan “%1”", {sablemere::readableName(name)}));
}

QString RootFailureView::messageText() const {
    const auto& failure = model_.rootFailure();
    return failure ? QString::fromStdString(rootMessage(failure->kind)) : QString();
}

QString RootFailureView::detailText() const {
    const auto& failure = model_.rootFailure();
    return failure ? QString::fromStdString(failure->message) : QString();
}

void RootFailureView::refresh() {
    title_->setText(titleText());
    message_->setText(messageText());
    detail_->setText(detailText());
    // A hidden label takes no room in the layout, so an empty detail leaves no blank line.
    detail_->setVisible(!detail_->text().isEmpty());
}

}  // namespace ferrowind
