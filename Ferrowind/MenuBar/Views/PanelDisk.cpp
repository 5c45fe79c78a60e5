/*
 * Builds one disk's entry in the tray panel: a clickable row with the disk's figures and, when
 * there is a heading, a line for each place below it. The widgets are created once, in the
 * constructor, from the content it receives. Hover is shared through the model: a place's line
 * reports the pointer under its hover id, the model announces the change, and refreshHover()
 * reveals the copy button whose id matches. This relies on the copy buttons having the same order
 * as the content's places.
 */
#include "Ferrowind/MenuBar/Views/PanelDisk.hpp"

#include <QContextMenuEvent>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QVBoxLayout>

#include "Ferrowind/Widgets/ChangeLabelView.hpp"
#include "Ferrowind/Widgets/GrowthPlaceLabel.hpp"
#include "Ferrowind/MenuBar/Views/PanelRow.hpp"
#include "Ferrowind/Model/AppModel.hpp"
#include "Ferrowind/MenuBar/MenuPanelHover.hpp"
#include "Ferrowind/Platform/LocalizedText.hpp"
#include "Ferrowind/Widgets/CopyPathButton.hpp"
#include "Ferrowind/Widgets/ElidedLabel.hpp"
#include "Ferrowind/Widgets/ItemStyle.hpp"
#include "Ferrowind/Widgets/PlainLabel.hpp"
#include "Ferrowind/Widgets/SymbolIcons.hpp"
#include "Ferrowind/Widgets/Theme.hpp"
#include "Ferrowind/Widgets/CapacityBar.hpp"
#include "Ferrowind/Widgets/DiskNumberBadgeView.hpp"

namespace ferrowind {

namespace {

QString qs(const std::string& text) { return QString::fromStdString(text); }

constexpr int badgeSize = 12;

// A thin bar for the used share of the disk, of fixed height and as wide as the label allows. The
// theme is read on each paint, so its colours follow a palette change.
class UsedBar final : public QWidget {
public:
    UsedBar(double fraction, bool isAlerted, QWidget* parent) : QWidget(parent), fraction_(fraction), isAlerted_(isAlerted) {
        setFixedHeight(5);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        const Theme theme = Theme::of(this);
        CapacityBar::paint(painter, QRectF(rect()), fraction_, isAlerted_ ? theme.systemRed() : theme.accent(), theme);
    }

private:
    double fraction_;
    bool isAlerted_;
};

/// A place's row with its copy control: the whole line holds the hover, so moving onto the control keeps both.
class PlaceLine final : public QWidget {
public:
    PlaceLine(AppModel& model, std::string id, std::string path, QWidget* parent)
        : QWidget(parent), model_(&model), id_(std::move(id)), path_(std::move(path)) {
        // Without tracking, Qt sends move events only while a button is held down.
        setMouseTracking(true);
    }

protected:
    void enterEvent(QEnterEvent* event) override {
        QWidget::enterEvent(event);
        if (model_) hoverMenuPanelRow(*model_, id_, true);
    }
    // Reports the hover again on a move, so the line regains it if the shared hover changed while
    // the pointer stayed inside.
    void mouseMoveEvent(QMouseEvent* event) override {
        QWidget::mouseMoveEvent(event);
        if (model_) hoverMenuPanelRow(*model_, id_, true);
    }
    // Qt sends a parent no leave event when the pointer moves onto one of its children, so this
    // runs only when the pointer leaves the whole line.
    void leaveEvent(QEvent* event) override {
        QWidget::leaveEvent(event);
        if (model_) hoverMenuPanelRow(*model_, id_, false);
    }
    void contextMenuEvent(QContextMenuEvent* event) override {
        QMenu menu(this);
        menu.addAction(ItemStyle::literalTitle(localized("Copy Path")), this, [this] {
            if (model_) model_->copyPath(path_);
        });
        menu.exec(event->globalPos());
    }

private:
    QPointer<AppModel> model_;
    std::string id_;
    std::string path_;
};

PlainLabel* caption(const std::string& text, QWidget* parent) {
    return new PlainLabel(qs(text), Theme::font(Theme::TextStyle::caption), PlainLabel::Tone::secondary, parent);
}

}  // namespace

// `content` has been moved from by the time the body runs, so everything below, makeDiskLabel()
// included, must read content_. The disk row tracks its own hover, while the place rows leave that
// to the line around them.
PanelDisk::PanelDisk(AppModel& model, PanelDiskContent content, std::function<void()> open,
                     std::function<void(const std::string&)> openPlace, QWidget* parent)
    : QWidget(parent), model_(&model), content_(std::move(content)) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(2);
    diskRow_ = new PanelRow(model, content_.hoverID, makeDiskLabel(), std::move(open), PanelRow::Hover::own, this);
    diskRow_->setAccessibleName(qs(content_.accessibleName));
    column->addWidget(diskRow_);
    // The heading decides whether places appear at all: without one, no lines are made even if
    // content_.places has entries, and copyButtons_ stays empty.
    if (content_.placesHeading) {
        auto* heading = caption(*content_.placesHeading, this);
        heading->setContentsMargins(8, 2, 8, 0);
        column->addWidget(heading);
        for (const auto& place : content_.places) column->addWidget(makePlaceLine(place, openPlace));
    }
    connect(&model, &AppModel::menuPanelHoverChanged, this, &PanelDisk::refreshHover);
    // The pointer's row may already be recorded in the model when this entry is built, and no
    // signal would follow to reveal its button.
    refreshHover();
}

