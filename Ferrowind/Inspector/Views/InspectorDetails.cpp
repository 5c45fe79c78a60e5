/*
 * Builds the details blocks once in the constructor and afterwards only rewrites, shows or hides
 * what is there; setContent is the one way in for new values. Clicks leave through the functions
 * in actions_, so the controls never act on the model themselves. The grid's rows have fixed
 * places: path in row 0, logical size in row 1, dates in rows 2 to 4 and the note in row 5. A row
 * without a value is hidden, not removed, and rowLabels and rowValue read the widgets back with
 * that in mind.
 */
#include "Ferrowind/Inspector/Views/InspectorDetails.hpp"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "Ferrowind/Inspector/Views/InspectorLabels.hpp"
#include "Ferrowind/Widgets/FlowLayout.hpp"
#include "Ferrowind/Platform/LocalizedText.hpp"
#include "Ferrowind/Widgets/CopyPathButton.hpp"
#include "Ferrowind/Widgets/ItemStyle.hpp"
#include "Ferrowind/Widgets/SizeValue.hpp"
#include "Ferrowind/Widgets/SymbolIcons.hpp"

namespace ferrowind {

namespace {

using Tone = InspectorLabels::Tone;
using Style = Theme::TextStyle;
/// The dates a grid shows at the most (a folder's three).
constexpr int dateRows = 3;

/// A button whose label is a layout of labels: as tall as they need at its width.
class LayoutButton final : public QPushButton {
public:
    explicit LayoutButton(QWidget* parent) : QPushButton(parent) {
        // A push button's height is fixed at its size hint by default. Preferred lets the
        // surrounding layout give it the height that heightForWidth asks for once the labels wrap.
        setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    }
    // QPushButton measures its own text and icon, and this button has neither, so the layout is
    // asked instead. The base class answers until a layout is installed, which happens only after
    // construction.
    QSize sizeHint() const override { return layout() ? layout()->sizeHint() : QPushButton::sizeHint(); }
    QSize minimumSizeHint() const override { return layout() ? layout()->minimumSize() : QPushButton::minimumSizeHint(); }
    bool hasHeightForWidth() const override { return layout() && layout()->hasHeightForWidth(); }
    int heightForWidth(int width) const override {
        return layout() ? layout()->totalHeightForWidth(width) : QPushButton::heightForWidth(width);
    }

protected:
    // The labels draw the content; the button draws nothing of its own but its focus.
    void paintEvent(QPaintEvent*) override {}
};

// The title goes through literalTitle here and in setContent, which compares its new title with
// the button's text. Both places have to build it the same way, or that comparison would never
// find them equal.
QPushButton* smallButton(QWidget* parent, std::string_view symbol, const std::string& title) {
    auto* button = new QPushButton(SymbolIcons::icon(symbol), ItemStyle::literalTitle(QString::fromStdString(title)), parent);
    button->setFont(Theme::font(Style::callout));
    return button;
}

}  // namespace

// Each of the actions may be left empty: the click handlers test the function first, because
// calling an empty std::function throws.
InspectorDetails::InspectorDetails(AppModel& model, Actions actions, QWidget* parent)
    : QWidget(parent), actions_(std::move(actions)) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(16);

