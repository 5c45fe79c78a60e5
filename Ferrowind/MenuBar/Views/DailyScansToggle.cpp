/*
 * Shows the daily snapshots' settings and passes the user's choices on to them. A toggled box
 * calls the setter, and refresh() then reads the state back, so the boxes follow the stored choice
 * rather than the click. Changes made elsewhere arrive through the two signals and take the same
 * way.
 */
#include "Ferrowind/MenuBar/Views/DailyScansToggle.hpp"

#include <QCheckBox>
#include <QSignalBlocker>
#include <QVBoxLayout>

#include "Ferrowind/MenuBar/DailyScans.hpp"
#include "Ferrowind/MenuBar/DailyScansToggleContent.hpp"
#include "Ferrowind/MenuBar/Views/DailyScansNotes.hpp"
#include "Ferrowind/Widgets/ItemStyle.hpp"
#include "Ferrowind/Widgets/PlainLabel.hpp"
#include "Ferrowind/Widgets/Theme.hpp"

namespace ferrowind {

namespace {

QString qs(const std::string& text) { return QString::fromStdString(text); }

}  // namespace

DailyScansToggle::DailyScansToggle(DailyScans& daily, std::optional<std::int64_t> dayBytes, QWidget* parent)
    : QWidget(parent), daily_(&daily), dayBytes_(dayBytes) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(4);

    switch_ = new QCheckBox(ItemStyle::literalTitle(DailyScansToggleContent::switchTitle()), this);
    column->addWidget(switch_);
    const QFont callout = Theme::font(Theme::TextStyle::callout);
    explanation_ = new PlainLabel(callout, PlainLabel::Tone::secondary, this);
    explanation_->setWordWrap(true);
    column->addWidget(explanation_);
    cost_ = new PlainLabel(callout, PlainLabel::Tone::secondary, this);
    cost_->setWordWrap(true);
    cost_->setToolTip(qs(DailyScansToggleContent::costToolTip()));
    column->addWidget(cost_);
    menuBarToggle_ = new QCheckBox(ItemStyle::literalTitle(DailyScansToggleContent::menuBarToggleTitle()), this);
    menuBarToggle_->setToolTip(qs(DailyScansToggleContent::menuBarToggleToolTip()));
    column->addWidget(menuBarToggle_);
    // The notes listen to the daily snapshots themselves, so refresh() leaves them alone.
    notes_ = new DailyScansNotes(daily, this);
    column->addWidget(notes_);

    // The controls write nothing themselves: the daily snapshots store the choice and report it back.
    connect(switch_, &QCheckBox::toggled, this, [this](bool on) {
        if (daily_) daily_->setEnabled(on);
        refresh();
    });
    connect(menuBarToggle_, &QCheckBox::toggled, this, [this](bool on) {
        if (daily_) daily_->setShowsMenuBarItem(on);
        refresh();
    });
    connect(&daily, &DailyScans::isEnabledChanged, this, [this] { refresh(); });
    connect(&daily, &DailyScans::showsMenuBarItemChanged, this, [this] { refresh(); });
    // Fills the boxes and texts for the first time; until here the explanation and the cost are
    // empty.
    refresh();
}

void DailyScansToggle::setDayBytes(std::optional<std::int64_t> dayBytes) {
    dayBytes_ = dayBytes;
    refresh();
}

void DailyScansToggle::refresh() {
    // Once the daily snapshots are destroyed the guarded pointer is null, and the group keeps what
    // it last showed.
    if (!daily_) return;
    const DailyScansToggleContent content = DailyScansToggleContent::of(*daily_, dayBytes_);
    {
        // Without the blockers setChecked() would emit toggled, whose handler calls the setter and
        // refresh() again. They end with the braces, so the user's next click is heard.
        const QSignalBlocker blockSwitch(switch_);
        const QSignalBlocker blockToggle(menuBarToggle_);
        switch_->setChecked(content.isEnabled);
        menuBarToggle_->setChecked(content.showsMenuBarItem);
    }
    explanation_->setText(qs(content.explanation));
    // The text is emptied as well as hidden, so no old figure stays in the label when the cost is
    // missing.
    cost_->setText(content.cost ? qs(*content.cost) : QString());
    cost_->setVisible(content.cost.has_value());
}

}  // namespace ferrowind
