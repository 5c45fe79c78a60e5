/*
 * Shows the make-up of the folder on screen as a strip of segments, with a header above and a
 * legend below. figures() gathers the paint, the inspected node and the volume's capacity from the
 * model, and refresh() passes the result to the strip, the legend and the header. Hover runs the
 * other way: the strip writes the group under the pointer into the model, whose signal brings a
 * refresh and a repaint with the other groups dimmed. A click on a group calls the action given to
 * the constructor.
 */
#include "Ferrowind/Map/Views/ContentBar.hpp"

#include <QEvent>
#include <QHBoxLayout>
#include <QHelpEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QToolButton>
#include <QToolTip>
#include <QVBoxLayout>

#include "Ferrowind/Map/Views/ContentBarLegend.hpp"
#include "Ferrowind/Widgets/HatchedRectangle.hpp"
#include "Ferrowind/Map/Views/SunburstRenderer.hpp"
#include "Ferrowind/Model/AppModel.hpp"
#include "Ferrowind/Map/ColorTitles.hpp"
#include "Ferrowind/HistoryViews/HistoryText.hpp"
#include "Ferrowind/Map/HoverDetailLines.hpp"
#include "Ferrowind/Model/Navigator.hpp"
#include "Ferrowind/Model/ResultSession.hpp"
#include "Ferrowind/Model/ScanRun.hpp"
#include "Ferrowind/Platform/LocalizedText.hpp"
#include "Ferrowind/Widgets/ItemStyle.hpp"
#include "Ferrowind/Widgets/PlainLabel.hpp"
#include "Ferrowind/Widgets/SymbolIcons.hpp"
#include "Ferrowind/Widgets/Theme.hpp"
#include "Ferrowind/Sources/ScanSource.hpp"
#include "SablemereCore/Maps/ColorMode.hpp"
#include "SablemereCore/Platform/EnglishList.hpp"
#include "SablemereCore/Scan/ScanTree.hpp"

namespace ferrowind {

namespace {

QString qs(const std::string& text) { return QString::fromStdString(text); }

QString bytes(std::int64_t count) { return qs(sablemere::ByteFormat::string(count, currentNumberLocale())); }

/// The bar itself: the segments of the figures, with hover, click and tooltips per segment.
class Strip final : public QWidget {
public:
    // The strip refers to the bar's own actions and to the model, so both have to stay in place
    // while it handles events.
    Strip(ContentBar& bar, AppModel& model, ContentBar::Actions& actions)
        : QWidget(&bar), model_(model), actions_(actions) {
        setFixedHeight(10);
        // Without tracking, Qt sends move events only while a button is held, and hovering would
        // have no effect.
        setMouseTracking(true);
    }

    // Repaints even for equal figures, because the dimming comes from the model's hover, which the
    // figures do not carry.
    void setFigures(ContentBarFigures figures) {
        figures_ = std::move(figures);
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const Theme theme = Theme::of(this);
        QPainterPath clip;
        clip.addRoundedRect(QRectF(rect()), 3, 3);
        // The clip rounds the strip's outer corners, while the filled segments inside it stay
        // rectangular.
        painter.setClipPath(clip);
        const auto& hover = model_.detailHover();
        const auto* hovered = hover ? hover->as<HoverTarget::Category>() : nullptr;
        // The segments are worked out from the current width here and in segmentAt(), so what is
        // drawn and what the pointer hits agree after a resize.
        for (const auto& segment : figures_.segments(width())) {
            const QRectF area(segment.x, 0, segment.width, height());
            using Kind = ContentBarFigures::Segment::Kind;
            switch (segment.kind) {
            case Kind::leading: painter.fillRect(area, SunburstRenderer::qColor(segment.color)); break;
            case Kind::part: {
                // A part is dimmed only when a category is hovered and the part belongs to a
                // different group. A part without a group keeps its full colour.
                const bool dimmed = hovered && segment.group && !(hovered->group == *segment.group);
                painter.fillRect(area, SunburstRenderer::qColor(segment.color, dimmed ? 0.35 : 1.0));
                break;
            }
            case Kind::unaccounted: HatchedRectangle::paint(painter, area, theme.isDark(), theme.primary()); break;
            // Free space is an outline without a fill. The inset of half a pixel keeps the
            // one-pixel line inside its area.
            case Kind::available: {
                QColor ink = theme.primary();
                ink.setAlphaF(0.3);
                QPen pen(ink, 1);
                pen.setDashPattern({3, 2});
                painter.setPen(pen);
                painter.setBrush(Qt::NoBrush);
                painter.drawRoundedRect(area.adjusted(0.5, 0.5, -0.5, -0.5), 2, 2);
                break;
            }
            }
        }
    }

