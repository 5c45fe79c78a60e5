/*
 * Draws a folder's card as one fixed-width column whose parts are built once and then shown or
 * hidden per item. setItem picks a body through bodyOf, and that choice decides which labels get
 * text: the change, chart and footer, the size with a note, or the note alone. Text passes through
 * qs before it reaches a label, and the theme's colours are read again for each item. paintEvent
 * draws just the rounded background; the child widgets draw the rest.
 */
#include "Ferrowind/Sidebar/Views/FolderCard.hpp"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

#include "Ferrowind/HistoryViews/ChangeLabel.hpp"
#include "Ferrowind/Results/CountText.hpp"
#include "Ferrowind/HistoryViews/HistoryText.hpp"
#include "Ferrowind/Results/PathText.hpp"
#include "Ferrowind/Results/SizeText.hpp"
#include "Ferrowind/Platform/LocalizedText.hpp"
#include "Ferrowind/Widgets/ItemStyle.hpp"
#include "Ferrowind/Widgets/SymbolIcons.hpp"
#include "Ferrowind/Widgets/Theme.hpp"
#include "Ferrowind/Widgets/DiskNumberBadge.hpp"
#include "Ferrowind/Sidebar/Views/FolderSizeChart.hpp"
#include "SablemereCore/Platform/Text.hpp"

namespace ferrowind {
namespace {

constexpr int margin = 12;
// 280 - 2 * 12 = 256 pixels. Labels are elided by hand to this width, so it has to match the
// column's margins.
constexpr int contentWidth = FolderCard::cardWidth - 2 * margin;

// Texts here hold folder names: a name's bytes that are not UTF-8 read as "\xff".
QString qs(const std::string& text) { return QString::fromStdString(sablemere::readableName(text)); }
std::string byteText(std::int64_t bytes) { return sablemere::ByteFormat::string(bytes, currentNumberLocale()); }

/// The symbol in the accent colour, with the disk's number beside it when it has one.
class TitleMarks final : public QWidget {
public:
    explicit TitleMarks(QWidget* parent) : QWidget(parent) {}
    void set(const std::string& symbol, std::optional<int> number) {
        symbol_ = symbol;
        number_ = number;
        // 16 for the symbol, 6 for the gap and 12 for the number make 34 pixels; without a number
        // the widget is 16 wide. setItem reads this width to size the title.
        setFixedSize(number ? 16 + 6 + 12 : 16, 16);
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        const Theme theme = Theme::of(this);
        const QPixmap icon = SymbolIcons::icon(symbol_).pixmap(16, 16);
        // Tinted to the accent: the drawn stand-ins follow the text colour.
        QPixmap tinted(icon.size());
        // A new QPixmap has undefined contents, and SourceIn works on the alpha already there, so
        // it starts out transparent.
        tinted.fill(Qt::transparent);
        QPainter tint(&tinted);
        tint.drawPixmap(0, 0, icon);
        // SourceIn keeps the icon's alpha and replaces its colour, so the accent fills the
        // symbol's shape and not the whole square.
        tint.setCompositionMode(QPainter::CompositionMode_SourceIn);
        tint.fillRect(tinted.rect(), theme.accent());
        // Painting on the pixmap has to end before the pixmap is itself drawn.
        tint.end();
        painter.drawPixmap(0, 0, tinted);
        // The number's 12 pixels run from 22 to 34, so their middle is at 28, and 8 is half the
        // height.
        if (number_) DiskNumberBadge::paint(painter, QPointF(16 + 6 + 6, 8), 12, *number_, theme.secondary());
    }

private:
    std::string symbol_;
    std::optional<int> number_;
};

// Plain text keeps a folder name such as "<b>x" from being read as markup, which QLabel would
// otherwise detect by itself.
QLabel* plainLabel(QWidget* parent, Theme::TextStyle style, Theme::Weight weight = Theme::Weight::regular) {
    auto* label = new QLabel(parent);
    label->setTextFormat(Qt::PlainText);
    label->setFont(Theme::monospacedDigitFont(style, weight));
    return label;
}

void setColor(QLabel* label, const QColor& color) {
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, color);
    label->setPalette(palette);
}

}  // namespace

