/*
 * Lists the rules the space watch reports as exceeded and builds the list anew when rules or
 * readings change. refresh() makes one clickable row per rule, with its sentence, its reading and
 * a handler that passes the rule's path to the owner's callback. When no row is left, it hides the
 * divider and the widget itself, so a surrounding layout gives them no space.
 */
#include "Ferrowind/Alerts/Views/ExceededAlerts.hpp"

#include <QAbstractButton>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

#include "Ferrowind/Alerts/AlertRuleText.hpp"
#include "Ferrowind/Alerts/SpaceWatch.hpp"
#include "Ferrowind/Model/AppModel.hpp"
#include "Ferrowind/Widgets/PlainLabel.hpp"
#include "Ferrowind/Widgets/SymbolIcons.hpp"
#include "Ferrowind/Widgets/Theme.hpp"

namespace ferrowind {

namespace {

QString qs(const std::string& text) { return QString::fromStdString(text); }

// A row that answers clicks over its whole rectangle; its labels only show.
class RowButton final : public QAbstractButton {
public:
    explicit RowButton(QWidget* parent) : QAbstractButton(parent) {
        setCursor(Qt::PointingHandCursor);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
        // A plain button: its labels read as window text, so the reading keeps its secondary tint instead of
        // taking the button-text colour that a button's children use.
        setBackgroundRole(QPalette::Window);
        setForegroundRole(QPalette::WindowText);
    }
    QSize sizeHint() const override { return layout() ? layout()->sizeHint() : QSize(); }
    // The sentence wraps, so a narrower row needs more height. Passing the question on to the
    // row's layout lets the outer layouts reserve it.
    bool hasHeightForWidth() const override { return layout() && layout()->hasHeightForWidth(); }
    int heightForWidth(int width) const override { return layout()->totalHeightForWidth(width); }

protected:
    // QAbstractButton leaves painting pure virtual. The empty body draws nothing, and the child
    // labels paint themselves.
    void paintEvent(QPaintEvent*) override {}
};

}  // namespace

ExceededAlerts::ExceededAlerts(AppModel& model, std::function<void(const std::string&)> open, QWidget* parent)
    : QWidget(parent), model_(model), open_(std::move(open)) {
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(6);
    // The rows get a layout of their own, so rows added by later refreshes still land above the
    // divider.
    column_ = new QVBoxLayout();
    column_->setSpacing(6);
    outer->addLayout(column_);
    auto* line = new QFrame(this);
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Plain);
    divider_ = line;
    outer->addWidget(divider_);
    SpaceWatch& watch = model_.spaceWatch();
    connect(&watch, &SpaceWatch::rulesChanged, this, &ExceededAlerts::refresh);
    connect(&watch, &SpaceWatch::readingsChanged, this, &ExceededAlerts::refresh);
    refresh();
}

void ExceededAlerts::refresh() {
    // A click handler may cause this refresh through open_, so the rows are deleted later, once
    // the sender's signal has returned.
    for (QAbstractButton* row : rows_) row->deleteLater();
    rows_.clear();
    SpaceWatch& watch = model_.spaceWatch();
    const auto exceeded = watch.exceededRules();
    const Theme theme = Theme::of(this);
    for (const auto& rule : exceeded) {
        auto* row = new RowButton(this);
        auto* line = new QHBoxLayout(row);
        line->setContentsMargins(0, 0, 0, 0);
        line->setSpacing(6);
        auto* symbol = new QLabel(row);
        const int side = Theme::pixelSize(Theme::TextStyle::body);
        symbol->setPixmap(SymbolIcons::tinted("exclamationmark.triangle.fill", theme.systemRed(), side));
        line->addWidget(symbol, 0, Qt::AlignTop);
        auto* texts = new QVBoxLayout();
        texts->setSpacing(1);
        auto* sentence = new PlainLabel(qs(ruleSentence(rule, watch.placeName(rule.path))),
                                        Theme::font(Theme::TextStyle::body), PlainLabel::Tone::primary, row);
        sentence->setWordWrap(true);
        // A rule can be listed without a stored reading. The empty optional then goes to
        // readingText(), which still supplies the text of the line.
        const auto found = watch.readings().find(rule.id);
        std::optional<sablemere::AlertReading> reading;
        if (found != watch.readings().end()) reading = found->second;
        auto* value = new PlainLabel(qs(readingText(rule, reading)), Theme::font(Theme::TextStyle::caption),
                                     PlainLabel::Tone::secondary, row);
        texts->addWidget(sentence);
        texts->addWidget(value);
        line->addLayout(texts, 1);
        // The path is copied, because `rule` refers into a local list that ends with this call.
        connect(row, &QAbstractButton::clicked, this, [this, path = rule.path] {
            if (open_) open_(path);
        });
        column_->addWidget(row);
        rows_.push_back(row);
    }
    // A plain QFrame line is drawn in the palette's WindowText colour, so the separator tint is
    // set there, again at each refresh.
    QPalette colours = divider_->palette();
    colours.setColor(QPalette::WindowText, theme.separator());
    divider_->setPalette(colours);
    divider_->setVisible(!rows_.empty());
    // Hiding does not cut the connections: the next signal still runs refresh(), which can show
    // the widget again.
    setVisible(!rows_.empty());
}

}  // namespace ferrowind
