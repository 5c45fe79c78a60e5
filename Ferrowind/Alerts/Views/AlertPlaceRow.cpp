/*
 * Fills one settings row from its own copy of a place: a symbol, the name with an optional disk
 * badge, one label per rule line and an edit button. All widgets get their content in the
 * constructor and nothing updates them afterwards, so new readings need a new row. The button and
 * the context menu both end in callbacks handed in by the owner, except that copying the path goes
 * straight to the model.
 */
#include "Ferrowind/Alerts/Views/AlertPlaceRow.hpp"

#include <QContextMenuEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QVBoxLayout>

#include "Ferrowind/Model/AppModel.hpp"
#include "Ferrowind/Platform/LocalizedText.hpp"
#include "Ferrowind/Widgets/ItemStyle.hpp"
#include "Ferrowind/Widgets/PlainLabel.hpp"
#include "Ferrowind/Widgets/SymbolIcons.hpp"
#include "Ferrowind/Widgets/Theme.hpp"
#include "Ferrowind/Widgets/DiskNumberBadgeView.hpp"

namespace ferrowind {

namespace {

QString qs(const std::string& text) { return QString::fromStdString(text); }

constexpr int symbolWidth = 24;

}  // namespace

AlertPlaceRow::AlertPlaceRow(AppModel& model, AlertsSettingsContent::Place place, std::function<void()> edit,
                             std::function<void()> remove, QWidget* parent)
    : QWidget(parent), model_(model), place_(std::move(place)), edit_(std::move(edit)), remove_(std::move(remove)) {
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 2, 0, 2);
    row->setSpacing(10);

    auto* symbol = new QLabel(this);
    const int side = Theme::pixelSize(Theme::TextStyle::title3);
    symbol->setPixmap(SymbolIcons::tinted(place_.symbol, Theme::of(this).secondary(), side));
    // The fixed width lines the names up from row to row, however wide the symbol is.
    symbol->setFixedWidth(symbolWidth);
    symbol->setAlignment(Qt::AlignCenter);
    symbol->setAccessibleName(QString());
    row->addWidget(symbol, 0, Qt::AlignVCenter);

    auto* column = new QVBoxLayout();
    column->setSpacing(2);
    name_ = new PlainLabel(qs(place_.name), Theme::font(Theme::TextStyle::body), PlainLabel::Tone::primary, this);
    name_->setToolTip(ItemStyle::plainToolTip(place_.tooltip));
    // Ignored drops the label's own width hint, so a long name cannot force the row wider; it gets
    // the space left beside the badge.
    name_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    auto* nameLine = new QHBoxLayout();
    nameLine->setSpacing(6);
    if (place_.diskNumber) nameLine->addWidget(new DiskNumberBadgeView(*place_.diskNumber, 12, this), 0, Qt::AlignVCenter);
    nameLine->addWidget(name_, 1);
    column->addLayout(nameLine);
    for (const auto& line : place_.lines) {
        auto* label = new PlainLabel(qs(line.text), Theme::font(Theme::TextStyle::callout),
                                     line.isExceeded ? PlainLabel::Tone::red : PlainLabel::Tone::secondary, this);
        label->setWordWrap(true);
        column->addWidget(label);
        lines_.push_back(label);
    }
    row->addLayout(column, 1);
    row->addSpacing(8);
    editButton_ = new QPushButton(ItemStyle::literalTitle(localized("Edit\u2026")), this);
    editButton_->setAutoDefault(false);
    row->addWidget(editButton_, 0, Qt::AlignVCenter);
    // Calling an empty std::function throws, so the callback is tested before each use, here and
    // in the menu.
    connect(editButton_, &QPushButton::clicked, this, [this] {
        if (edit_) edit_();
    });
}

std::unique_ptr<QMenu> AlertPlaceRow::makeContextMenu() {
    auto menu = std::make_unique<QMenu>();
    menu->addAction(ItemStyle::literalTitle(localized("Edit\u2026")), this, [this] {
        if (edit_) edit_();
    });
    menu->addAction(ItemStyle::literalTitle(localized("Copy Path")), this, [this] { model_.copyPath(place_.path); });
    menu->addAction(ItemStyle::literalTitle(place_.removeTitle), this, [this] {
        if (remove_) remove_();
    });
    return menu;
}

// exec() runs a nested event loop until the menu closes, and the temporary unique_ptr keeps the
// menu alive for that long. The row may be gone when it returns, so no member may be used after
// it.
void AlertPlaceRow::contextMenuEvent(QContextMenuEvent* event) {
    // The menu is no child of the row: a reading that rebuilds the rows while it is open takes the row, and
    // with it the actions' connections, but not the menu.
    makeContextMenu()->exec(event->globalPos());
}

}  // namespace ferrowind
