#include "Ferrowind/Results/Views/IssuesLabel.hpp"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>

#include "Ferrowind/Platform/LocalizedText.hpp"
#include "Ferrowind/Widgets/ItemStyle.hpp"
#include "Ferrowind/Widgets/SymbolIcons.hpp"
#include "Ferrowind/Widgets/Theme.hpp"

namespace ferrowind {

using Kind = ResultState::ReadIssues::Kind;

IssuesLabel::IssuesLabel(QWidget* parent) : QWidget(parent) {
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(4);
    symbol_ = new QLabel(this);
    symbol_->setFixedSize(16, 16);
    count_ = new QLabel(this);
    count_->setTextFormat(Qt::PlainText);
    count_->setFont(Theme::monospacedDigitFont(Theme::TextStyle::body));
    layout->addWidget(symbol_);
    layout->addWidget(count_);
    setAccessibleName(QString::fromStdString(localized("Issues")));
    refresh();
}

void IssuesLabel::setIssues(const ResultState::ReadIssues& issues) {
    if (issues == issues_) return;
    issues_ = issues;
    refresh();
}

bool IssuesLabel::isProminent(const ResultState::ReadIssues& issues) {
    return (issues.kind == Kind::listed || issues.kind == Kind::counted) && issues.canBeAllowed;
}

std::string IssuesLabel::countText(const ResultState::ReadIssues& issues) {
    switch (issues.kind) {
    case Kind::listed:
    case Kind::counted: return groupedNumber(issues.count);
    case Kind::unknown: return "?";
    case Kind::none: return {};
    }
    return {};
}

std::string IssuesLabel::summary(const ResultState::ReadIssues& issues) {
    switch (issues.kind) {
    case Kind::listed: return localized("Items that couldn't be read: %1", {groupedNumber(issues.count)});
    case Kind::counted:
        return localized("Items that couldn't be read in the saved scan: %1. Rescan to list them.",
                         {groupedNumber(issues.count)});
    case Kind::none: return localized("Every item could be read");
    case Kind::unknown: return localized("Not known for this saved scan. Rescan to see what couldn't be read.");
    }
    return {};
}

std::string IssuesLabel::accessibilityValue(const ResultState::ReadIssues& issues) {
    switch (issues.kind) {
    case Kind::listed:
    case Kind::counted: return groupedNumber(issues.count);
    case Kind::none: return "0";
    case Kind::unknown: return localized("unknown");
    }
    return {};
}

QString IssuesLabel::shownCount() const { return count_->isVisibleTo(this) ? count_->text() : QString(); }

void IssuesLabel::refresh() {
    const Theme theme = Theme::of(this);
    const bool prominent = isProminent(issues_);
    symbol_->setPixmap(SymbolIcons::tinted(prominent ? "exclamationmark.triangle.fill" : "exclamationmark.triangle",
                                           prominent ? theme.systemOrange() : theme.secondary(), 16));
    const auto count = countText(issues_);
    count_->setText(QString::fromStdString(count));
    count_->setVisible(!count.empty());
    setToolTip(ItemStyle::plainToolTip(summary(issues_)));
    setAccessibleDescription(QString::fromStdString(accessibilityValue(issues_)));
}

void IssuesLabel::changeEvent(QEvent* event) {
    if (event->type() == QEvent::PaletteChange) refresh();
    QWidget::changeEvent(event);
}

}  // namespace ferrowind
