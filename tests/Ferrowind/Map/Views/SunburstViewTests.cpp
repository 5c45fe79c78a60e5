/*
 * Checks the disk map's view, its centre label and its colour-mode menu against a fake model, with
 * no window shown. ViewFixture fills the model from rows, builds the view and grabs it once; the
 * tests then find a sector in the view's last layout, turn it into a point through the last
 * geometry and send Qt events there. What the view did is read back from the model's hover, open,
 * go-up and menu records. Tests that write the model's fields directly emit changed() before they
 * look at the labels or the drawing. The last tests walk the accessibility tree, including while
 * the view is being destroyed.
 */
#include <gtest/gtest.h>

#include <QAccessible>
#include <QAccessibleActionInterface>
#include <QAction>
#include <QMenu>
#include <QMouseEvent>

#include "Ferrowind/Map/Views/CenterLabel.hpp"
#include "Ferrowind/Map/Views/ColorModeMenu.hpp"
#include "Ferrowind/Map/Views/SunburstRenderer.hpp"
#include "Ferrowind/Map/Views/SunburstView.hpp"
#include "tests/Ferrowind/Map/Views/FakeMapModel.hpp"
#include "tests/Ferrowind/Map/Views/MapTestSupport.hpp"
#include "Support/AccessibilityProbe.hpp"
#include "Support/UnreadSizesTree.hpp"

using namespace ferrowind;
using namespace ferrowind::maptest;
using namespace sablemere;
using namespace sablemere::handmade;

namespace {

/// The fixture's folder of films with 200 tiny files merged into small objects, on a volume of 6000
/// bytes with 2000 free.
struct ViewFixture {
    // Declared before the view because the view is built on it: members are destroyed in reverse
    // order, so the model outlives the view.
    FakeMapModel model;
    std::unique_ptr<SunburstView> view;

