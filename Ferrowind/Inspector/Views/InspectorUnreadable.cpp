/*
 * Tells the user what could not be read and offers one way on from there. The constructor builds
 * the text, the help and both buttons once; setUnreadable then picks which of them show, with
 * isFull as the main switch. The buttons only forward to the callbacks in actions_.
 */
#include "Ferrowind/Inspector/Views/InspectorUnreadable.hpp"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "Ferrowind/Inspector/Views/InspectorLabels.hpp"
#include "Ferrowind/Platform/LocalizedText.hpp"
#include "Ferrowind/Widgets/InaccessibleHelp.hpp"
#include "Ferrowind/Results/Views/IssuesLabel.hpp"
#include "Ferrowind/Widgets/ItemStyle.hpp"

namespace ferrowind {

InspectorUnreadable::InspectorUnreadable(Actions actions, QWidget* parent) : QWidget(parent), actions_(std::move(actions)) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);
    text_ = InspectorLabels::make(this, Theme::TextStyle::callout, InspectorLabels::Tone::secondary);
    text_->setWordWrap(true);
    layout->addWidget(text_);
    help_ = new InaccessibleHelp(this);
    layout->addWidget(help_);
    auto* buttons = new QHBoxLayout();
    issues_ = new QPushButton(ItemStyle::literalTitle(localized("Show Issues\u2026")), this);
    rescan_ = new QPushButton(ItemStyle::literalTitle(localized("Rescan")), this);
    for (QPushButton* button : {issues_, rescan_}) {
        button->setFont(Theme::font(Theme::TextStyle::callout));
        buttons->addWidget(button);
    }
    buttons->addStretch(1);
    layout->addLayout(buttons);
    connect(issues_, &QPushButton::clicked, this, [this] {
        // Calling an empty std::function throws, so an action the owner left out makes the click
        // do nothing.
        if (actions_.showIssues) actions_.showIssues();
    });
    connect(rescan_, &QPushButton::clicked, this, [this] {
        if (actions_.rescan) actions_.rescan();
    });
}

void InspectorUnreadable::setUnreadable(const InspectorContent::Unreadable& unreadable,
                                        const sablemere::InaccessibleSummary& summary) {
    // A full result brings its own text, which may be absent and then hides the label; otherwise a
    // sentence is made from readIssues, so there is text to show.
    const std::optional<std::string> text =
        unreadable.isFull ? unreadable.text : std::optional<std::string>(IssuesLabel::summary(unreadable.readIssues));
    text_->setVisible(text.has_value());
    InspectorLabels::setText(text_, text.value_or(std::string()));
    help_->setVisible(unreadable.isFull && unreadable.showsHelp);
    // The summary is handed over only when the help shows; hidden help keeps its earlier one.
    if (unreadable.isFull && unreadable.showsHelp) help_->setSummary(summary);
    issues_->setVisible(unreadable.isFull && unreadable.showsIssuesButton);
    // The two buttons exclude each other: the issues button needs isFull, this one needs it to be
    // false.
    rescan_->setVisible(!unreadable.isFull);
    rescan_->setEnabled(unreadable.rescanEnabled);
}

}  // namespace ferrowind