    void mouseMoveEvent(QMouseEvent* event) override { hoverAt(event->position().x()); }

    // Leaving counts as being over no segment, which takes back the hover this strip has set.
    void leaveEvent(QEvent*) override { hoverAt(std::nullopt); }

    void mouseReleaseEvent(QMouseEvent* event) override {
        if (event->button() != Qt::LeftButton) return;
        const auto segment = segmentAt(event->position().x());
        // A click counts only on a part with a group, in a mode with bucket groups and with a
        // callback given; otherwise it does nothing.
        if (segment && segment->group && sablemere::hasBucketGroups(figures_.mode()) && actions_.listLargestFolders) {
            actions_.listLargestFolders(*segment->group);
        }
    }

    // The tip depends on the position along the strip, so it is looked up per event and not set
    // once. Returning true ends the handling even where there is no tip and an earlier one is
    // hidden.
    bool event(QEvent* event) override {
        if (event->type() == QEvent::ToolTip) {
            auto* help = static_cast<QHelpEvent*>(event);
            const QString tip = toolTipAt(help->pos().x());
            if (tip.isEmpty()) QToolTip::hideText();
            // A group may be named by an owner's desktop entry: never read as markup.
            else QToolTip::showText(help->globalPos(), ItemStyle::plainToolTip(tip), this);
            return true;
        }
        return QWidget::event(event);
    }

private:
    // Each segment reaches one pixel past its end, which bridges narrow gaps; where two ranges
    // overlap, the earlier segment wins. A segment at 10 with a width of 20 takes x from 10 up to,
    // but not including, 31.
    std::optional<ContentBarFigures::Segment> segmentAt(double x) const {
        for (const auto& segment : figures_.segments(width())) {
            if (x >= segment.x && x < segment.x + segment.width + 1) return segment;
        }
        return std::nullopt;
    }

    QString toolTipAt(double x) const {
        const auto segment = segmentAt(x);
        if (!segment) return {};
        using Kind = ContentBarFigures::Segment::Kind;
        const auto tree = model_.tree();
        switch (segment->kind) {
        case Kind::leading: return {};
        case Kind::part:
            if (sablemere::hasBucketGroups(figures_.mode()) && segment->group) {
                return qs(title(*segment->group)) + QStringLiteral(": ") + bytes(segment->bytes) +
                       qs(localized(". Click to list its largest folders."));
            }
            return bytes(segment->bytes);
        case Kind::unaccounted:
            // A missing tree is treated like complete coverage here. The wording about access
            // needs a tree whose coverage is known to be incomplete.
            return (!tree || tree->coverage().isComplete() ? qs(localized("Not accounted for by the scan: "))
                                                           : qs(localized("No access: "))) +
                   bytes(segment->bytes);
        case Kind::available: return qs(localized("Available: ")) + bytes(segment->bytes);
        }
        return {};
    }

    // Runs on each move but acts only when the group changes, so moving within a segment leaves
    // the model alone. Going from one group to another makes two calls, a leave and then an enter;
    // going from a group to free space makes only the leave.
    void hoverAt(std::optional<double> x) {
        const auto segment = x ? segmentAt(*x) : std::nullopt;
        std::optional<sablemere::ColorGroup> group;
        if (segment && segment->group && sablemere::hasBucketGroups(figures_.mode())) group = segment->group;
        if (group == hovered_) return;
        if (hovered_) ContentBar::hoverGroup(model_, *hovered_, false);
        hovered_ = group;
        if (hovered_) ContentBar::hoverGroup(model_, *hovered_, true);
    }

    AppModel& model_;
    ContentBar::Actions& actions_;
    ContentBarFigures figures_;
    std::optional<sablemere::ColorGroup> hovered_;
};

// Digits of equal width keep the header from shifting as the figures change.
QLabel* captionLabel(QWidget* parent, bool secondary, bool semibold = false) {
    return new PlainLabel(semibold ? Theme::monospacedDigitFont(Theme::TextStyle::caption, Theme::Weight::semibold)
                                   : Theme::monospacedDigitFont(Theme::TextStyle::caption),
                          secondary ? PlainLabel::Tone::secondary : PlainLabel::Tone::primary, parent);
}

}  // namespace

ContentBar::ContentBar(AppModel& model, Actions actions, QWidget* parent)
    : QWidget(parent), model_(model), actions_(std::move(actions)) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(12, 8, 12, 8);
    layout->setSpacing(6);