    explicit ViewFixture(std::vector<Row> rows = defaultRows(), QSize size = {400, 400}) {
        application();
        MapFixture fixture(std::move(rows));
        model.shownTree = fixture.tree;
        model.content = fixture.content;
        // With the default rows the root takes 1200 bytes, so the capacity is 1200 * 3 = 3600.
        // Taking off the 2000 free and the 1200 in the tree leaves 400 bytes for the unaccounted
        // sector. Other rows shift these numbers, because the capacity follows the root's size.
        model.capacity = VolumeCapacity{model.shownTree->allocated(NodeID::root) * 3, 2000};
        view = std::make_unique<SunburstView>(model, "Home");
        view->resize(size);
        // Renders the view although it is never shown. The helpers below read the last layout and
        // the last geometry, so this has to come after the model is filled and the size is set.
        view->grab();
    }
    static std::vector<Row> defaultRows() {
        auto rows = MapFixture::defaultRows();
        // Appended after the fixture's own rows so that low ids such as 1 and 4 keep their
        // meaning. At one byte each out of 1200 they are too small for sectors of their own.
        for (int i = 0; i < 200; ++i) rows.push_back(file(0, "tiny" + std::to_string(i), 1));
        return rows;
    }
    // sendEvent delivers the event before it returns, so a test can check the model on the next
    // line without running an event loop.
    void move(QPointF at) {
        QMouseEvent event(QEvent::MouseMove, at, view->mapToGlobal(at), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(view.get(), &event);
    }
    void click(QPointF at) {
        QMouseEvent press(QEvent::MouseButtonPress, at, view->mapToGlobal(at), Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(view.get(), &press);
        // The button that caused the event is the left one, but the set of buttons still held is
        // empty, as Qt reports it on a release.
        QMouseEvent release(QEvent::MouseButtonRelease, at, view->mapToGlobal(at), Qt::LeftButton, Qt::NoButton,
                            Qt::NoModifier);
        QApplication::sendEvent(view.get(), &release);
    }
    void leave() {
        QEvent event(QEvent::Leave);
        QApplication::sendEvent(view.get(), &event);
    }
    // Searches from ring 0 outwards and returns the first match. The result refers into the view's
    // layout and is not a copy, so use it before anything that makes the view lay out again.
    // Having no match throws, which fails the test instead of handing back an invalid reference.
    const SunburstSector& sector(auto matches) const {
        for (const auto& ring : view->lastLayout()->rings) {
            for (const auto& s : ring) {
                if (matches(s)) return s;
            }
        }
        throw std::logic_error("no such sector");
    }
    // Depends on the geometry of the last layout, so a point taken before a resize no longer fits
    // the sector after it.
    QPointF middleOf(const SunburstSector& s) const { return middle(view->lastGeometry(), s); }
};

// These three tell sectors apart by the alternative their content holds and serve as predicates
// for ViewFixture::sector. A sector that stands for a node matches none of them.
bool isSmall(const SunburstSector& s) { return std::holds_alternative<SunburstSector::SmallObjects>(s.content); }
bool isUnaccounted(const SunburstSector& s) { return std::holds_alternative<SunburstSector::Unaccounted>(s.content); }
bool isFreeSpace(const SunburstSector& s) { return std::holds_alternative<SunburstSector::Available>(s.content); }

}  // namespace

TEST(SunburstView, PointerMovesSetTheHoverTarget) {
    ViewFixture f;
    const auto& shot = f.sector([](auto& s) { return s.node() == NodeID{4}; });
    const auto& small = f.sector(isSmall);
    const auto& unaccounted = f.sector(isUnaccounted);
    const auto& available = f.sector(isFreeSpace);
    const auto& g = f.view->lastGeometry();
    // Can't be null, since the sector was picked by isSmall, which tests for this same
    // alternative.
    const auto* range = std::get_if<SunburstSector::SmallObjects>(&small.content);
    struct Case {
        QPointF at;
        std::optional<HoverTarget> target;
    };
    for (const auto& c : {Case{f.middleOf(shot), HoverTarget::node(NodeID{4})},
                          Case{f.middleOf(small), HoverTarget::smallObjects(range->parent, range->range, small.bytes)},
                          Case{f.middleOf(unaccounted), HoverTarget::unaccounted(unaccounted.bytes)},
                          // Beyond the layout's rings the volume's sectors still answer.
                          Case{pointAt(g, g.innerRadius(g.ringCount - 1) + 5, (available.start + available.end) / 2),
                               HoverTarget::available(available.bytes)},
                          Case{QPointF(g.centerX, g.centerY), HoverTarget::center()},
                          Case{QPointF(1, 1), std::nullopt}}) {
        f.move(c.at);
        EXPECT_EQ(f.model.hover, c.target) << c.at.x() << ", " << c.at.y();
        EXPECT_TRUE(f.model.onMap);
    }
    // Moving within one segment writes nothing.
    f.move(f.middleOf(shot));
    // Counted after the first move, because the loop ended in the empty corner and coming back to
    // the sector does change the hover. The two small moves that follow stay inside that sector,
    // so the count must stand still.
    const int writes = f.model.hoverWrites;
    f.move(f.middleOf(shot) + QPointF(1, 1));
    f.move(f.middleOf(shot) + QPointF(-1, 0));
    EXPECT_EQ(f.model.hoverWrites, writes);
    // A hover lays nothing out.
    const int layouts = f.model.layoutsMade;
    f.move(f.middleOf(small));
    // Forces a repaint with the new hover, so that a layout made during painting would be counted
    // as well.
    f.view->grab();
    EXPECT_EQ(f.model.layoutsMade, layouts);
    // Leaving clears it.
    f.leave();
    EXPECT_EQ(f.model.hover, std::nullopt);
    EXPECT_FALSE(f.model.onMap);
}

TEST(SunburstView, DrawsTheMapOverItsOwnWindowColour) {
    // The view paints the window's colour under the map itself, so that what it tells the map lies beneath is
    // what does: whatever was there before, a sector dimmed by a legend hover is its colour over the window's.
    ViewFixture f;
    const QColor window(40, 60, 90);
    QPalette palette = f.view->palette();
    palette.setColor(QPalette::Window, window);
    f.view->setPalette(palette);
    f.model.hover = HoverTarget::category(ColorGroup::content(ContentCategory::photos));
    // Assigning the model's fields tells nobody. The signal is what makes the view take up the new
    // hover.
    emit f.model.changed();
    QImage image(400, 400, QImage::Format_ARGB32_Premultiplied);
    // Red stands for whatever was on the surface before. It would show through wherever the view
    // failed to paint its own background.
    image.fill(Qt::red);
    // Passing DrawChildren alone leaves out DrawWindowBackground, so Qt does not fill the
    // background on the view's behalf and the colour found at (2, 2) must come from the view's own
    // painting.
    f.view->render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
    EXPECT_EQ(image.pixelColor(2, 2), window);
    const auto& films = f.sector([](auto& s) { return s.node() == NodeID{1}; });
    // Films is not in the hovered photos category, so it is drawn dimmed: its normal colour at an
    // opacity of 0.18 over the window colour.
    const QColor want =
        over(window, SunburstRenderer::qColor(f.model.mapPaint(f.model.shownTree, false).color(NodeID{1}, 0)), 0.18);
    const QColor got = image.pixelColor(f.middleOf(films).toPoint());
    // Compared with a tolerance, since blending into 8-bit premultiplied pixels rounds the
    // channels.
    EXPECT_TRUE(near(got, want)) << describe(got) << " want " << describe(want);
}

TEST(SunburstView, UnderACoveringPanelNothingIsSet) {
    ViewFixture f;
    f.model.uncovered = false;
    f.move(f.middleOf(f.sector([](auto& s) { return s.node() == NodeID{4}; })));
    EXPECT_EQ(f.model.hover, std::nullopt);
    EXPECT_FALSE(f.model.onMap);
}

TEST(SunburstView, ClicksGoUpOpenOrDoNothing) {
    ViewFixture f;
    const auto& g = f.view->lastGeometry();
    // The centre goes up, a sector opens, and a point outside the circle does neither. The counts
    // are checked again after the last click to show that it added nothing.
    f.click(QPointF(g.centerX, g.centerY));
    EXPECT_EQ(f.model.goUps, 1);
    const auto& small = f.sector(isSmall);
    f.click(f.middleOf(small));
    ASSERT_EQ(f.model.opened.size(), 1u);
    EXPECT_EQ(f.model.opened[0], small);
    f.click(QPointF(2, 2));
    EXPECT_EQ(f.model.goUps, 1);
    EXPECT_EQ(f.model.opened.size(), 1u);
}

TEST(SunburstView, RightClickShowsTheItemMenuOfANodeOnly) {
    ViewFixture f;
    // The points are a merged sector, the centre of the 400 by 400 view and a node's sector. The
    // node comes last, and the single recorded menu shows that the first two asked for none.
    for (const QPointF at : {f.middleOf(f.sector(isSmall)), QPointF(200, 200),
                             f.middleOf(f.sector([](auto& s) { return s.node() == NodeID{4}; }))}) {
        QContextMenuEvent event(QContextMenuEvent::Mouse, at.toPoint(), f.view->mapToGlobal(at.toPoint()));
        QApplication::sendEvent(f.view.get(), &event);
    }
    EXPECT_EQ(f.model.menus, std::vector<NodeID>{NodeID{4}});
}

TEST(SunburstView, EmptyMessages) {
    struct Case {
        std::vector<Row> rows;
        std::set<NodeID> unlisted;
        QSize size;
        std::optional<std::string> message;
    };
    // Four of the cases below share a root without children and differ only in a flag or in being
    // unlisted. They pin down that the more specific reason is given before "This folder is
    // empty."
    Row scanning = folder(-1, "root");
    scanning.flags = NodeFlags::stillScanning;
    Row unread = folder(-1, "root");
    unread.flags = NodeFlags::contentsUnread;
    for (const auto& c : {
             // 199 and 200 are the two sides of the size limit: one pixel less in width gives the
             // message although there are rows to draw, while 200 by 200 gives a map with a single
             // ring.
             Case{ViewFixture::defaultRows(), {}, {199, 400}, "Make the window larger to see the map."},
             Case{ViewFixture::defaultRows(), {}, {200, 200}, std::nullopt},
             Case{{folder(-1, "root")}, {NodeID::root}, {400, 400}, "The items in this folder are listed when the scan finishes."},
             Case{{scanning}, {}, {400, 400}, "Sizes appear here as folders are read."},
             Case{{folder(-1, "root"), file(0, "zero", 0)}, {}, {400, 400},
                  "Nothing here has a known size above zero. The list shows every item."},
             Case{{unread}, {}, {400, 400}, "The contents of this folder weren't scanned."},
             Case{{folder(-1, "root")}, {}, {400, 400}, "This folder is empty."},
         }) {
        ViewFixture f(c.rows, c.size);
        // The fixture sets a capacity for any rows. Clearing it leaves the rows, their flags, the
        // listing and the size to decide the message.
        f.model.capacity.reset();
        f.model.unlisted = c.unlisted;
        emit f.model.changed();
        const auto message = f.view->emptyMessage();
        // Turned into an optional std::string so that "no message" and an empty message stay
        // different in the comparison.
        EXPECT_EQ(message ? std::optional(message->toStdString()) : std::nullopt, c.message);
        if (c.size == QSize(200, 200)) {
            EXPECT_EQ(f.view->lastGeometry().ringCount, 1);
        }
    }
}

TEST(SunburstView, AStaleHoverAfterASmallerTreeDrawsNoHover) {
    ViewFixture f;
    // These ids are valid in the default tree, which has more than 200 nodes, but lie beyond the
    // new one, whose two nodes are 0 and 1. All fields are replaced before the single changed(),
    // so the view meets the outdated ids together with the smaller tree.
    f.model.selection = NodeID{150};
    f.model.hover = HoverTarget::node(NodeID{150});
    f.model.inspected = NodeID{120};
    f.model.shownTree = makeTree({folder(-1, "root"), file(0, "one", 10)});
    f.model.content = std::make_shared<ContentMap>(*f.model.shownTree);
    emit f.model.changed();
    // Painting is the step that would look up the outdated ids. The centre must then carry the
    // root's title, as the inspected id no longer exists.
    const QImage image = f.view->grab().toImage();
    EXPECT_FALSE(image.isNull());
    EXPECT_EQ(f.view->centerLabel().content().title, "Home");
}

// The centre names a size that was not read in full as a lower bound, wherever the unread part lies.
TEST(CenterLabel, ASizeNotReadInFullCarriesTheMark) {
    ViewFixture f;
    const sablemere::testing::UnreadSizesTree unread;
    f.model.shownTree = unread.tree;
    f.model.content = std::make_shared<ContentMap>(*unread.tree);
    struct Case {
        NodeID root;
        const char* size;
    };
    for (const Case& c : {Case{NodeID::root, "\u2265 6.00 MB"}, Case{unread.deep, "\u2265 4.00 MB"},
                          Case{unread.nox, "\u2265 0 B"}, Case{unread.closed, "\u2014"}}) {
        f.model.inspected = c.root;
        emit f.model.changed();
        EXPECT_EQ(f.view->centerLabel().content().size, c.size) << c.root.rawValue;
    }
    f.model.inspected = NodeID::root;
    emit f.model.changed();
    // The spoken text puts the mark into words: "at least" in place of the sign the centre label
    // shows.
    EXPECT_EQ(f.view->accessibleLabel(), "Disk map of Home, at least 6.00 MB");
}

TEST(CenterLabel, LinesCaptionAndShrinking) {
    ViewFixture f;
    // The label belongs to the view, so the pointer stays good while the model changes, and each
    // changed() below updates the content read through it.
    const auto* label = &f.view->centerLabel();
    // The root with a known capacity.
    EXPECT_EQ(label->content().caption, "of 3.60 KB");
    EXPECT_FALSE(label->fitted().showsChevron);
    EXPECT_EQ(label->fitted().lineCount, 3);
    f.model.capacity = VolumeCapacity{2'000'000'000'000, 1};
    emit f.model.changed();
    EXPECT_EQ(label->content().caption, "of 2.00 TB");
    // Without a capacity: two lines.
    f.model.capacity.reset();
    emit f.model.changed();
    EXPECT_EQ(label->fitted().lineCount, 2);
    EXPECT_EQ(label->content().title, "Home");
    // One level down: the chevron and the parent's name.
    f.model.inspected = NodeID{1};
    emit f.model.changed();
    EXPECT_EQ(label->content().title, "Films");
    EXPECT_EQ(label->content().caption, "Home");
    EXPECT_TRUE(label->fitted().showsChevron);
    EXPECT_EQ(label->content().size, "600 B");

    CenterLabel alone;
    // Far too narrow for either text. The size is first scaled down, stops at half, and is then
    // cut with an ellipsis at its end; for the title the check accepts the ellipsis at any
    // position.
    alone.resize(20, 50);
    alone.setContent({"A very long folder name that cannot fit", "123.4 GB and more text", std::nullopt, false});
    const auto fit = alone.fitted();
    EXPECT_EQ(fit.sizeScale, 0.5);
    EXPECT_TRUE(fit.size.endsWith(QChar(0x2026))) << fit.size.toStdString();
    EXPECT_TRUE(fit.title.contains(QChar(0x2026)));
    alone.resize(200, 50);
    alone.setContent({"Name", "1.2 GB", std::nullopt, false});
    EXPECT_EQ(alone.fitted().sizeScale, 1);
}

TEST(SunburstView, AccessibilityTexts) {
    ViewFixture f;
    EXPECT_EQ(f.view->accessibleLabel(), "Disk map of Home, 1.20 KB");
    EXPECT_EQ(f.view->accessibleHint(), "The list next to the map shows the same items.");
    f.model.searchOpen = true;
    // No changed() is sent after setting the flag, so the hint has to be worked out from the model
    // when it is asked for. The same goes for the preview flag and the sector label below.
    EXPECT_EQ(f.view->accessibleHint(), "Choose a search result or open a segment to explore this folder.");
    const auto& films = f.sector([](auto& s) { return s.node() == NodeID{1}; });
    // The share is taken of the shown folder and not of the volume: 600 of 1200 bytes is 50.0%,
    // where the 3600 of the capacity would give 16.7%.
    EXPECT_EQ(f.view->sectorLabel(films), "Films, Folder, 600 B, 50.0%");
    const auto& small = f.sector(isSmall);
    EXPECT_EQ(f.view->sectorLabel(small), "Small objects: 200 items, 200 B in total");
    EXPECT_TRUE(f.view->sectorLabel(f.sector(isFreeSpace)).startsWith("Available space, "));
    EXPECT_TRUE(f.view->sectorLabel(f.sector(isUnaccounted)).startsWith("Used space the scanned items don't account for, "));
    f.model.preview = true;
    EXPECT_TRUE(f.view->sectorLabel(f.sector(isUnaccounted)).startsWith("Used space not scanned yet, "));

    // A share of "—" for a root of no bytes, a mount point and an unknown size.
    Row mount = file(0, "disk", 0);
    mount.kind = NodeKind::mountPoint;
    Row unknown = file(0, "odd", 0);
    unknown.flags = NodeFlags::allocatedUnknown;
    ViewFixture empty({folder(-1, "root"), mount, unknown, file(0, "x", 0)});
    // Built by hand, because the items here have no bytes to earn a sector. The ids follow the
    // order of the rows: root is 0, the mount point 1 and the unknown size 2. With a root of zero
    // bytes there is nothing to divide by, hence the dash for the share.
    const SunburstSector mountSector{NodeID{1}, 0, 0, 0.5, 0, 0};
    EXPECT_EQ(empty.view->sectorLabel(mountSector), "disk, Other volume, Not scanned, \u2014");
    EXPECT_EQ(empty.view->sectorLabel({NodeID{2}, 0, 0, 0.5, 0, 1}), "odd, File, Unknown size, \u2014");
}

TEST(ColorModeMenu, SectionsCheckedEnabledAndChoices) {
    application();
    FakeMapModel model;
    model.mode = ColorMode::created;
    // The current mode, created, is left out on purpose: it must stay enabled and checked even
    // when the model does not offer it.
    model.availableModes = {ColorMode::contentType, ColorMode::owner, ColorMode::caches};
    ColorModeMenu menu(model);
    const auto items = menu.modeMenu().actions();
    ASSERT_EQ(items.size(), 9);  // seven modes and two separators
    // With separators at 2 and 5 the seven modes fall into groups of two, two and three, at
    // indexes 0-1, 3-4 and 6-8.
    EXPECT_TRUE(items[2]->isSeparator());
    EXPECT_TRUE(items[5]->isSeparator());
    EXPECT_EQ(items[0]->text(), "Content Type");
    EXPECT_EQ(items[7]->text(), "Hidden from File Manager");
    for (ColorMode mode : kAllColorModes) {
        const bool expected = mode == ColorMode::contentType || mode == ColorMode::owner || mode == ColorMode::caches ||
                              mode == ColorMode::created;
        EXPECT_EQ(menu.action(mode).isEnabled(), expected) << rawValue(mode);
        EXPECT_EQ(menu.action(mode).isChecked(), mode == ColorMode::created) << rawValue(mode);
    }
    EXPECT_EQ(menu.text(), "Created");
    EXPECT_EQ(menu.toolTip(), "What the map's colors show. Segment sizes are always the space taken.");
    EXPECT_EQ(menu.accessibleName(), "Color the map by");
    EXPECT_EQ(menu.accessibleDescription(), "Created");

    // Choosing the mode that is already set must neither write to the model nor clear the check
    // mark, which a lone checkable action would do when triggered.
    menu.action(ColorMode::created).trigger();
    EXPECT_TRUE(model.modeWrites.empty());
    EXPECT_TRUE(menu.action(ColorMode::created).isChecked());
    menu.action(ColorMode::owner).trigger();
    EXPECT_EQ(model.modeWrites, std::vector{ColorMode::owner});
    EXPECT_EQ(menu.text(), "Owner");
    EXPECT_TRUE(menu.action(ColorMode::owner).isChecked());
    EXPECT_FALSE(menu.action(ColorMode::created).isChecked());
    // Created was enabled only for being the current mode. Once owner takes over, it is neither
    // current nor available.
    EXPECT_FALSE(menu.action(ColorMode::created).isEnabled());

    // With no tree only the current mode can be chosen.
    model.availableModes.clear();
    emit model.changed();
    for (ColorMode mode : kAllColorModes) EXPECT_EQ(menu.action(mode).isEnabled(), mode == ColorMode::owner);
}

TEST(SunburstView, AccessibleElements) {
    ViewFixture f;
    QAccessibleInterface* map = QAccessible::queryAccessibleInterface(f.view.get());
    ASSERT_TRUE(map);
    EXPECT_EQ(map->text(QAccessible::Name), "Disk map of Home, 1.20 KB");
    EXPECT_EQ(map->text(QAccessible::Description), "The list next to the map shows the same items.");
    // At the root: the sectors of ring 0 only, the volume's without the button role.
    const auto& ring0 = f.view->lastLayout()->rings[0];
    // Fatal on a mismatch, because the loop uses the child index to read ring0 as well.
    ASSERT_EQ(map->childCount(), int(ring0.size()));
    for (int i = 0; i < map->childCount(); ++i) {
        QAccessibleInterface* element = map->child(i);
        ASSERT_TRUE(element);
        EXPECT_EQ(element->text(QAccessible::Name), f.view->sectorLabel(ring0[std::size_t(i)]));
        EXPECT_EQ(element->role(), ring0[std::size_t(i)].isVolumeSector() ? QAccessible::StaticText : QAccessible::Button);
        // The elements have one fixed size, however thin or wide their sectors are.
        EXPECT_EQ(element->rect().size(), QSize(24, 24));
    }
    map->child(0)->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    ASSERT_EQ(f.model.opened.size(), 1u);
    EXPECT_EQ(f.model.opened[0], ring0[0]);

    // Below the root the enclosing folder comes first and goes up.
    f.model.inspected = NodeID{1};
    emit f.model.changed();
    QAccessibleInterface* enclosing = map->child(0);
    EXPECT_EQ(enclosing->text(QAccessible::Name), "Enclosing folder");
    EXPECT_EQ(enclosing->role(), QAccessible::Button);
    enclosing->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    EXPECT_EQ(f.model.goUps, 1);
}

TEST(SunburstView, AccessibleInterfacesAnswerNothingOnceTheViewGoes) {
    using sablemere::testing::AccessibilityProbe;
    // Held by pointer so that the view can be destroyed in the middle of the test while the model
    // and the fixture live on.
    auto f = std::make_unique<ViewFixture>();
    QAccessibleInterface* map = QAccessible::queryAccessibleInterface(f->view.get());
    ASSERT_TRUE(map);
    // Interfaces are kept by id from here on. Looking up an id that is gone gives null, whereas a
    // kept pointer would dangle.
    const QAccessible::Id mapId = QAccessible::uniqueId(map);
    std::vector<QAccessible::Id> held = AccessibilityProbe::childIds(map);
    ASSERT_FALSE(held.empty());

    // New results (fewer and more sectors), sizes from tiny to huge, another place: the elements kept from
    // before stay readable, and those beyond the sectors now shown answer as invalid.
    const std::vector<std::vector<Row>> results{{folder(-1, "root"), file(0, "one.mp4", 10)}, ViewFixture::defaultRows(),
                                                {folder(-1, "root"), folder(0, "a"), file(1, "x", 5), file(0, "y", 7)}};
    for (const auto& rows : results) {
        const MapFixture next(rows);
        f->model.shownTree = next.tree;
        f->model.content = next.content;
        emit f->model.changed();
        // Each result is laid out at a size too small for a map, at a very large one and at the
        // usual one. That makes nine rounds, and the ids from all earlier rounds are read again in
        // each.
        for (const QSize size : {QSize{2, 2}, QSize{4000, 3000}, QSize{400, 400}}) {
            f->view->resize(size);
            f->view->grab();
            const auto now = AccessibilityProbe::read(mapId);
            EXPECT_TRUE(now.valid);
            for (const QAccessible::Id id : held) {
                const auto element = AccessibilityProbe::read(id);
                // Whether an old element is still valid depends on how many sectors are shown now,
                // so both answers are accepted. An invalid one, though, must not keep a name.
                if (!element.valid) {
                    EXPECT_TRUE(element.name.isEmpty());
                }
            }
            const auto more = AccessibilityProbe::childIds(QAccessible::accessibleInterface(mapId));
            // Ids that turn up again are added again. That does no harm, since the count checked
            // at the end is taken from this same list.
            held.insert(held.end(), more.begin(), more.end());
        }
    }

    // While the view is destroyed, its children report their hiding and the map is asked about itself.
    std::vector<AccessibilityProbe::Reading> readings;
    // Has to be set up before the reset below, during which it fills readings. The explicit reset
    // also matters for lifetime: readings is declared after f, so at the end of the test it would
    // be gone before the view.
    new AccessibilityProbe::ReaderAtDestruction(f->view.get(), held, readings);
    f->view.reset();
    // One reading for each held id, plus one for the map itself.
    ASSERT_EQ(readings.size(), held.size() + 1);
    for (const auto& reading : readings) {
        EXPECT_FALSE(reading.valid);
        EXPECT_TRUE(reading.name.isEmpty());
        EXPECT_EQ(reading.validChildren, 0);
    }
    // Gone with the view: nothing kept by id answers any more.
    EXPECT_EQ(QAccessible::accessibleInterface(mapId), nullptr);
    for (const QAccessible::Id id : held) EXPECT_EQ(QAccessible::accessibleInterface(id), nullptr);
}
