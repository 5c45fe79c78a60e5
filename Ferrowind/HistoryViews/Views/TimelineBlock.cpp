/*
 * Shows a volume's used space in one of three forms: the real chart with its header and summary,
 * an example chart with progress dots, or a status text alone. The constructor makes all the
 * widgets once, and from then on refresh shows, hides and fills them. setInputs stores the inputs
 * and calls refresh, which derives a TimelineBlockContent from them and takes the form from that.
 * A choice in the scale menu is only handed to the callback in the inputs; the block does not
 * store it itself.
 */
#include "Ferrowind/HistoryViews/Views/TimelineBlock.hpp"

#include <QActionGroup>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QPainterPath>
#include <QToolButton>
#include <QVBoxLayout>

#include "Ferrowind/HistoryViews/Views/FreeSpaceChart.hpp"
#include "Ferrowind/HistoryViews/FreeSpaceChartContent.hpp"
#include "Ferrowind/Platform/LocalizedText.hpp"
#include "Ferrowind/Widgets/ItemStyle.hpp"
#include "Ferrowind/Widgets/PlainLabel.hpp"
#include "Ferrowind/Widgets/Theme.hpp"

namespace ferrowind {

namespace {

constexpr int spacing = 6;
constexpr int chartHeight = 96;

QString qs(const std::string& text) { return QString::fromStdString(text); }

QLabel* plainLabel(QWidget* parent, Theme::TextStyle style, bool wraps) {
    auto* label = new PlainLabel(Theme::font(style), PlainLabel::Tone::secondary, parent);
    label->setWordWrap(wraps);
    return label;
}

// "Example" in a dashed capsule.
class ExampleBadge final : public QWidget {
public:
    explicit ExampleBadge(QWidget* parent) : QWidget(parent) {
        setFont(Theme::font(Theme::TextStyle::caption2, Theme::Weight::semibold));
        setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    }
    QSize sizeHint() const override {
        const QFontMetrics metrics(font());
        // Leaves 6 on each side and 1 above and below the text; the fixed size policy holds the
        // widget to exactly this.
        return {metrics.horizontalAdvance(text()) + 12, metrics.height() + 2};
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const Theme theme = Theme::of(this);
        QColor outline = theme.primary();
        outline.setAlphaF(0.25f);
        QPen pen(outline, 1, Qt::CustomDashLine);
        pen.setDashPattern({3, 2});
        painter.setPen(pen);
        // Half a pixel inwards, so the pen of width 1 covers whole pixels and is not cut at the
        // widget's edge: 50 by 16 becomes 49 by 15, starting at 0.5.
        const QRectF inside = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        painter.drawRoundedRect(inside, inside.height() / 2, inside.height() / 2);
        painter.setPen(theme.secondary());
        painter.drawText(rect(), Qt::AlignCenter, text());
    }

private:
    static QString text() { return qs(localized("Example")); }
};

// Five dots, the first `filled` of them in the accent colour.
class ProgressDots final : public QWidget {
public:
    explicit ProgressDots(QWidget* parent) : QWidget(parent) { setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed); }
    // Needs no range check, as painting only compares each index with the number: zero or less
    // fills no dot, and the count or more fills them all.
    void setFilled(std::int64_t filled) {
        filled_ = filled;
        update();
    }
    // There is one gap fewer than dots: five dots take 5 * 7 + 4 * 4 = 51 by 7.
    QSize sizeHint() const override { return {count * side + (count - 1) * gap, side}; }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const Theme theme = Theme::of(this);
        QColor empty = theme.secondary();
        empty.setAlphaF(empty.alphaF() * 0.6f);
        const int top = (height() - side) / 2;
        for (int i = 0; i < count; ++i) {
            // The outline adds half a pixel on each side, so a circle 6 wide fills its 7; dot 2
            // starts at 2 * 11 + 0.5 = 22.5.
            const QRectF circle(i * (side + gap) + 0.5, top + 0.5, side - 1, side - 1);
            const bool isFilled = i < filled_;
            painter.setPen(QPen(isFilled ? theme.accent() : empty, 1));
            painter.setBrush(isFilled ? QBrush(theme.accent()) : QBrush(Qt::NoBrush));
            painter.drawEllipse(circle);
        }
    }

private:
    static constexpr int count = TimelineBlockContent::dotCount;
    static constexpr int side = 7;
    static constexpr int gap = 4;
    std::int64_t filled_ = 0;
};

}  // namespace