    // The chain: a plain button whose label is two lines, the target in the accent colour.
    chain_ = new LayoutButton(this);
    chain_->setCursor(Qt::PointingHandCursor);
    auto* chainLayout = new QVBoxLayout(chain_);
    chainLayout->setContentsMargins(0, 0, 0, 0);
    chainLayout->setSpacing(2);
    auto* chainFirst = new QHBoxLayout();
    chainFirst->setSpacing(4);
    auto* chainSymbol = new QLabel(chain_);
    const int side = Theme::pixelSize(Style::callout);
    chainSymbol->setPixmap(SymbolIcons::icon("arrow.down.right.circle").pixmap(side, side));
    chainFirst->addWidget(chainSymbol);
    chainTitle_ = InspectorLabels::make(chain_, Style::callout);
    // make has just recorded the primary tone in this property, and refreshTones skips primary
    // labels. Without the new value the title would keep the old accent colour after a change of
    // palette.
    chainTitle_->setProperty("inspectorTone", static_cast<int>(Tone::accent));
    InspectorLabels::applyTone(chainTitle_, Tone::accent);
    chainTitle_->setWordWrap(true);
    chainFirst->addWidget(chainTitle_, 1);
    chainLayout->addLayout(chainFirst);
    chainNames_ = InspectorLabels::make(chain_, Style::caption, Tone::secondary);
    chainNames_->setWordWrap(true);
    chainLayout->addWidget(chainNames_);
    // The labels cover the whole button. Mouse events have to pass through them, so that a click
    // on the text or the symbol reaches chain_.
    for (QLabel* label : {chainSymbol, chainTitle_, chainNames_}) label->setAttribute(Qt::WA_TransparentForMouseEvents);
    connect(chain_, &QPushButton::clicked, this, [this] {
        // The target is read at the moment of the click, so this one connection serves whatever
        // content was set last.
        if (actions_.reveal) actions_.reveal(chainTarget_);
    });
    layout->addWidget(chain_);

    // The grid: trailing-aligned secondary labels beside their values.
    grid_ = new QWidget(this);
    gridLayout_ = new QGridLayout(grid_);
    gridLayout_->setContentsMargins(0, 0, 0, 0);
    gridLayout_->setHorizontalSpacing(10);
    gridLayout_->setVerticalSpacing(7);
    // The value column takes all the spare width; the label column stays as wide as its longest
    // label.
    gridLayout_->setColumnStretch(1, 1);
    const auto label = [this](int row) {
        QLabel* made = InspectorLabels::make(grid_, Style::caption, Tone::secondary);
        made->setAlignment(Qt::AlignRight | Qt::AlignTop);
        // Aligned in the cell as well as in the label: the label keeps its own size in the top
        // right corner, level with the first line of a value that wraps.
        gridLayout_->addWidget(made, row, 0, Qt::AlignRight | Qt::AlignTop);
        return made;
    };
    pathLabel_ = label(0);
    InspectorLabels::setText(pathLabel_, localized("Path"));
    auto* pathCell = new QWidget(grid_);
    auto* pathLayout = new QHBoxLayout(pathCell);
    pathLayout->setContentsMargins(0, 0, 0, 0);
    pathLayout->setSpacing(6);
    pathValue_ = InspectorLabels::selectable(pathCell, Style::caption);
    pathValue_->setWordWrap(true);
    pathLayout->addWidget(pathValue_, 1, Qt::AlignTop);
    // Starts with an empty path; setContent hands over the real one.
    copy_ = new CopyPathButton(model, std::string(), true, pathCell);
    copy_->setRevealed(true);
    pathLayout->addWidget(copy_, 0, Qt::AlignTop);
    gridLayout_->addWidget(pathCell, 0, 1);

    logicalLabel_ = label(1);
    InspectorLabels::setText(logicalLabel_, localized("Logical"));
    logicalValue_ = new SizeValue(grid_);
    logicalValue_->textLabel()->setFont(Theme::monospacedDigitFont(Style::caption));
    gridLayout_->addWidget(logicalValue_, 1, 1);
    // All the date rows are made up front, at grid rows 2, 3 and 4, so that setContent never has
    // to insert one above the note.
    for (int i = 0; i < dateRows; ++i) {
        Row row;
        row.label = label(2 + i);
        row.value = InspectorLabels::selectable(grid_, Style::caption);
        gridLayout_->addWidget(row.value, 2 + i, 1);
        // A Row is just two pointers, so a copy is enough; the labels belong to grid_.
        dates_.push_back(row);
    }
    note_.label = label(2 + dateRows);
    InspectorLabels::setText(note_.label, localized("Note"));
    note_.value = InspectorLabels::selectable(grid_, Style::caption);
    note_.value->setWordWrap(true);
    gridLayout_->addWidget(note_.value, 2 + dateRows, 1);
    layout->addWidget(grid_);

