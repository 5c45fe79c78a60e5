#include "Ferrowind/Shell/Views/FirstUseWarmUp.hpp"

#include <QApplication>
#include <QIcon>
#include <QImage>
#include <QMimeDatabase>
#include <QMimeType>
#include <QPainter>
#include <QPointer>
#include <QTimer>

#include "Ferrowind/Widgets/ItemIcon.hpp"
#include "Ferrowind/Widgets/SymbolIcons.hpp"
#include "Ferrowind/Widgets/Theme.hpp"
#include "SablemereCore/Scan/NodeKind.hpp"

namespace ferrowind {

namespace {

using sablemere::NodeKind;

/// The characters a result's texts are mostly made of: names, sizes, counts, dates and units.
const QString sample = QStringLiteral(
    "0123456789 .,:;%-+()/ abcdefghijklmnopqrstuvwxyz ABCDEFGHIJKLMNOPQRSTUVWXYZ kB MB GB TB · “”…");

/// Draws `sample` in `font` on a small image: the font's engine is loaded, the text shaped and its glyphs
/// rasterised into the caches that painting on the window uses too.
void drawSample(const QFont& font) {
    QImage image(QSize(8, 8), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setFont(font);
    painter.drawText(QPointF(0, 6), sample);
}

void drawIcon(const QIcon& icon) {
    QImage image(QSize(32, 32), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    icon.paint(&painter, QRect(0, 0, 16, 16));
    icon.paint(&painter, QRect(0, 0, 32, 32));
}

/// Reads what the type database keeps of a few common types; the database is the process's, shared by
/// every thread under its own lock, so what is read here is read for the GUI thread.
bool readFileTypes() {
    const QMimeDatabase database;
    for (const char* name : {"inode/directory", "application/octet-stream", "text/plain"}) {
        const QMimeType type = database.mimeTypeForName(QString::fromLatin1(name));
        (void)type.iconName();
        (void)type.genericIconName();
    }
    (void)database.mimeTypeForFile(QStringLiteral("x.txt"), QMimeDatabase::MatchExtension);
    return true;
}

}  // namespace

FirstUseWarmUp::FirstUseWarmUp(QObject* parent) : QObject(parent) {}

FirstUseWarmUp::~FirstUseWarmUp() { reading_.cancel(); }

void FirstUseWarmUp::start() {
    if (started_) return;
    started_ = true;
    // Icons of the kinds every result shows, and the items' own names' types.
    for (const auto& [kind, name] : std::initializer_list<std::pair<NodeKind, const char*>>{
             {NodeKind::directory, "folder"}, {NodeKind::file, "data"}, {NodeKind::file, "notes.txt"},
             {NodeKind::file, "photo.jpg"}, {NodeKind::file, "video.mp4"}, {NodeKind::symlink, "link"}}) {
        pieces_.emplace_back([kind = kind, name = name] { drawIcon(itemIcon(kind, name)); });
    }
    pieces_.emplace_back([] {
        for (const char* symbol : {"lock.fill", "exclamationmark.triangle", "smallcircle.filled.circle"})
            drawIcon(SymbolIcons::icon(symbol));
    });
    // The application's fonts, and every text style in the weights the views use most.
    pieces_.emplace_back([] {
        drawSample(QApplication::font());
        drawSample(QApplication::font("QTableView"));
        drawSample(QApplication::font("QHeaderView"));
    });
    for (int style = 0; style <= static_cast<int>(Theme::TextStyle::caption2); ++style) {
        pieces_.emplace_back([style] {
            const auto text = static_cast<Theme::TextStyle>(style);
            for (const auto weight : {Theme::Weight::regular, Theme::Weight::semibold}) {
                drawSample(Theme::font(text, weight));
                drawSample(Theme::monospacedDigitFont(text, weight));
            }
        });
    }
    const QPointer<FirstUseWarmUp> self(this);
    reading_ = BackgroundWork::run<bool>(WorkPriority::utility, this, std::function<bool()>(readFileTypes),
                                         std::function<void(bool)>([self](bool) {
                                             if (self) self->next();
                                         }));
}

void FirstUseWarmUp::next() {
    if (made_ >= pieces_.size()) {
        done_ = true;
        pieces_.clear();
        return;
    }
    pieces_[made_++]();
    // The next piece on a later turn of the loop: what came meanwhile is handled first.
    QTimer::singleShot(0, this, [this] { next(); });
}

}  // namespace ferrowind