    auto* header = new QWidget(this);
    // The fixed height keeps the strip in place when the header switches between the mode's title
    // and the capacity figures.
    header->setFixedHeight(16);
    auto* row = new QHBoxLayout(header);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(4);
    icon_ = new QLabel(header);
    title_ = captionLabel(header, false);
    used_ = captionLabel(header, false, true);
    of_ = captionLabel(header, true);
    scanned_ = captionLabel(header, true);
    why_ = new QToolButton(header);
    why_->setAutoRaise(true);
    why_->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    why_->setIcon(SymbolIcons::icon("info.circle"));
    why_->setIconSize(QSize(12, 12));
    why_->setFont(Theme::font(Theme::TextStyle::caption));
    why_->setText(ItemStyle::literalTitle(localized("Why totals differ")));
    why_->setToolTip(qs(localized("Why the scanned total can differ from the volume's used space")));
    connect(why_, &QToolButton::clicked, this, [this] { model_.setShowsDiscrepancyHelp(true); });
    row->addWidget(icon_);
    row->addWidget(title_);
    row->addWidget(used_);
    row->addWidget(of_);
    row->addStretch(1);
    row->addSpacing(8);
    row->addWidget(scanned_);
    row->addWidget(why_);
    layout->addWidget(header);

    // From here on the member has to be used: the parameter was named differently and has been
    // moved from, and the strip keeps a reference to what it is given.
    strip_ = new Strip(*this, model_, actions_);
    layout->addWidget(strip_);
    legend_ = new ContentBarLegend(model_, {actions_.listLargestFolders, actions_.canFindFolders}, this);
    layout->addWidget(legend_);

    // The loop needs all signals in the list to have the same type, so one with other parameters
    // or from another class has to be connected separately, as the navigator's is below.
    for (auto signal : {&AppModel::sessionChanged, &AppModel::scanChanged, &AppModel::contentChanged,
                        &AppModel::colorModeChanged, &AppModel::colorMapChanged, &AppModel::showsChangesChanged,
                        &AppModel::detailHoverChanged, &AppModel::clockChanged, &AppModel::sourceChanged,
                        &AppModel::folderSearchChanged, &AppModel::folderSearchFocusChanged}) {
        connect(&model_, signal, this, &ContentBar::refresh);
    }
    connect(&model_.navigator(), &Navigator::currentRootChanged, this, &ContentBar::refresh);
    refresh();
}

// Made anew on each call, so nothing can lag behind the model. One refresh() makes the figures
// four times: once directly and once each in scannedText(), accessibleLabel() and
// accessibleValue(). Added cost here counts that often.
ContentBarFigures ContentBar::figures() const {
    const auto tree = model_.tree();
    return ContentBarFigures::make(model_.mapPaint(tree, Theme::isDark(palette())), model_.inspectedNode(),
                                   tree != nullptr, model_.volumeCapacity());
}

// Entering sets the category only in a mode with bucket groups and while the content is uncovered;
// otherwise it clears the hover that was there. Leaving clears the hover only if the model still
// holds this same group, so a late leave from one group does not wipe out a hover on another.
void ContentBar::hoverGroup(AppModel& model, const sablemere::ColorGroup& group, bool isHovering) {
    if (isHovering) {
        if (sablemere::hasBucketGroups(model.colorMode()) && model.isContentUncovered()) {
            model.setDetailHover(HoverTarget::category(group));
        } else {
            model.setDetailHover(std::nullopt);
        }
        return;
    }
    const auto& hover = model.detailHover();
    const auto* category = hover ? hover->as<HoverTarget::Category>() : nullptr;
    if (category && category->group == group) model.setDetailHover(std::nullopt);
}

// Empty without a source. The kind of source is named when coverage is complete or there is no
// tree yet; with incomplete coverage the folders that may be read are listed instead.
QString ContentBar::scopeHelp() const {
    const auto& source = model_.source();
    if (!source) return {};
    const auto tree = model_.tree();
    if (!tree || tree->coverage().isComplete()) {
        switch (source->scope().kind) {
        case sablemere::SourceKind::folder: return qs(localized("Folder"));
        case sablemere::SourceKind::volume: return qs(localized("Entire volume"));
        case sablemere::SourceKind::macData:
            return qs(localized("Data volume (%1)", {source->scope().scanRoot.fileSystemPath()}));
        }
    }
    return qs(localized("Folders Ferrowind may read: %1", {sablemere::EnglishList::joined(model_.partialCoverageNames())}));
}

