/*
 * Keeps a column of labels in step with the daily snapshots' notes by building all of them again
 * at construction and when the waiting disks or the approval change.
 */
#include "Ferrowind/MenuBar/Views/DailyScansNotes.hpp"

#include <QVBoxLayout>

#include "Ferrowind/MenuBar/DailyScans.hpp"
#include "Ferrowind/MenuBar/DailyScansNotesContent.hpp"
#include "Ferrowind/Widgets/PlainLabel.hpp"
#include "Ferrowind/Widgets/Theme.hpp"

namespace ferrowind {

DailyScansNotes::DailyScansNotes(DailyScans& daily, QWidget* parent) : QWidget(parent), daily_(&daily) {
    column_ = new QVBoxLayout(this);
    column_->setContentsMargins(0, 0, 0, 0);
    column_->setSpacing(4);
    connect(&daily, &DailyScans::waitingDisksChanged, this, [this] { refresh(); });
    connect(&daily, &DailyScans::needsApprovalChanged, this, [this] { refresh(); });
    refresh();
}

void DailyScansNotes::refresh() {
    // Deleting a child widget also takes it out of its parent and layout, so only the list of
    // pointers is left to clear.
    for (QLabel* line : lines_) delete line;
    lines_.clear();
    const DailyScansNotesContent content = daily_ ? DailyScansNotesContent::of(*daily_) : DailyScansNotesContent{};
    auto add = [this](const std::string& text) {
        // Names come from disk: plain text, wrapped to grow rather than cut.
        auto* line = new PlainLabel(QString::fromStdString(text), Theme::font(Theme::TextStyle::caption),
                                    PlainLabel::Tone::secondary, this);
        line->setWordWrap(true);
        column_->addWidget(line);
        lines_.push_back(line);
    };
    for (const std::string& note : content.waitingNotes) add(note);
    if (content.approval) add(*content.approval);
    // A hidden widget takes no room in its parent's layout, so an empty set of notes leaves no
    // gap.
    setVisible(!content.isEmpty());
}

}  // namespace ferrowind