TimelineBlock::TimelineBlock(QWidget* parent) : QWidget(parent) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(spacing);

    auto* headerRow = new QHBoxLayout();
    // Kept in a member because refresh has to invalidate this nested layout itself.
    headerRow_ = headerRow;
    headerRow->setSpacing(spacing);
    header_ = plainLabel(this, Theme::TextStyle::caption, false);
    scaleButton_ = new QToolButton(this);
    scaleButton_->setPopupMode(QToolButton::InstantPopup);
    scaleButton_->setAutoRaise(true);
    scaleButton_->setFont(Theme::font(Theme::TextStyle::caption2, Theme::Weight::semibold));
    scaleButton_->setCursor(Qt::ArrowCursor);
    change_ = new QLabel(this);
    // Rich text lets the arrow alone be coloured, so whatever refresh puts in here has to be
    // escaped.
    change_->setTextFormat(Qt::RichText);
    change_->setFont(Theme::monospacedDigitFont(Theme::TextStyle::headline));
    badge_ = new ExampleBadge(this);
    headerRow->addWidget(header_, 0, Qt::AlignVCenter);
    headerRow->addWidget(scaleButton_, 0, Qt::AlignVCenter);
    // Takes up the free width, which pushes the change and the badge to the right edge.
    headerRow->addStretch(1);
    headerRow->addSpacing(4);
    headerRow->addWidget(change_, 0, Qt::AlignVCenter);
    headerRow->addWidget(badge_, 0, Qt::AlignVCenter);
    column->addLayout(headerRow);

    chart_ = new FreeSpaceChart(this);
    chart_->setFixedHeight(chartHeight);
    column->addWidget(chart_);

    summary_ = plainLabel(this, Theme::TextStyle::caption, true);
    column->addWidget(summary_);

    // A widget of its own around the dots and their text, so the whole row is shown or hidden in
    // one call.
    progress_ = new QWidget(this);
    auto* progressRow = new QHBoxLayout(progress_);
    progressRow->setContentsMargins(0, 0, 0, 0);
    progressRow->setSpacing(4);
    dots_ = new ProgressDots(progress_);
    progressText_ = plainLabel(progress_, Theme::TextStyle::caption, false);
    progressRow->addWidget(dots_, 0, Qt::AlignVCenter);
    progressRow->addSpacing(4);
    progressRow->addWidget(progressText_, 0, Qt::AlignVCenter);
    progressRow->addStretch(1);
    column->addWidget(progress_);

    caption_ = plainLabel(this, Theme::TextStyle::caption, true);
    column->addWidget(caption_);
    status_ = plainLabel(this, Theme::TextStyle::caption, true);
    column->addWidget(status_);

    // These two calls read or fill the widgets made above, so they have to stay at the end.
    applyColours();
    refresh();
}

void TimelineBlock::setInputs(Inputs inputs) {
    inputs_ = std::move(inputs);
    refresh();
}