// Every part is created here, whatever the item, so setItem can rely on the pointers. Hidden parts
// take no room in the layout, which lets the three bodies share one column.
FolderCard::FolderCard(QWidget* parent) : QFrame(parent) {
    setFixedWidth(cardWidth);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(margin, margin, margin, margin);
    column->setSpacing(6);

    auto* titleRow = new QHBoxLayout;
    titleRow->setSpacing(6);
    symbol_ = new TitleMarks(this);
    title_ = plainLabel(this, Theme::TextStyle::headline);
    titleRow->addWidget(symbol_);
    titleRow->addWidget(title_, 1);
    column->addLayout(titleRow);
    path_ = plainLabel(this, Theme::TextStyle::caption);
    column->addWidget(path_);

    change_ = new QWidget(this);
    auto* changeRow = new QHBoxLayout(change_);
    changeRow->setContentsMargins(0, 0, 0, 0);
    changeRow->setSpacing(6);
    headline_ = new QLabel(change_);
    // The one rich text label, because its arrow has a colour of its own. Whatever goes into it
    // must be escaped, as setItem does.
    headline_->setTextFormat(Qt::RichText);
    headline_->setFont(Theme::monospacedDigitFont(Theme::TextStyle::title3, Theme::Weight::semibold));
    since_ = plainLabel(change_, Theme::TextStyle::body);
    changeRow->addWidget(headline_, 0, Qt::AlignBaseline);
    changeRow->addWidget(since_, 1, Qt::AlignBaseline);
    column->addWidget(change_);
    chart_ = new FolderSizeChart(this);
    column->addWidget(chart_);
    ends_ = new QWidget(this);
    auto* endsRow = new QHBoxLayout(ends_);
    endsRow->setContentsMargins(0, 0, 0, 0);
    endsRow->setSpacing(8);
    firstEnd_ = plainLabel(ends_, Theme::TextStyle::caption);
    lastEnd_ = plainLabel(ends_, Theme::TextStyle::caption);
    endsRow->addWidget(firstEnd_);
    endsRow->addStretch(1);
    endsRow->addWidget(lastEnd_);
    column->addWidget(ends_);
    divider_ = new QFrame(this);
    divider_->setFrameShape(QFrame::HLine);
    divider_->setFrameShadow(QFrame::Plain);
    column->addWidget(divider_);
    footer_ = plainLabel(this, Theme::TextStyle::caption);
    footer_->setWordWrap(true);
    column->addWidget(footer_);
    size_ = plainLabel(this, Theme::TextStyle::title3, Theme::Weight::semibold);
    column->addWidget(size_);
    note_ = plainLabel(this, Theme::TextStyle::caption);
    note_->setWordWrap(true);
    column->addWidget(note_);
}

// Two points win even when the item has no size. With one point or none the size decides: one
// point and a size give Body::size, one point without a size gives Body::noScan.
FolderCard::Body FolderCard::bodyOf(const FolderItem& item) {
    if (item.points.size() >= 2) return Body::history;
    return item.size ? Body::size : Body::noScan;
}

// No points give two empty texts, and a single point stands at both ends.
std::pair<std::string, std::string> FolderCard::endsText(const FolderItem& item, sablemere::Date now,
                                                         const sablemere::Calendar& calendar) {
    if (item.points.empty()) return {};
    const auto& first = item.points.front();
    const auto& last = item.points.back();
    const std::string lastDay =
        calendar.dayNumber(last.date) == calendar.dayNumber(now) ? localized("Today") : shortDateText(last.date);
    return {shortDateText(first.date) + " · " + byteText(first.size), lastDay + " · " + byteText(last.size)};
}

