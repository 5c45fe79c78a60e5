/*
 * Lays out one section of the inspector: a hairline, a row with a symbol and a title, and below
 * them a widget made by the caller. The layout is built once in the constructor; the title is not
 * among its arguments, so setTitle has to supply it.
 */
#include "Ferrowind/Inspector/Views/InspectorSection.hpp"

#include <QPainter>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

#include "Ferrowind/Inspector/Views/InspectorLabels.hpp"
#include "Ferrowind/Widgets/SymbolIcons.hpp"

namespace ferrowind {

namespace {

/// A hairline in the separator colour of the current palette.
class Divider final : public QWidget {
public:
    explicit Divider(QWidget* parent) : QWidget(parent) { setFixedHeight(1); }

protected:
    // The colour is looked up at each paint, so a new palette shows on the next repaint with
    // nothing stored here.
    void paintEvent(QPaintEvent*) override { QPainter(this).fillRect(rect(), Theme::of(this).separator()); }
};

}  // namespace

InspectorSection::InspectorSection(std::string_view systemImage, QWidget* content, QWidget* parent)
    : QWidget(parent), content_(content) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);
    layout->addWidget(new Divider(this));

    auto* titleRow = new QHBoxLayout();
    titleRow->setSpacing(4);
    auto* symbol = new QLabel(this);
    const int side = Theme::pixelSize(Theme::TextStyle::caption);
    symbol->setPixmap(SymbolIcons::icon(systemImage).pixmap(side, side));
    symbol->setFixedSize(side, side);
    titleRow->addWidget(symbol);
    title_ = InspectorLabels::make(this, Theme::TextStyle::caption, InspectorLabels::Tone::secondary, Theme::Weight::semibold);
    titleRow->addWidget(title_, 1);
    layout->addLayout(titleRow);
    // The section takes the content over from the parent it was made with, so hiding or destroying
    // the section does the same to the content.
    content_->setParent(this);
    layout->addWidget(content_);
}

void InspectorSection::setTitle(const std::string& title) { InspectorLabels::setText(title_, title); }

QString InspectorSection::title() const { return title_->text(); }

}  // namespace ferrowind
