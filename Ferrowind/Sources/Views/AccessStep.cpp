/*
 * Lays out one step as a row: the number in its circle, the texts, and a thumbnail with the
 * buttons of the window it describes. The main text passes through richText(), which turns one
 * marked part into bold and escapes the rest. The text column takes the spare width, and the
 * thumbnail's labels come from buttons().
 */
#include "Ferrowind/Sources/Views/AccessStep.hpp"

#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QPainter>
#include <QVBoxLayout>

#include "Ferrowind/Widgets/PlainLabel.hpp"
#include "Ferrowind/Widgets/Theme.hpp"
#include "Ferrowind/Sources/Views/WindowThumbnail.hpp"

namespace ferrowind {
namespace {

/// The step's number, white in a 22-point circle of the accent colour.
class StepNumber final : public QWidget {
public:
    explicit StepNumber(int number, QWidget* parent = nullptr) : QWidget(parent), number_(number) {
        setFixedSize(22, 22);
        // Mouse events pass through the circle to the widget beneath it.
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(Theme::of(this).accent());
        painter.drawEllipse(QRectF(rect()));
        // The circle is filled without an outline, so the pen must be set again here, or the
        // number would not be drawn.
        painter.setPen(Qt::white);
        painter.setFont(Theme::font(Theme::TextStyle::caption, Theme::Weight::bold));
        painter.drawText(rect(), Qt::AlignCenter, QLocale().toString(number_));
    }

private:
    int number_;
};

}  // namespace

QStringList AccessStep::buttons(Thumbnail thumbnail) {
    switch (thumbnail) {
    case Thumbnail::openPanel: return {QStringLiteral("Cancel"), QStringLiteral("Scan")};
    case Thumbnail::privacyAlert: return {QStringLiteral("Don\u2019t Allow"), QStringLiteral("Allow")};
    }
    // Reached only for a value outside the enumerators; both named cases return above.
    return {};
}

// Finds the first pair of marks and escapes the three pieces separately, so the added tags are the
// only markup. In "Click **Scan**." the marks are at 6 and 12: the bold part is the 4 characters
// from 8, the rest starts at 14, and the result is "Click <b>Scan</b>.". Later pairs stay as
// typed.
QString AccessStep::richText(const QString& text) {
    const qsizetype open = text.indexOf(QStringLiteral("**"));
    const qsizetype close = open < 0 ? -1 : text.indexOf(QStringLiteral("**"), open + 2);
    // With no marks, or an opening one without its partner, the whole text is shown as it is,
    // asterisks included.
    if (close < 0) return text.toHtmlEscaped();
    return text.left(open).toHtmlEscaped() + QStringLiteral("<b>") + text.mid(open + 2, close - open - 2).toHtmlEscaped() +
           QStringLiteral("</b>") + text.mid(close + 2).toHtmlEscaped();
}

AccessStep::AccessStep(int number, Thumbnail thumbnail, const QString& text, const QString& note, QWidget* parent)
    : QWidget(parent) {
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(12);
    row->addWidget(new StepNumber(number), 0, Qt::AlignVCenter);

    auto* column = new QVBoxLayout;
    column->setSpacing(3);
    // The text keeps to the middle of the row when the picture is the taller part.
    column->addStretch(1);
    // The place in the text is a name from the disk: everything but the marked part is escaped.
    auto* main = new QLabel(richText(text));
    // Set outright because automatic detection could take a text without tags for plain text and
    // show escapes such as &amp; literally.
    main->setTextFormat(Qt::RichText);
    main->setWordWrap(true);
    column->addWidget(main);
    auto* small = new PlainLabel(note, Theme::font(Theme::TextStyle::caption), PlainLabel::Tone::secondary);
    small->setWordWrap(true);
    column->addWidget(small);
    column->addStretch(1);
    row->addLayout(column, 1);
    row->addSpacing(8);
    row->addWidget(new WindowThumbnail(buttons(thumbnail)), 0, Qt::AlignVCenter);
}

}  // namespace ferrowind
