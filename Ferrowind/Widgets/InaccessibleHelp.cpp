#include "Ferrowind/Widgets/InaccessibleHelp.hpp"

#include <algorithm>

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QTextDocument>
#include <QVBoxLayout>

#include "Ferrowind/Results/InaccessibleAreaText.hpp"
#include "Ferrowind/Platform/LocalizedText.hpp"
#include "Ferrowind/Widgets/SymbolIcons.hpp"
#include "Ferrowind/Widgets/ItemStyle.hpp"

namespace ferrowind {

using sablemere::InaccessibleArea;
using Group = sablemere::InaccessibleSummary::Group;

namespace {

bool isUserFolderArea(InaccessibleArea area) {
    switch (area) {
    case InaccessibleArea::desktop:
    case InaccessibleArea::documents:
    case InaccessibleArea::downloads:
    case InaccessibleArea::iCloudDrive:
    case InaccessibleArea::cloudStorage: return true;
    default: return false;
    }
}

const Group* group(InaccessibleArea area, const sablemere::InaccessibleSummary& summary) {
    const auto found = std::find_if(summary.groups.begin(), summary.groups.end(),
                                    [&](const Group& g) { return g.area == area; });
    return found == summary.groups.end() ? nullptr : &*found;
}

// The first character upper-cased; the rest stays as the list made it.
std::string capitalizedFirst(const std::string& text) {
    if (text.empty()) return text;
    const QString q = QString::fromStdString(text);
    const qsizetype firstLength = q.at(0).isHighSurrogate() && q.size() > 1 ? 2 : 1;
    return (q.left(firstLength).toUpper() + q.mid(firstLength)).toStdString();
}

QLabel* plainLabel(const std::string& text, QWidget* parent) {
    auto* label = new QLabel(QString::fromStdString(text), parent);
    label->setTextFormat(Qt::PlainText);
    return label;
}

}  // namespace

std::vector<InaccessibleHelp::Row> InaccessibleHelp::rows(const sablemere::InaccessibleSummary& summary) {
    std::vector<Row> result;
    std::vector<Group> folders;
    for (const auto& g : summary.groups) {
        if (isUserFolderArea(g.area)) folders.push_back(g);
    }
    if (!folders.empty()) {
        result.push_back({"folders", "folder.badge.questionmark", capitalizedFirst(listText(folders, 4)),
                          std::nullopt,
                          localized("Turn Ferrowind on for them in Privacy & Security > Files & Folders, then rescan."),
                          {}});
    }
    if (const auto* g = group(InaccessibleArea::otherApps, summary)) {
        result.push_back({"apps", "app.dashed", localized("Data of other apps"), g->count,
                          localized("macOS asks about each app separately; Full Disk Access covers them all with one "
                                    "switch. Then rescan."),
                          g->examples});
    }
    if (const auto* g = group(InaccessibleArea::protectedByMacOS, summary)) {
        result.push_back({"protected", "hand.raised", localized("Protected by macOS"), g->count,
                          localized("Data of Mail, Messages, Safari and the like. Full Disk Access opens most of it; "
                                    "then rescan."),
                          g->examples});
    }
    if (const auto* g = group(InaccessibleArea::system, summary)) {
        result.push_back({"system", "lock", localized("Closed by macOS"), g->count,
                          localized("Parts of macOS and the keychain, closed to every app. No setting opens them."),
                          g->examples});
    }
    if (const auto* g = group(InaccessibleArea::noPermission, summary)) {
        result.push_back({"denied", "person.badge.key", localized("No permission"), g->count,
                          localized("Your account isn't allowed to read them. Full Disk Access doesn't change this."),
                          g->examples});
    }
    return result;
}

std::string InaccessibleHelp::help(const Row& row) {
    if (row.examples.empty()) return {};
    return localized("Such as %1", {andListText(row.examples)});
}

InaccessibleHelp::InaccessibleHelp(QWidget* parent) : QWidget(parent) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Maximum);
}

void InaccessibleHelp::setSummary(const sablemere::InaccessibleSummary& summary) {
    summary_ = summary;
    rebuild();
}

void InaccessibleHelp::rebuild() {
    // The rows stand in a body of their own, replaced whole: a new summary is a new list.
    delete body_;
    body_ = new QWidget(this);
    auto* outer = new QVBoxLayout(body_);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    layout()->addWidget(body_);
    const auto secondary = ItemStyle::secondaryColor(palette());
    bool first = true;
    for (const auto& row : rows(summary_)) {
        if (!first) {
            auto* divider = new QWidget(body_);
            divider->setFixedHeight(1);
            divider->setObjectName(QStringLiteral("divider"));
            auto* dividerRow = new QHBoxLayout;
            dividerRow->setContentsMargins(30, 0, 0, 0);
            dividerRow->addWidget(divider);
            divider->setAutoFillBackground(true);
            QPalette dividerPalette = divider->palette();
            dividerPalette.setColor(QPalette::Window, ItemStyle::separatorColor(palette()));
            divider->setPalette(dividerPalette);
            outer->addLayout(dividerRow);
        }
        first = false;

        auto* rowWidget = new QWidget(body_);
        rowWidget->setObjectName(QString::fromStdString(row.id));
        rowWidget->setToolTip(ItemStyle::plainToolTip(help(row)));
        auto* line = new QHBoxLayout(rowWidget);
        line->setContentsMargins(10, 8, 10, 8);
        line->setSpacing(8);

        auto* symbol = new QLabel(rowWidget);
        symbol->setFixedWidth(18);
        symbol->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
        symbol->setPixmap(SymbolIcons::drawn(row.symbol, secondary).pixmap(16, 16));
        line->addWidget(symbol, 0, Qt::AlignTop);

        auto* texts = new QVBoxLayout;
        texts->setSpacing(3);
        auto* heading = new QHBoxLayout;
        heading->setSpacing(0);
        auto* title = plainLabel(row.title, rowWidget);
        title->setWordWrap(true);
        QFont titleFont = title->font();
        titleFont.setWeight(QFont::Medium);
        title->setFont(titleFont);
        heading->addWidget(title, 1);
        heading->addSpacing(6);
        if (row.count) {
            auto* count = plainLabel(groupedNumber(*row.count), rowWidget);
            count->setObjectName(QStringLiteral("count"));
            ItemStyle::setSecondary(count);
            count->setFont(ItemStyle::monospacedDigits(count->font()));
            heading->addWidget(count, 0, Qt::AlignTop);
        }
        texts->addLayout(heading);
        auto* detail = plainLabel(row.detail, rowWidget);
        detail->setObjectName(QStringLiteral("detail"));
        detail->setWordWrap(true);
        detail->setFont(ItemStyle::captionFont(font()));
        ItemStyle::setSecondary(detail);
        texts->addWidget(detail);
        line->addLayout(texts, 1);
        outer->addWidget(rowWidget);
    }
    updateGeometry();
    update();
}

void InaccessibleHelp::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    QColor fill = palette().color(QPalette::WindowText);
    fill.setAlphaF(0.05);
    QColor border = palette().color(QPalette::WindowText);
    border.setAlphaF(0.08);
    painter.setPen(QPen(border, 1));
    painter.setBrush(fill);
    painter.drawRoundedRect(box, 8, 8);
}

void InaccessibleHelp::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    if (event->type() == QEvent::PaletteChange || event->type() == QEvent::FontChange) rebuild();
}

}  // namespace ferrowind
