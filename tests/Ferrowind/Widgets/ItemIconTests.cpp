/*
 * Checks how a node's kind and name select an icon type, and that the icon handed out for that
 * type can really be drawn.
 */
#include "Ferrowind/Widgets/ItemIcon.hpp"

#include <QIcon>
#include <gtest/gtest.h>

#include "Support/TestApplication.hpp"

using namespace ferrowind;
using sablemere::NodeKind;

TEST(ItemIcon, OneIconPerTypeAndNeverNull) {
    sablemere::testing::testApplication();
    // Two names whose extensions name one type share one icon.
    EXPECT_EQ(itemIconType(NodeKind::file, "a.jpg"), "image/jpeg");
    EXPECT_EQ(itemIcon(NodeKind::file, "a.jpg").cacheKey(), itemIcon(NodeKind::file, "holiday.jpeg").cacheKey());
    // Equal addresses show that both names are served by one stored QIcon, not by two equal
    // copies.
    EXPECT_EQ(&itemIcon(NodeKind::file, "a.jpg"), &itemIcon(NodeKind::file, "b.jpg"));

    struct Case {
        NodeKind kind;
        const char* name;
        const char* type;
    };
    // The kind goes before the extension: a directory called "photos.jpg" stays inode/directory.
    // Among files, no extension, a leading dot only, a trailing dot and an unknown extension end
    // in application/octet-stream.
    const Case cases[] = {
        {NodeKind::directory, "photos.jpg", "inode/directory"},
        {NodeKind::directory, "Documents", "inode/directory"},
        {NodeKind::file, "README", "application/octet-stream"},
        {NodeKind::file, ".bashrc", "application/octet-stream"},
        {NodeKind::file, "archive.", "application/octet-stream"},
        {NodeKind::file, "data.no-such-extension-here", "application/octet-stream"},
        {NodeKind::file, "notes.txt", "text/plain"},
        {NodeKind::package, "Library.bundle", "inode/x-package"},
        {NodeKind::package, "Thing", "inode/x-package"},
        {NodeKind::symlink, "link.jpg", "inode/symlink"},
        {NodeKind::alias, "old", "inode/x-alias"},
        {NodeKind::mountPoint, "usb", "inode/mount-point"},
        {NodeKind::other, "daemon.sock", "inode/x-item"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(itemIconType(c.kind, c.name), QString(c.type)) << c.name;
        const QIcon& icon = itemIcon(c.kind, c.name);
        EXPECT_FALSE(icon.isNull()) << c.name;
        // An icon can be non-null and still have nothing to show, so a 16-pixel picture is asked
        // for as well.
        EXPECT_FALSE(icon.pixmap(16, 16).isNull()) << c.name;
    }
}