// Runs inside the constructor and reads only content_. Parts without a value, such as the number,
// the available space, the bar or the snapshot line, are left out rather than shown empty.
QWidget* PanelDisk::makeDiskLabel() {
    auto* label = new QWidget(this);
    const Theme theme = Theme::of(this);
    auto* column = new QVBoxLayout(label);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(5);

    auto* title = new QHBoxLayout();
    title->setSpacing(6);
    auto* symbol = new QLabel(label);
    // The icon is as tall as the body font, so it lines up with the name beside it.
    const int side = Theme::pixelSize(Theme::TextStyle::body);
    symbol->setPixmap(SymbolIcons::tinted(content_.symbol, theme.secondary(), side));
    title->addWidget(symbol);
    if (content_.number) title->addWidget(new DiskNumberBadgeView(*content_.number, badgeSize, label));
    // The name takes the spare width and is shortened in the middle, so its beginning and end stay
    // readable while the available space keeps its place at the right.
    auto* name = new ElidedLabel(Qt::ElideMiddle, label);
    name->setFont(Theme::font(Theme::TextStyle::body, Theme::Weight::semibold));
    name->setFullText(qs(content_.name));
    title->addWidget(name, 1);
    if (content_.availableText) {
        title->addSpacing(8);
        auto* available =
            new PlainLabel(qs(*content_.availableText), Theme::monospacedDigitFont(Theme::TextStyle::body),
                           content_.isAlerted ? PlainLabel::Tone::red : PlainLabel::Tone::secondary, label);
        available->setObjectName(QStringLiteral("available"));
        title->addWidget(available);
    }
    column->addLayout(title);

    if (content_.usedFraction) column->addWidget(new UsedBar(*content_.usedFraction, content_.isAlerted, label));

    if (!content_.changes.empty()) {
        auto* line = new QHBoxLayout();
        // With no layout spacing, the gaps come from the texts themselves. Two changes give
        // amount, " " and since, then " · ", then the second amount and its since; the separator
        // is skipped before the first.
        line->setSpacing(0);
        const QFont font = Theme::font(Theme::TextStyle::caption);
        for (std::size_t i = 0; i < content_.changes.size(); ++i) {
            if (i > 0) line->addWidget(caption(" · ", label));
            auto* amount = new ChangeLabelView(label);
            amount->setFont(font);
            amount->setChange(content_.changes[i].label);
            line->addWidget(amount);
            line->addWidget(caption(" " + content_.changes[i].since, label));
        }
        // Takes up the remaining width so that the pieces stay together at the left.
        line->addStretch(1);
        column->addLayout(line);
    }
    if (content_.snapshotLine) column->addWidget(caption(*content_.snapshotLine, label));
    return label;
}

// Makes a place's row and its copy button inside one PlaceLine. The line and the row share the
// same hover id, which is also the one refreshHover() compares.
QWidget* PanelDisk::makePlaceLine(const PanelDiskContent::Place& place,
                                  const std::function<void(const std::string&)>& openPlace) {
    auto* line = new PlaceLine(*model_, place.hoverID, place.path, this);
    auto* row = new QHBoxLayout(line);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    // The callback and the path are copied into the lambda, which outlives both references. The
    // test is needed because calling an empty std::function throws.
    auto* placeRow = new PanelRow(*model_, place.hoverID, new GrowthPlaceLabel(place), [openPlace, path = place.path] {
        if (openPlace) openPlace(path);
    }, PanelRow::Hover::byContainer, line);
    placeRow->setToolTip(ItemStyle::plainToolTip(place.toolTip));
    placeRow->setAccessibleName(qs(place.texts.name));
    row->addWidget(placeRow, 1);
    auto* copy = new CopyPathButton(*model_, place.path, false, line);
    row->addWidget(copy, 0, Qt::AlignVCenter);
    placeRows_.push_back(placeRow);
    // Appended once per place in the order of content_.places, so button i belongs to place i.
    copyButtons_.push_back(copy);
    return line;
}

// Counts over the buttons, not the places, since places without a heading have no buttons. If the
// model's hover id equals that of the second of three places, button 1 is revealed and the other
// two are hidden; an id from elsewhere in the panel hides all three.
void PanelDisk::refreshHover() {
    if (!model_) return;
    for (std::size_t i = 0; i < copyButtons_.size(); ++i) {
        copyButtons_[i]->setRevealed(model_->menuPanelHover() == content_.places[i].hoverID);
    }
}

}  // namespace ferrowind
