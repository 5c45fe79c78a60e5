/*
 * Picks the icon for an item from its kind and name alone, without opening the file. itemIconType
 * turns the pair into a type string, either a MIME name or one of the made-up names below, and
 * itemIcon uses that string as the key of a cache that lasts as long as the program. On a miss
 * makeIcon asks the icon theme first and falls back to shapes painted here. The function-local
 * caches have no lock, so the work has to stay on the main thread.
 */
#include "Ferrowind/Results/ItemIcon.hpp"

#include <string>
#include <unordered_map>

#include <QIcon>
#include <QMimeDatabase>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

#include "SablemereCore/Platform/MainExecutor.hpp"

namespace ferrowind {

using sablemere::NodeKind;

namespace {

// Doubles as the answer for "no particular type known": itemIconType compares against it to tell
// an unknown package extension from a known one.
constexpr auto dataType = "application/octet-stream";
constexpr auto folderType = "inode/directory";
constexpr auto linkType = "inode/symlink";
constexpr auto volumeType = "inode/mount-point";
// Linux has neither bundles nor alias files; these names only key the cache and the drawn icons.
constexpr auto packageType = "inode/x-package";
constexpr auto aliasType = "inode/x-alias";
constexpr auto itemType = "inode/x-item";

// With is_transparent here and std::equal_to<> in the map, find takes a string_view as it is, so a
// cache hit builds no std::string. Stored keys are hashed through the same string_view overload
// and therefore match.
struct Hash {
    using is_transparent = void;
    std::size_t operator()(std::string_view text) const { return std::hash<std::string_view>{}(text); }
};

// The part after the last ".", as a file manager shows it: none for ".bashrc", "a." or a name without one.
std::string_view pathExtension(std::string_view name) {
    // Only the last dot counts: "a.tar.gz" gives "gz", and ".a.txt" gives "txt" because its last
    // dot is not the first character. The result points into `name`.
    const auto dot = name.rfind('.');
    if (dot == std::string_view::npos || dot == 0 || dot + 1 == name.size()) return {};
    return name.substr(dot + 1);
}

// Remembers each answer, unknown ones included, under the extension exactly as spelled, so "JPG"
// and "jpg" take two entries.
QString typeForExtension(std::string_view extension) {
    static std::unordered_map<std::string, QString, Hash, std::equal_to<>> types;
    if (const auto found = types.find(extension); found != types.end()) return found->second;
    static const QMimeDatabase database;
    // The database matches whole file names, hence the invented stem "x.". MatchExtension keeps it
    // to the name, so no such file has to exist.
    const QMimeType type = database.mimeTypeForFile(QStringLiteral("x.") + QString::fromUtf8(extension.data(),
                                                                                                static_cast<qsizetype>(extension.size())),
                                                    QMimeDatabase::MatchExtension);
    return types.emplace(std::string(extension), type.isValid() ? type.name() : QString(dataType)).first->second;
}

enum class Shape { document, folder, link, volume, package, item };

// Any real MIME type other than the folder, link and volume ones ends as a document.
Shape shapeFor(const QString& type) {
    if (type == folderType) return Shape::folder;
    if (type == linkType || type == aliasType) return Shape::link;
    if (type == volumeType) return Shape::volume;
    if (type == packageType) return Shape::package;
    if (type == itemType) return Shape::item;
    return Shape::document;
}

// A plain icon for when no icon theme is installed (as under the offscreen platform): the shape of the
// kind in neutral colours, legible on light and dark rows.
QPixmap drawnIcon(Shape shape, int size) {
    QPixmap pixmap(size, size);
    // A new pixmap holds undefined pixels, so it must be cleared before the first stroke.
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    // All coordinates below are on a 16 by 16 grid. At size 32 the factor is 2, which also widens
    // the 1.0 pen to two pixels. At size 16 an upright line at 1.5 covers exactly the pixel from 1
    // to 2, which keeps it sharp.
    p.scale(size / 16.0, size / 16.0);
    const QColor line(90, 96, 105);
    p.setPen(QPen(line, 1.0));
    switch (shape) {
    case Shape::folder: {
        QPainterPath path;
        path.moveTo(1.5, 3.5);
        path.lineTo(6, 3.5);
        path.lineTo(7.5, 5);
        path.lineTo(14.5, 5);
        path.lineTo(14.5, 13.5);
        path.lineTo(1.5, 13.5);
        path.closeSubpath();
        p.setBrush(QColor(96, 160, 230));
        p.drawPath(path);
        break;
    }
    case Shape::volume:
        p.setBrush(QColor(200, 204, 210));
        p.drawRoundedRect(QRectF(1.5, 5.5, 13, 6), 1.5, 1.5);
        p.setBrush(QColor(80, 200, 120));
        p.drawEllipse(QPointF(12, 8.5), 1, 1);
        break;
    case Shape::package:
        p.setBrush(QColor(214, 170, 110));
        p.drawRect(QRectF(2.5, 4.5, 11, 9));
        p.drawLine(QPointF(2.5, 7.5), QPointF(13.5, 7.5));
        break;
    case Shape::item:
        p.setBrush(QColor(200, 204, 210));
        p.drawEllipse(QRectF(2.5, 2.5, 11, 11));
        break;
    case Shape::document:
    case Shape::link: {
        QPainterPath page;
        page.moveTo(3.5, 1.5);
        page.lineTo(10, 1.5);
        page.lineTo(12.5, 4);
        page.lineTo(12.5, 14.5);
        page.lineTo(3.5, 14.5);
        page.closeSubpath();
        p.setBrush(QColor(245, 246, 248));
        p.drawPath(page);
        // A link is the document page with an arrow laid over it, so the page has to be painted
        // first.
        if (shape == Shape::link) {
            p.setPen(QPen(line, 1.4));
            p.drawLine(QPointF(5.5, 11.5), QPointF(10, 7));
            p.drawLine(QPointF(7, 7), QPointF(10, 7));
            p.drawLine(QPointF(10, 7), QPointF(10, 10));
        }
        break;
    }
    }
    return pixmap;
}

// The made-up names get fixed theme icons here instead of a database lookup, and leave genericName
// empty, which skips the second theme attempt.
QIcon makeIcon(const QString& type) {
    static const QMimeDatabase database;
    QString themeName, genericName;
    if (type == packageType) {
        themeName = QStringLiteral("package-x-generic");
    } else if (type == aliasType) {
        themeName = QStringLiteral("emblem-symbolic-link");
    } else if (type == itemType) {
        themeName = QStringLiteral("unknown");
    } else if (type == volumeType) {
        themeName = QStringLiteral("drive-harddisk");
    } else {
        const QMimeType mime = database.mimeTypeForName(type);
        themeName = mime.iconName();
        genericName = mime.genericIconName();
    }
    QIcon icon = QIcon::fromTheme(themeName);
    if (icon.isNull() && !genericName.isEmpty()) icon = QIcon::fromTheme(genericName);
    if (!icon.isNull()) return icon;
    QIcon drawn;
    // Several sizes let QIcon choose a close one instead of enlarging the smallest.
    for (const int size : {16, 32, 64}) drawn.addPixmap(drawnIcon(shapeFor(type), size));
    return drawn;
}

}  // namespace

// Fills the unlocked extension cache through typeForExtension, so it belongs on the same thread as
// itemIcon.
QString itemIconType(NodeKind kind, std::string_view name) {
    switch (kind) {
    case NodeKind::directory: return folderType;
    case NodeKind::package: {
        const auto extension = pathExtension(name);
        if (extension.empty()) return packageType;
        QString type = typeForExtension(extension);
        // A package whose extension the database does not know should still look like a package,
        // not like unknown data.
        return type == dataType ? QString(packageType) : type;
    }
    case NodeKind::file: {
        const auto extension = pathExtension(name);
        return extension.empty() ? QString(dataType) : typeForExtension(extension);
    }
    case NodeKind::symlink: return linkType;
    case NodeKind::alias: return aliasType;
    case NodeKind::mountPoint: return volumeType;
    case NodeKind::other: break;
    }
    // Reached by NodeKind::other. The switch has no default, so compilers can warn about an
    // enumerator that lacks a case.
    return itemType;
}

const QIcon& itemIcon(NodeKind kind, std::string_view name) {
    sablemere::assertMainThread("itemIcon");
    // Node-based: a returned reference stays valid while the cache grows.
    static std::unordered_map<QString, QIcon> icons;
    const QString type = itemIconType(kind, name);
    if (const auto found = icons.find(type); found != icons.end()) return found->second;
    return icons.emplace(type, makeIcon(type)).first->second;
}

}  // namespace ferrowind