std::string FolderCard::footerText(const FolderItem& item) {
    std::string text = scanCountText(static_cast<std::int64_t>(item.points.size()));
    if (item.sizeDate) text += " · " + localized("size from the scan of %1", {dateTimeText(*item.sizeDate)});
    return text;
}

void FolderCard::setItem(FolderItem item, sablemere::Date now, const sablemere::Calendar& calendar) {
    item_ = std::move(item);
    const Theme theme = Theme::of(this);
    // symbol_ is declared as a QWidget because TitleMarks is local to this file. The constructor
    // assigns nothing else to it, so the cast holds.
    static_cast<TitleMarks*>(symbol_)->set(item_.symbol, item_.diskNumber);
    // Has to follow set(), which fixes the symbol's width: the title gets 256 - 16 - 6 = 234
    // pixels, or 256 - 34 - 6 = 216 beside a disk number.
    const int titleWidth = contentWidth - symbol_->width() - 6;
    title_->setText(QFontMetrics(title_->font()).elidedText(qs(item_.name), Qt::ElideMiddle, titleWidth));
    // Cut from the left, so the end of a long path, with the folder itself, stays readable.
    path_->setText(QFontMetrics(path_->font()).elidedText(qs(displayPath(item_.path)), Qt::ElideLeft, contentWidth));
    setColor(path_, theme.secondary());

    const Body body = bodyOf(item_);
    const bool history = body == Body::history;
    // The history parts appear and go together; size_ and note_ below take their place.
    for (QWidget* part : {change_, static_cast<QWidget*>(chart_), ends_, static_cast<QWidget*>(divider_),
                          static_cast<QWidget*>(footer_)}) {
        part->setVisible(history);
    }
    size_->setVisible(body == Body::size);
    note_->setVisible(!history);
    setColor(note_, theme.secondary());
    if (history) {
        const ChangeLabel label(item_.change.value_or(0), item_.isUncertain, ChangeLabel::Style::worded);
        const auto parts = label.unknownText();
        const auto tint = label.arrowTint();
        const QColor arrowColor = tint == ChangeLabel::Tint::none ? theme.primary() : ItemStyle::changeTint(tint);
        // The three parts are escaped one by one, so the span around the arrow is the only markup
        // in the headline.
        headline_->setText(qs(parts.lead).toHtmlEscaped() + QStringLiteral("<span style=\"color:%1\">").arg(arrowColor.name()) +
                           qs(parts.arrow).toHtmlEscaped() + QStringLiteral("</span>") + qs(parts.amount).toHtmlEscaped());
        since_->setText(qs(localized("since %1", {shortDateText(item_.points.front().date)})));
        setColor(since_, theme.secondary());
        chart_->setPoints(item_.points);
        const auto [first, last] = endsText(item_, now, calendar);
        firstEnd_->setText(qs(first));
        lastEnd_->setText(qs(last));
        setColor(firstEnd_, theme.secondary());
        setColor(lastEnd_, theme.secondary());
        footer_->setText(qs(footerText(item_)));
        setColor(footer_, theme.tertiary());
        note_->clear();
    } else if (body == Body::size) {
        // bodyOf returns Body::size only for an item with a size, which makes this dereference
        // valid.
        size_->setText(qs(sizeText(*item_.size, item_.sizeStatus, sablemere::NodeKind::directory)));
        note_->setText(qs(localized("One scan in this period; the change shows after the next one.")));
    } else {
        note_->setText(qs(localized("No scan has measured this folder yet.")));
    }
    // The width is fixed, but each body has its own height, so the card must shrink or grow to the
    // parts now visible.
    adjustSize();
}

void FolderCard::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const Theme theme = Theme::of(this);
    painter.setPen(QPen(theme.separator(), 1));
    painter.setBrush(theme.windowBackground());
    // A pen of width 1 is centred on its path. Moving the path in by 0.5 keeps the whole border
    // inside the widget and on full pixels.
    painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 8, 8);
}

}  // namespace ferrowind