    // The actions, wrapping when the panel is narrow.
    auto* buttons = new QWidget(this);
    auto* flow = new FlowLayout(6, 6, buttons);
    reveal_ = smallButton(buttons, "folder", localized("Show in Finder"));
    connect(reveal_, &QPushButton::clicked, this, [this] {
        if (actions_.revealInFileManager) actions_.revealInFileManager();
    });
    flow->addWidget(reveal_);
    open_ = smallButton(buttons, "arrow.right.circle", localized("Open"));
    connect(open_, &QPushButton::clicked, this, [this] {
        if (actions_.open) actions_.open();
    });
    flow->addWidget(open_);
    layout->addWidget(buttons);
}

// Without text both labels are hidden but keep their last words. Code that reads a row back must
// therefore check isHidden before it trusts the text.
void InspectorDetails::setRow(Row& row, const std::optional<std::pair<std::string, std::string>>& text) {
    row.label->setVisible(text.has_value());
    row.value->setVisible(text.has_value());
    if (!text) return;
    InspectorLabels::setText(row.label, text->first);
    InspectorLabels::setText(row.value, text->second);
}

void InspectorDetails::setContent(const InspectorContent& content) {
    chain_->setVisible(content.chain.has_value());
    if (content.chain) {
        // Left as it was when there is no chain: the button is hidden then and cannot be clicked.
        chainTarget_ = content.chain->target;
        InspectorLabels::setText(chainTitle_, content.chain->title);
        InspectorLabels::setText(chainNames_, content.chain->names);
        InspectorLabels::setToolTip(chain_, content.chain->help);
    }

    const InspectorContent::Details& details = content.details;
    InspectorLabels::setText(pathValue_, details.path);
    if (copy_->path() != details.path) copy_->setPath(details.path);
    logicalLabel_->setVisible(details.logical.has_value());
    logicalValue_->setVisible(details.logical.has_value());
    if (details.logical) logicalValue_->setValue(details.logical->text, details.logical->bytes);
    // Runs over the rows, not the dates, so that rows left over are hidden. With two dates, rows 2
    // and 3 are filled and row 4 is hidden; a fourth date would not be shown.
    for (std::size_t i = 0; i < dates_.size(); ++i) {
        std::optional<std::pair<std::string, std::string>> text;
        if (i < details.dates.size()) text.emplace(details.dates[i].label, details.dates[i].value);
        setRow(dates_[i], text);
    }
    std::optional<std::pair<std::string, std::string>> note;
    if (details.note) note.emplace(localized("Note"), *details.note);
    setRow(note_, note);

    using Open = InspectorContent::Actions::Open;
    open_->setVisible(content.actions.open != Open::none);
    if (content.actions.open != Open::none) {
        const bool package = content.actions.open == Open::packageContents;
        const QString title = ItemStyle::literalTitle(package ? localized("Show Package Contents") : localized("Open"));
        // The title stands for the icon too: both change together, and an update that keeps the
        // kind of action touches neither.
        if (open_->text() != title) {
            open_->setText(title);
            open_->setIcon(SymbolIcons::icon(package ? "shippingbox" : "arrow.right.circle"));
        }
    }
}

// Uses isHidden, which tells whether the label itself was hidden, so the answer is right even
// before the window is shown. With one date, no logical size and no note it returns two labels:
// the path's and the date's.
std::vector<QString> InspectorDetails::rowLabels() const {
    std::vector<QString> labels;
    for (int row = 0; row < gridLayout_->rowCount(); ++row) {
        QLayoutItem* item = gridLayout_->itemAtPosition(row, 0);
        auto* label = item ? qobject_cast<QLabel*>(item->widget()) : nullptr;
        if (label && !label->isHidden()) labels.push_back(label->text());
    }
    return labels;
}

// Expects the label as displayed, in the current language, such as rowLabels returns it. Rows are
// tried from top to bottom and the first match wins; hidden rows count as absent, since their old
// text is still in them.
QString InspectorDetails::rowValue(const QString& label) const {
    if (label == pathLabel_->text()) return pathValue_->text();
    if (label == logicalLabel_->text()) return logicalValue_->isHidden() ? QString() : logicalValue_->textLabel()->text();
    for (const Row& row : dates_) {
        if (!row.label->isHidden() && row.label->text() == label) return row.value->text();
    }
    if (!note_.label->isHidden() && label == note_.label->text()) return note_.value->text();
    return {};
}

}  // namespace ferrowind
