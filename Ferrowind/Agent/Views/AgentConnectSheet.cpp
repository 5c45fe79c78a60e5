/*
 * Builds the sheet that offers each connect entry as selectable text with a button that copies it.
 * The constructor does all the work in one pass: it settles the executable path, has the entries
 * made for that path, and turns each into a heading above a boxed text. It then hands the finished
 * content, buttons and note to a SheetLayout that fills the dialog. After that only two
 * connections act: a click on a copy button writes to the clipboard, and finishing the dialog
 * tells the model.
 */
#include "Ferrowind/Agent/Views/AgentConnectSheet.hpp"

#include <QClipboard>
#include <QCoreApplication>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

#include "Ferrowind/Agent/AgentConnectEntry.hpp"
#include "Ferrowind/Model/AppModel.hpp"
#include "Ferrowind/Platform/LocalizedText.hpp"
#include "Ferrowind/Widgets/PlainLabel.hpp"
#include "Ferrowind/Widgets/SheetLayout.hpp"
#include "Ferrowind/Widgets/Theme.hpp"
#include "SablemereCore/Agent/LocalCommandLine.hpp"

namespace ferrowind {

namespace {

constexpr int entrySpacing = 14;
constexpr int rowSpacing = 6;
constexpr int boxInset = 8;
constexpr double boxCorner = 6;

// fromStdString reads the bytes as UTF-8, so text passed here has to be UTF-8.
QString qs(const std::string& text) { return QString::fromStdString(text); }

// The label belongs to `parent`, which must not be null if nothing else takes ownership. Wrapping
// is on by default here; a caller that needs a single line turns it off.
QLabel* plainLabel(const std::string& text, QFont font, bool secondary, QWidget* parent) {
    auto* label = new PlainLabel(qs(text), font, secondary ? PlainLabel::Tone::secondary : PlainLabel::Tone::primary,
                                 parent);
    label->setWordWrap(true);
    return label;
}

// The text field of an entry: the text background in a rounded rectangle with a faint border.
class TextBox final : public QWidget {
public:
    explicit TextBox(QWidget* parent) : QWidget(parent) {}

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QColor border = Theme::of(this).primary();
        border.setAlphaF(0.12f);
        painter.setPen(QPen(border, 1));
        painter.setBrush(palette().color(QPalette::Base));
        // A pen one pixel wide is centred on its path, so the half-pixel inset keeps the whole
        // border inside the widget: at a width of 100 the path runs from 0.5 to 99.5 and the
        // stroke covers 0 to 100.
        painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), boxCorner, boxCorner);
    }
};

}  // namespace

std::string AgentConnectSheet::ownExecutablePath() {
    // value(0) yields an empty string instead of failing when the argument list is empty.
    return sablemere::currentExecutablePath(QCoreApplication::arguments().value(0).toStdString());
}

AgentConnectSheet::AgentConnectSheet(AppModel* model, QWidget* parent, std::string executablePath) : QDialog(parent) {
    setWindowModality(Qt::WindowModal);
    setWindowTitle(qs(localized("Connect an Agent")));
    // Has to come before the entries are made, since their texts are built from this path.
    if (executablePath.empty()) executablePath = ownExecutablePath();

    auto content = std::make_unique<QWidget>();
    auto* column = new QVBoxLayout(content.get());
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(entrySpacing);
    QFont mono = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    mono.setPixelSize(Theme::pixelSize(Theme::TextStyle::callout));
    for (const AgentConnectEntry& entry : AgentConnectEntry::entries(executablePath)) {
        auto* entryColumn = new QVBoxLayout();
        entryColumn->setSpacing(rowSpacing);
        auto* heading = new QHBoxLayout();
        heading->setSpacing(rowSpacing);
        auto* title = plainLabel(entry.title, Theme::font(Theme::TextStyle::body, Theme::Weight::semibold), false,
                                 content.get());
        // The title keeps to one line, and the explanation, with the only stretch in the row,
        // wraps in the width that is left.
        title->setWordWrap(false);
        auto* explanation = plainLabel(entry.explanation, Theme::font(Theme::TextStyle::callout), true, content.get());
        heading->addWidget(title, 0, Qt::AlignBaseline);
        heading->addWidget(explanation, 1, Qt::AlignBaseline);
        entryColumn->addLayout(heading);

        auto* box = new TextBox(content.get());
        auto* row = new QHBoxLayout(box);
        row->setContentsMargins(boxInset, boxInset, boxInset, boxInset);
        row->setSpacing(8);
        auto* text = plainLabel(entry.text, mono, false, box);
        text->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
        text->setAlignment(Qt::AlignLeft | Qt::AlignTop);
        auto* copy = new QPushButton(qs(localized("Copy")), box);
        // Push buttons in a QDialog are auto-default, so without this Enter could press a copy
        // button and overwrite the clipboard.
        copy->setAutoDefault(false);
        copy->setFont(Theme::font(Theme::TextStyle::callout));
        // The text is captured by value because `entry` refers to a list that is gone once the
        // loop ends, long before a click.
        connect(copy, &QPushButton::clicked, this, [value = qs(entry.text)] {
            // setText replaces whatever the clipboard held, so only the last copied entry remains.
            QGuiApplication::clipboard()->setText(value);
        });
        row->addWidget(text, 1, Qt::AlignTop);
        row->addWidget(copy, 0, Qt::AlignTop);
        entryColumn->addWidget(box);
        column->addLayout(entryColumn);
        // Both lists grow once per entry, so the same index in each refers to the same entry.
        texts_.push_back(text);
        copyButtons_.push_back(copy);
    }

    auto buttons = std::make_unique<QWidget>();
    auto* buttonRow = new QHBoxLayout(buttons.get());
    buttonRow->setContentsMargins(0, 0, 0, 0);
    buttonRow->addWidget(new DoneButton(buttons.get()));

    auto note = std::unique_ptr<QLabel>(plainLabel(
        localized("Ferrowind only reads. Agents send what they read to their provider, as with anything else you ask "
                  "them."),
        Theme::font(Theme::TextStyle::caption), true, this));
    // The note takes the room beside the button instead of wrapping into a narrow column.
    note->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);

    auto* frame = new SheetLayout(
        qs(localized("Connect an Agent")),
        qs(localized("Use your coding agent or Terminal to explore disk usage and saved changes, and open folders on "
                     "the map.")),
        false, std::move(content), std::move(buttons), std::move(note), this);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(frame);
    setFixedWidth(sheetWidth);

    if (model != nullptr) {
        // With the model as context object, Qt drops the connection if the model is destroyed
        // first, so the captured pointer is not used after that. `finished` comes with accept as
        // well as reject.
        connect(this, &QDialog::finished, model, [model] { model->setShowsAgentConnect(false); });
    }
}

}  // namespace ferrowind