QString ContentBar::headerText() const {
    const auto made = figures();
    if (!made.hasCapacity) return qs(title(made.mode()));
    // Read without a check below, which relies on hasCapacity being true only when the model has a
    // capacity.
    const auto capacity = model_.volumeCapacity();
    // With a total of 500 and 120 available, 380 are used. Should the available space exceed the
    // total, the result is 0 and not negative. refresh() repeats this sum for its label.
    const std::int64_t used = std::max<std::int64_t>(capacity->total - capacity->available, 0);
    return bytes(used) + QStringLiteral(" ") + qs(localized("of %1 used", {bytes(capacity->total).toStdString()}));
}

QString ContentBar::scannedText() const {
    const auto mode = figures().mode();
    const auto date = model_.resultDate();
    if (!sablemere::usesDates(mode) || !date) return {};
    const auto& calendar = TextLocale::current().calendar;
    // Calendar days are compared, not elapsed time. A scan from 23:50 gets the text at 00:10,
    // after twenty minutes, while one from 08:00 still has none at 22:00 the same day.
    if (calendar.dayNumber(*date) == calendar.dayNumber(model_.now())) return {};
    return qs(localized("Scanned %1", {ageText(*date, model_.now())}));
}

bool ContentBar::showsWhyTotalsDiffer() const { return figures().hasCapacity; }

QString ContentBar::accessibleLabel() const {
    const auto mode = figures().mode();
    return mode == sablemere::ColorMode::contentType ? qs(localized("Content of this folder")) : qs(title(mode));
}

// The content mode and the date modes list each part with its size, separated by commas. The other
// modes give the detail line for the node, or an empty text when there is none.
QString ContentBar::accessibleValue() const {
    const auto made = figures();
    const auto mode = made.mode();
    if (mode == sablemere::ColorMode::contentType || sablemere::usesDates(mode)) {
        QStringList parts;
        for (const auto& part : made.parts) parts << qs(title(part.group)) + QStringLiteral(" ") + bytes(part.bytes);
        return parts.join(QStringLiteral(", "));
    }
    const auto line = hoverDetailLines(made.node, made.paint, model_.now());
    return line ? qs(*line) : QString();
}

// Capacity chooses between two headers in the same row: the used space with its total and the help
// button, or an icon with the mode's title. Visibility is set for both on each call, so a switch
// in either direction leaves nothing behind.
void ContentBar::refresh() {
    ++refreshCount_;
    const auto made = figures();
    const auto mode = made.mode();
    icon_->setVisible(!made.hasCapacity);
    title_->setVisible(!made.hasCapacity);
    used_->setVisible(made.hasCapacity);
    of_->setVisible(made.hasCapacity);
    why_->setVisible(made.hasCapacity);
    if (made.hasCapacity) {
        const auto capacity = model_.volumeCapacity();
        used_->setText(bytes(std::max<std::int64_t>(capacity->total - capacity->available, 0)));
        of_->setText(qs(localized("of %1 used", {bytes(capacity->total).toStdString()})));
    } else {
        const int side = QFontMetrics(title_->font()).height();
        icon_->setPixmap(SymbolIcons::icon(mode == sablemere::ColorMode::contentType ? "square.stack.3d.up" : "paintpalette")
                             .pixmap(side, side));
        title_->setText(qs(title(mode)));
    }
    const QString scanned = scannedText();
    scanned_->setText(scanned);
    // An empty label is hidden so that it takes no place or spacing in the row.
    scanned_->setVisible(!scanned.isEmpty());
    const QString help = ItemStyle::plainToolTip(scopeHelp());
    // All three get the tip, because which of them is visible depends on the capacity.
    for (QWidget* header : {static_cast<QWidget*>(title_), static_cast<QWidget*>(used_), static_cast<QWidget*>(of_)}) {
        header->setToolTip(help);
    }
    // The constructor puts a Strip here, which is what makes the unchecked cast valid. Strip is
    // known only within this source file.
    static_cast<Strip*>(strip_)->setFigures(made);
    legend_->setFigures(made);
    // The strip is painted and holds no text, so the figures reach assistive tools through the
    // bar's name and description.
    setAccessibleName(accessibleLabel());
    setAccessibleDescription(accessibleValue());
}

}  // namespace ferrowind