// Sets every widget on each call, whatever the form was before, so nothing has to be undone when
// the form changes.
void TimelineBlock::refresh() {
    using Form = TimelineBlockContent::Form;
    TimelineBlockContent content =
        TimelineBlockContent::make(inputs_.timeline, inputs_.showsExample, inputs_.now, inputs_.scaleChoice);
    // Compared before content_ is replaced on the next line; with no menu yet it counts as
    // changed, so the first chart form gets one.
    const bool optionsChanged = content.scaleOptions != content_.scaleOptions || !scaleMenu_;
    content_ = std::move(content);
    const Form form = content_.form;

    header_->setVisible(form != Form::status);
    header_->setText(qs(form == Form::chart ? content_.header : localized("Used space · example")));
    scaleButton_->setVisible(form == Form::chart && content_.showsScaleMenu);
    scaleButton_->setText(ItemStyle::literalTitle(content_.scaleLabel));
    scaleButton_->setToolTip(qs(content_.scaleHelp));
    if (form == Form::chart && optionsChanged) rebuildMenu();

    change_->setVisible(form == Form::chart);
    if (content_.change) {
        const auto parts = content_.change->unknownText();
        const Theme theme = Theme::of(this);
        const QColor tint = content_.change->arrowTint() == ChangeLabel::Tint::grew ? theme.systemRed()
                                                                                  : theme.systemGreen();
        // Only the arrow sits in the coloured span. Each part is escaped on its own, since a "<"
        // in a text would otherwise be read as markup.
        change_->setText(qs(parts.lead).toHtmlEscaped() +
                         QStringLiteral("<span style=\"color:%1\">%2</span>")
                             .arg(tint.name(), qs(parts.arrow).toHtmlEscaped()) +
                         qs(parts.amount).toHtmlEscaped());
    } else {
        change_->setText(qs(content_.steadyText).toHtmlEscaped());
    }
    badge_->setVisible(form == Form::example);

    chart_->setVisible(form != Form::status);
    if (form == Form::chart) {
        // The timeline is dereferenced without a check, so the content may name the chart form
        // only when the inputs hold one.
        chart_->setContent(
            FreeSpaceChartContent::make(*inputs_.timeline, content_.scale, true, false, inputs_.now));
    } else if (form == Form::example) {
        // Fetched once, so the example's dates and its texts follow the same locale.
        const TextLocale locale = TextLocale::current();
        const auto& example = FreeSpaceChartContent::exampleTimeline(inputs_.now, locale.calendar);
        chart_->setContent(FreeSpaceChartContent::make(example, sablemere::VolumeTimeline::Scale::full, false, true,
                                                       inputs_.now, locale));
    }

    summary_->setVisible(form == Form::chart && !content_.summary.empty());
    summary_->setText(qs(content_.summary));
    summary_->setToolTip(qs(content_.summaryToolTip));

    progress_->setVisible(form == Form::example);
    // dots_ is declared with a wider type than ProgressDots, which is local to these sources; the
    // cast holds because the constructor puts a ProgressDots there.
    static_cast<ProgressDots*>(dots_)->setFilled(content_.filledDots);
    progressText_->setText(qs(content_.progressText));
    progress_->setAccessibleName(qs(content_.progressText));
    caption_->setVisible(form == Form::example);
    caption_->setText(qs(content_.caption));

    status_->setVisible(form == Form::status);
    status_->setText(qs(content_.status));
    // Layouts keep the sizes they gave, the header row its own; new texts and another form change them.
    headerRow_->invalidate();
    layout()->invalidate();
    updateGeometry();
}

void TimelineBlock::rebuildMenu() {
    // The old menu may be the one whose action is being handled right now.
    if (scaleMenu_) scaleMenu_->deleteLater();
    scaleMenu_ = new QMenu(this);
    scaleMenu_->addSection(qs(localized("Scale")));
    auto* group = new QActionGroup(scaleMenu_);
    // Ticking one scale unticks the others.
    group->setExclusive(true);
    for (const auto& option : content_.scaleOptions) {
        QAction* action = scaleMenu_->addAction(ItemStyle::literalTitle(option.text));
        action->setCheckable(true);
        action->setChecked(option.isChecked);
        group->addAction(action);
        // The value is copied into the handler because option refers into content_, which a later
        // refresh replaces. The callback is looked up at the click, so it is the one from the
        // latest inputs, and an unset one is skipped.
        connect(action, &QAction::triggered, this, [this, value = option.value] {
            if (inputs_.chooseScale) inputs_.chooseScale(value);
        });
    }
    scaleButton_->setMenu(scaleMenu_);
}

// Wrapped labels grow taller as the block gets narrower, so the height is asked of the layout for
// the width at hand.
int TimelineBlock::heightForWidth(int width) const {
    return layout()->totalHeightForWidth(width);
}

void TimelineBlock::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    // The button's style sheet and the arrow's span both hold colours written out as text, which
    // do not follow the palette; both are written again here.
    if (event->type() == QEvent::PaletteChange) {
        applyColours();
        refresh();
    }
}

void TimelineBlock::applyColours() {
    const Theme theme = Theme::of(this);
    QColor outline = theme.primary();
    // Takes only red, green and blue from the theme's colour and sets its own alpha of 0.15.
    const QString stroke = QStringLiteral("rgba(%1,%2,%3,0.15)").arg(outline.red()).arg(outline.green()).arg(outline.blue());
    // Half the text's height plus 1 for nearly round ends: a font 14 high gives a radius of 8.
    const int radius = scaleButton_->fontMetrics().height() / 2 + 1;
    scaleButton_->setStyleSheet(QStringLiteral("QToolButton { border: 1px solid %1; border-radius: %2px; padding: 0 4px; "
                                               "color: palette(window-text); background: transparent; }"
                                               "QToolButton::menu-indicator { image: none; width: 0; }")
                                    .arg(stroke)
                                    .arg(radius));
}

}  // namespace ferrowind
