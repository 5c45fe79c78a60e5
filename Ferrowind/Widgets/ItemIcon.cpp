#include "Ferrowind/Widgets/ItemIcon.hpp"

#include <string>
#include <unordered_map>

#include <QIcon>
#include <QMimeDatabase>

#include "Ferrowind/Widgets/SymbolIcons.hpp"
#include "SablemereCore/Platform/MainExecutor.hpp"

namespace ferrowind {

using sablemere::NodeKind;

namespace {

constexpr auto dataType = "application/octet-stream";
constexpr auto folderType = "inode/directory";
constexpr auto linkType = "inode/symlink";
constexpr auto volumeType = "inode/mount-point";
// Linux has neither bundles nor alias files; these names only key the cache and the drawn icons.
constexpr auto packageType = "inode/x-package";
constexpr auto aliasType = "inode/x-alias";
constexpr auto itemType = "inode/x-item";

struct Hash {
    using is_transparent = void;
    std::size_t operator()(std::string_view text) const { return std::hash<std::string_view>{}(text); }
};

// The part after the last ".", as a file manager shows it: none for ".bashrc", "a." or a name without one.
std::string_view pathExtension(std::string_view name) {
    const auto dot = name.rfind('.');
    if (dot == std::string_view::npos || dot == 0 || dot + 1 == name.size()) return {};
    return name.substr(dot + 1);
}

QString typeForExtension(std::string_view extension) {
    static std::unordered_map<std::string, QString, Hash, std::equal_to<>> types;
    if (const auto found = types.find(extension); found != types.end()) return found->second;
    static const QMimeDatabase database;
    const QMimeType type = database.mimeTypeForFile(QStringLiteral("x.") + QString::fromUtf8(extension.data(),
                                                                                                static_cast<qsizetype>(extension.size())),
                                                    QMimeDatabase::MatchExtension);
    return types.emplace(std::string(extension), type.isValid() ? type.name() : QString(dataType)).first->second;
}

// A plain icon for when no icon theme is installed (as under the offscreen platform): the symbol of the
// kind outlined in a neutral grey and filled in a light colour, legible on light and dark rows.
QIcon drawnIcon(const QString& type) {
    const QColor line(90, 96, 105);
    if (type == folderType) return SymbolIcons::drawn("folder", line, QColor(96, 160, 230));
    if (type == linkType || type == aliasType) return SymbolIcons::drawn("doc.link", line, QColor(245, 246, 248));
    if (type == volumeType) return SymbolIcons::drawn("internaldrive", line, QColor(200, 204, 210));
    if (type == packageType) return SymbolIcons::drawn("shippingbox", line, QColor(214, 170, 110));
    if (type == itemType) return SymbolIcons::drawn("circle", line, QColor(200, 204, 210));
    return SymbolIcons::drawn("doc", line, QColor(245, 246, 248));
}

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
    return drawnIcon(type);
}

}  // namespace

QString itemIconType(NodeKind kind, std::string_view name) {
    switch (kind) {
    case NodeKind::directory: return folderType;
    case NodeKind::package: {
        const auto extension = pathExtension(name);
        if (extension.empty()) return packageType;
        QString type = typeForExtension(extension);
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
