/*
 * Turns symbol names into icons, from the desktop's icon theme where it has one and otherwise
 * drawn here as simple line shapes. A name is looked up in one table, which gives the theme's name
 * for it and the shape to draw. The drawing runs through a single painter class, used directly or
 * behind an icon engine that picks its colour at each paint. Icons asked of the theme are kept
 * with the application object until the theme settings change. That store has no lock, so calls
 * belong on the GUI thread, like the icons and the palette.
 */
#include "Ferrowind/Widgets/SymbolIcons.hpp"

#include <QApplication>
#include <QIconEngine>
#include <QPainter>
#include <QPainterPath>
#include <QPalette>
#include <QPointer>

#include <algorithm>
#include <array>
#include <cmath>
#include <map>

namespace ferrowind {

namespace {

/// How a stand-in is drawn; several symbols share a shape.
enum class Shape {
    // A new shape needs its own case in Drawing::draw, whose switch has no default: without one
    // nothing is drawn.
    folder, folderPlus, folderQuestion, drive, externalDrive, lock, lockCircle, warning, info, question,
    chevronBack, chevronForward, chevronUp, arrowUpCircle, arrowDownCircle, arrowRightCircle, arrowTurnUp,
    refresh, clockArrow, hourglass, magnifier, gear, bell, trash, copy, cross, crossCircle, check, checkCircle,
    shield, stopCircle, house, box, palette, grid, stack, chart, sidebarLeft, sidebarRight, menubar, dots,
    dashedCircle, dashedApp, target, hand, personKey, note, expand, revealCircle, document, documentLink, ring,
};

struct Entry {
    // The name callers ask by, compared exactly, case included. It views a string literal, so it
    // stays valid for the whole run.
    std::string_view symbol;
    // The name asked of the icon theme; empty when the symbol is to be drawn without asking the
    // theme.
    std::string_view themeName;
    Shape shape;
    // Whether the shape is a solid in the symbol's colour; the plain and the ".fill" symbols share
    // a shape and differ here.
    bool filled;
};

// A symbol may stand here once only: the lookup stops at the first match, so a second entry would
// never be reached. Theme names and shapes may repeat. The order matters only to symbols(), which
// returns it.
constexpr std::array table{
    Entry{"folder", "folder", Shape::folder, false},
    Entry{"folder.fill", "folder", Shape::folder, true},
    Entry{"folder.badge.plus", "folder-new", Shape::folderPlus, false},
    Entry{"folder.badge.questionmark", "folder", Shape::folderQuestion, false},
    Entry{"internaldrive", "drive-harddisk", Shape::drive, false},
    Entry{"internaldrive.fill", "drive-harddisk", Shape::drive, true},
    Entry{"externaldrive", "drive-removable-media", Shape::externalDrive, false},
    Entry{"externaldrive.fill", "drive-removable-media", Shape::externalDrive, true},
    Entry{"eject", "media-eject", Shape::externalDrive, false},
    Entry{"lock", "object-locked", Shape::lock, false},
    Entry{"lock.fill", "object-locked", Shape::lock, true},
    Entry{"lock.circle", "object-locked", Shape::lockCircle, false},
    Entry{"exclamationmark.triangle", "dialog-warning", Shape::warning, false},
    Entry{"exclamationmark.triangle.fill", "dialog-warning", Shape::warning, true},
    Entry{"info.circle", "dialog-information", Shape::info, false},
    Entry{"questionmark.circle", "help-contents", Shape::question, false},
    Entry{"chevron.backward", "go-previous", Shape::chevronBack, false},
    Entry{"chevron.forward", "go-next", Shape::chevronForward, false},
    Entry{"chevron.up", "go-up", Shape::chevronUp, false},
    Entry{"arrow.up.circle", "go-up", Shape::arrowUpCircle, false},
    Entry{"arrow.down.circle", "go-down", Shape::arrowDownCircle, false},
    Entry{"arrow.down.right.circle", "go-down", Shape::arrowDownCircle, false},
    Entry{"arrow.right.circle", "go-next", Shape::arrowRightCircle, false},
    Entry{"arrow.turn.left.up", "go-up", Shape::arrowTurnUp, false},
    Entry{"arrow.clockwise", "view-refresh", Shape::refresh, false},
    Entry{"arrow.triangle.2.circlepath", "view-refresh", Shape::refresh, false},
    Entry{"clock.arrow.circlepath", "document-open-recent", Shape::clockArrow, false},
    Entry{"hourglass", "appointment-soon", Shape::hourglass, false},
    Entry{"magnifyingglass", "edit-find", Shape::magnifier, false},
    Entry{"magnifyingglass.circle.fill", "edit-find", Shape::revealCircle, true},
    Entry{"gearshape", "preferences-system", Shape::gear, false},
    Entry{"bell", "preferences-desktop-notification", Shape::bell, false},
    Entry{"trash", "user-trash", Shape::trash, false},
    Entry{"doc.on.doc", "edit-copy", Shape::copy, false},
    Entry{"xmark", "window-close", Shape::cross, false},
    Entry{"xmark.circle.fill", "edit-clear", Shape::crossCircle, true},
    Entry{"checkmark", "object-select", Shape::check, false},
    Entry{"checkmark.circle", "emblem-default", Shape::checkCircle, false},
    Entry{"checkmark.shield", "security-high", Shape::shield, false},
    Entry{"stop.circle", "process-stop", Shape::stopCircle, false},
    Entry{"house", "user-home", Shape::house, false},
    Entry{"shippingbox", "package-x-generic", Shape::box, false},
    Entry{"paintpalette", "applications-graphics", Shape::palette, false},
    Entry{"square.grid.2x2", "view-grid", Shape::grid, false},
    Entry{"square.grid.3x3", "view-grid", Shape::grid, false},
    Entry{"square.stack.3d.up", "view-list", Shape::stack, false},
    Entry{"chart.line.downtrend.xyaxis", "utilities-system-monitor", Shape::chart, false},
    Entry{"sidebar.leading", "view-left-pane", Shape::sidebarLeft, false},
    Entry{"sidebar.trailing", "view-right-pane", Shape::sidebarRight, false},
    Entry{"menubar.rectangle", "preferences-desktop", Shape::menubar, false},
    Entry{"menubar.dock.rectangle", "preferences-desktop", Shape::menubar, false},
    Entry{"ellipsis.circle", "view-more", Shape::dots, false},
    Entry{"circle.dashed", "", Shape::dashedCircle, false},
    Entry{"app.dashed", "application-x-executable", Shape::dashedApp, false},
    Entry{"smallcircle.filled.circle", "media-record", Shape::target, false},
    Entry{"hand.raised", "dialog-password", Shape::hand, false},
    Entry{"person.badge.key", "dialog-password", Shape::personKey, false},
    Entry{"music.note", "audio-x-generic", Shape::note, false},
    Entry{"film", "video-x-generic", Shape::box, false},
    Entry{"photo", "image-x-generic", Shape::palette, false},
    Entry{"arrow.up.left.and.arrow.down.right", "view-fullscreen", Shape::expand, false},
    Entry{"doc", "text-x-generic", Shape::document, false},
    Entry{"doc.link", "emblem-symbolic-link", Shape::documentLink, false},
    Entry{"circle", "unknown", Shape::ring, false},
};

const Entry* find(std::string_view symbol) {
    for (const Entry& entry : table) {
        if (entry.symbol == symbol) return &entry;
    }
    return nullptr;
}

/// One symbol drawn on a 24 × 24 grid scaled to a square: in `colour`, filled symbols filled with it, and
/// the closed outlines of the others filled with `fill` where that is valid.
class Drawing {
public:
    // With `filled` set, `fill` is not looked at; an invalid `fill` leaves closed outlines empty.
    Drawing(Shape shape, bool filled, QColor colour, QColor fill)
        : filled_(filled), colour_(colour), fill_(fill), shape_(shape) {}

    // Maps the grid onto the largest square centred in the rect, then lets draw work in grid
    // units. The shapes change pen, brush, font and transform freely, since the save and restore
    // here give the caller its painter back as it was.
    void paint(QPainter& painter, const QRectF& rect) const {
        painter.save();
        painter.setRenderHint(QPainter::Antialiasing);
        const double side = std::min(rect.width(), rect.height());
        // Leaves before the divisions by the side below; the restore must still match the save
        // above.
        if (side <= 0) {
            painter.restore();
            return;
        }
        // A rect 48 wide and 24 high has a side of 24, so the square starts 12 to the right and
        // the scale is 1.
        painter.translate(rect.x() + (rect.width() - side) / 2.0, rect.y() + (rect.height() - side) / 2.0);
        painter.scale(side / 24.0, side / 24.0);
        // Lines stay at least about a pixel wide when the symbol is drawn small.
        QPen pen(colour_, std::max(1.8, 27.0 / side), Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
        // The pen is measured in grid units and scales with the drawing: at a side of 12 it is 27
        // / 12 = 2.25 units, or 1.125 pixels once halved. From a side of 15 on, the 1.8 units win,
        // which are 3.6 pixels at 48.
        painter.setPen(pen);
        // The helpers count on having no brush: drawPath and drawEllipse would otherwise fill what
        // should stay an outline.
        painter.setBrush(Qt::NoBrush);
        draw(painter, colour_, shape_);
        painter.restore();
    }

private:
    // The line is drawn in every case, after the filling, so that it lies on top and its full
    // width shows. Call it before a shape sets a brush, or drawPath fills the path with that brush
    // as well.
    void fillOrStroke(QPainter& p, const QPainterPath& path, const QColor& colour) const {
        if (filled_) {
            p.fillPath(path, colour);
        } else if (fill_.isValid()) {
            p.fillPath(path, fill_);
        }
        p.drawPath(path);
    }
    // Joins the corners in order and closes the path, so the first corner need not be repeated and
    // the last join is rounded like the others.
    static QPainterPath outline(std::initializer_list<QPointF> corners) {
        QPainterPath path;
        path.addPolygon(QPolygonF(corners));
        path.closeSubpath();
        return path;
    }
    // Uses the current brush, so shapes that need one for their inner marks set it after this
    // call; before it, the whole disc would be filled.
    void circle(QPainter& p) const { p.drawEllipse(QPointF(12, 12), 9.5, 9.5); }
    // The size is in grid units, since the painter is scaled: 13 becomes 26 pixels at a side of
    // 48. A fraction is dropped, as QFont takes whole pixels. The box is half a unit taller than
    // the grid, which sets the glyph a quarter unit lower.
    void text(QPainter& p, const QString& glyph, double pixelSize = 13) const {
        QFont font = QApplication::font();
        font.setPixelSize(static_cast<int>(pixelSize));
        font.setBold(true);
        p.setFont(font);
        p.drawText(QRectF(0, 0, 24, 24.5), Qt::AlignCenter, glyph);
    }
    // `d` is the direction at length 1 and `n` stands at a right angle to it; the barbs go back 4
    // units and out 4 to each side. From (12, 17) to (12, 7), `d` is (0, -1) and the barbs end at
    // (16, 11) and (8, 11). The two points must differ, or the length divided by is 0.
    void arrow(QPainter& p, QPointF from, QPointF to) const {
        p.drawLine(from, to);
        const QPointF d = (to - from) / std::hypot(to.x() - from.x(), to.y() - from.y());
        const QPointF n(-d.y(), d.x());
        p.drawLine(to, to - d * 4 + n * 4);
        p.drawLine(to, to - d * 4 - n * 4);
    }

    // Coordinates run from 0 to 24 with y downwards, and later calls paint over earlier ones. Arc
    // angles are in sixteenths of a degree, counter-clockwise from three o'clock, hence the
    // factors of 16; the second angle is a span, not an end.
    void draw(QPainter& p, const QColor& colour, Shape shape) const {
        switch (shape) {
        case Shape::folder:
        case Shape::folderPlus:
        case Shape::folderQuestion: {
            fillOrStroke(p, outline({{3, 7}, {3, 19}, {21, 19}, {21, 8}, {11.5, 8}, {9.5, 5.5}, {3.5, 5.5}}), colour);
            if (shape == Shape::folderPlus) {
                p.drawLine(QPointF(12, 10.5), QPointF(12, 16.5));
                p.drawLine(QPointF(9, 13.5), QPointF(15, 13.5));
            } else if (shape == Shape::folderQuestion) {
                p.drawText(QRectF(3, 8, 18, 11), Qt::AlignCenter, QStringLiteral("?"));
            }
            break;
        }
        case Shape::drive: {
            QPainterPath path;
            path.addRoundedRect(QRectF(2.5, 7, 19, 10), 2.5, 2.5);
            fillOrStroke(p, path, colour);
            // On a filled drive a dot in the symbol's colour would vanish, so a small ring in the
            // window's colour is drawn, which looks cut out on a window background. On an outlined
            // one the dot is solid in the symbol's colour.
            p.setBrush(filled_ ? QColor(Qt::transparent) : colour);
            p.setPen(filled_ ? QPen(QApplication::palette().color(QPalette::Window), 1.8) : p.pen());
            p.drawEllipse(QPointF(17.5, 12), 1, 1);
            break;
        }
        case Shape::externalDrive: {
            QPainterPath path;
            path.addRoundedRect(QRectF(4, 4, 16, 16), 3, 3);
            fillOrStroke(p, path, colour);
            // The line crosses the body, so on a filled one it changes to the window's colour to
            // stay visible.
            if (filled_) p.setPen(QPen(QApplication::palette().color(QPalette::Window), 1.8, Qt::SolidLine, Qt::RoundCap));
            p.drawLine(QPointF(8, 15.5), QPointF(16, 15.5));
            break;
        }
        case Shape::lock:
        case Shape::lockCircle: {
            if (shape == Shape::lockCircle) {
                circle(p);
                // The lock shrinks about the grid's centre: a point goes to 0.6 × (x + 8), so 12
                // stays at 12 and the body's 5 to 19 becomes 7.8 to 16.2. The circle comes first
                // because it must keep its full size, and the lock's lines get thinner along with
                // it.
                p.scale(0.6, 0.6);
                p.translate(8, 8);
            }
            QPainterPath body;
            body.addRoundedRect(QRectF(5, 10.5, 14, 10), 2, 2);
            fillOrStroke(p, body, colour);
            // The upper half of an ellipse, ending at y 9.5; the two short lines below carry it
            // down to the body's top at 10.5.
            p.drawArc(QRectF(8, 3.5, 8, 12), 0, 180 * 16);
            p.drawLine(QPointF(8, 9.5), QPointF(8, 10.5));
            p.drawLine(QPointF(16, 9.5), QPointF(16, 10.5));
            break;
        }
        case Shape::warning: {
            QPainterPath path;
            path.moveTo(12, 3);
            path.lineTo(22, 20.5);
            path.lineTo(2, 20.5);
            path.closeSubpath();
            fillOrStroke(p, path, colour);
            if (filled_) p.setPen(QPen(QApplication::palette().color(QPalette::Window), 2, Qt::SolidLine, Qt::RoundCap));
            p.drawLine(QPointF(12, 9), QPointF(12, 14));
            // A point drawn with a round cap is a dot as wide as the pen.
            p.drawPoint(QPointF(12, 17.5));
            break;
        }
        case Shape::info: circle(p); text(p, QStringLiteral("i")); break;
        case Shape::question: circle(p); text(p, QStringLiteral("?")); break;
        case Shape::chevronBack: p.drawPolyline(QPolygonF({{15, 5}, {8, 12}, {15, 19}})); break;
        case Shape::chevronForward: p.drawPolyline(QPolygonF({{9, 5}, {16, 12}, {9, 19}})); break;
        case Shape::chevronUp: p.drawPolyline(QPolygonF({{5, 15}, {12, 8}, {19, 15}})); break;
        case Shape::arrowUpCircle: circle(p); arrow(p, {12, 17}, {12, 7}); break;
        case Shape::arrowDownCircle: circle(p); arrow(p, {12, 7}, {12, 17}); break;
        case Shape::arrowRightCircle: circle(p); arrow(p, {7, 12}, {17, 12}); break;
        case Shape::arrowTurnUp: p.drawPolyline(QPolygonF({{19, 19}, {19, 14}, {7, 14}})); arrow(p, {7, 14}, {7, 4}); break;
        case Shape::refresh:
            // Starts at the top and runs 300 degrees counter-clockwise to 30 degrees, which leaves
            // the gap at the upper right. The arrow ends near the arc's start at the top and
            // points right, so the turn reads as clockwise.
            p.drawArc(QRectF(4, 4, 16, 16), 90 * 16, 300 * 16);
            arrow(p, {9, 4.2}, {12.5, 4});
            break;
        case Shape::clockArrow:
            // Runs from 200 to 140 degrees, leaving the gap on the left. The arrow fills it
            // pointing down, so this turn reads as counter-clockwise, back in time.
            p.drawArc(QRectF(4, 4, 16, 16), 200 * 16, 300 * 16);
            p.drawPolyline(QPolygonF({{12, 7.5}, {12, 12}, {15, 14}}));
            arrow(p, {4.5, 9}, {4.2, 13});
            break;
        case Shape::hourglass:
            // One line that crosses itself at the centre and returns to its start.
            p.drawPolyline(QPolygonF({{6, 3}, {18, 3}, {12, 12}, {18, 21}, {6, 21}, {12, 12}, {6, 3}}));
            break;
        case Shape::magnifier: {
            QPainterPath lens;
            lens.addEllipse(QPointF(10, 10), 6, 6);
            fillOrStroke(p, lens, colour);
            // Only the handle is thicker; the lens is already drawn with the thinner pen.
            p.setPen(QPen(colour, 2.6, Qt::SolidLine, Qt::RoundCap));
            p.drawLine(QPointF(14.5, 14.5), QPointF(20.5, 20.5));
            break;
        }
        case Shape::gear:
            p.drawEllipse(QPointF(12, 12), 6, 6);
            p.drawEllipse(QPointF(12, 12), 2.2, 2.2);
            // Eight teeth, 45 degrees apart, from the wheel's edge at 6 out to 9. Each turn starts
            // again from the saved transform; without the restore, the moves and angles would add
            // up and the teeth would wander off.
            for (int i = 0; i < 8; ++i) {
                p.save();
                p.translate(12, 12);
                p.rotate(45.0 * i);
                p.drawLine(QPointF(0, -6), QPointF(0, -9));
                p.restore();
            }
            break;
        case Shape::bell: {
            QPainterPath path;
            path.moveTo(5, 17);
            path.cubicTo(7, 15, 6.5, 12, 7, 9.5);
            path.cubicTo(7.5, 5, 16.5, 5, 17, 9.5);
            path.cubicTo(17.5, 12, 17, 15, 19, 17);
            path.closeSubpath();
            fillOrStroke(p, path, colour);
            // The lower half of a small ellipse under the rim, as the clapper.
            p.drawArc(QRectF(10, 17, 4, 3.5), 180 * 16, 180 * 16);
            break;
        }
        case Shape::trash:
            p.drawLine(QPointF(4, 6.5), QPointF(20, 6.5));
            p.drawPolyline(QPolygonF({{9.5, 6.5}, {9.5, 4}, {14.5, 4}, {14.5, 6.5}}));
            p.drawPolyline(QPolygonF({{6, 6.5}, {7, 20.5}, {17, 20.5}, {18, 6.5}}));
            break;
        case Shape::copy:
            p.drawRoundedRect(QRectF(8, 8, 12, 13), 2, 2);
            p.drawPolyline(QPolygonF({{16, 5.5}, {16, 3}, {4, 3}, {4, 16}, {6, 16}}));
            break;
        case Shape::cross:
            p.drawLine(QPointF(6, 6), QPointF(18, 18));
            p.drawLine(QPointF(18, 6), QPointF(6, 18));
            break;
        case Shape::crossCircle: {
            QPainterPath disc;
            disc.addEllipse(QPointF(12, 12), 9.5, 9.5);
            fillOrStroke(p, disc, colour);
            // The cross lies on the disc and needs the window's colour to show. It does not ask
            // filled_, since the only symbol with this shape is a filled one.
            p.setPen(QPen(QApplication::palette().color(QPalette::Window), 2, Qt::SolidLine, Qt::RoundCap));
            p.drawLine(QPointF(8.5, 8.5), QPointF(15.5, 15.5));
            p.drawLine(QPointF(15.5, 8.5), QPointF(8.5, 15.5));
            break;
        }
        case Shape::check: p.drawPolyline(QPolygonF({{5, 12.5}, {10, 17.5}, {19, 6.5}})); break;
        case Shape::checkCircle: circle(p); p.drawPolyline(QPolygonF({{7.5, 12.5}, {10.5, 15.5}, {16.5, 8.5}})); break;
        case Shape::shield: {
            QPainterPath path;
            // The right side is drawn downwards and the left side back up, mirrored about x = 12:
            // control points at 20 and 17 answer to 4 and 7. A change to one side needs the same
            // on the other.
            path.moveTo(12, 2.5);
            path.lineTo(20, 5.5);
            path.cubicTo(20, 13, 17, 18.5, 12, 21.5);
            path.cubicTo(7, 18.5, 4, 13, 4, 5.5);
            path.closeSubpath();
            p.drawPath(path);
            p.drawPolyline(QPolygonF({{8.5, 12}, {11, 14.5}, {15.5, 9}}));
            break;
        }
        // A square from 8.5 to 15.5, centred on the grid's middle at 12.
        case Shape::stopCircle: circle(p); p.fillRect(QRectF(8.5, 8.5, 7, 7), colour); break;
        case Shape::house:
            p.drawPolyline(QPolygonF({{3, 12}, {12, 4}, {21, 12}}));
            p.drawPolyline(QPolygonF({{5.5, 10}, {5.5, 20}, {18.5, 20}, {18.5, 10}}));
            p.drawPolyline(QPolygonF({{10, 20}, {10, 14.5}, {14, 14.5}, {14, 20}}));
            break;
        case Shape::box: {
            // The outline goes first, as its filling would cover the inner edges drawn after it.
            fillOrStroke(p, outline({{3, 7.5}, {12, 3.5}, {21, 7.5}, {21, 17}, {12, 21}, {3, 17}}), colour);
            p.drawPolyline(QPolygonF({{3, 7.5}, {12, 11.5}, {21, 7.5}}));
            p.drawLine(QPointF(12, 11.5), QPointF(12, 21));
            break;
        }
        case Shape::palette:
            p.drawEllipse(QRectF(3, 3.5, 18, 17));
            // The brush is set only after the large ellipse, which has to stay open; just the four
            // dots are solid.
            for (QPointF dot : {QPointF(8, 9), QPointF(12, 7), QPointF(16, 9), QPointF(8, 14)}) {
                p.setBrush(colour);
                p.drawEllipse(dot, 1, 1);
            }
            break;
        case Shape::grid:
            for (int r = 0; r < 2; ++r) {
                // Columns and rows start at 4 and 13 and are 7 wide, so the squares span 4 to 20
                // with a gap of 2 between them.
                for (int c = 0; c < 2; ++c) p.drawRoundedRect(QRectF(4 + c * 9, 4 + r * 9, 7, 7), 1.5, 1.5);
            }
            break;
        case Shape::stack:
            p.drawPolygon(QPolygonF({{12, 3}, {21, 7.5}, {12, 12}, {3, 7.5}}));
            p.drawPolyline(QPolygonF({{3, 12}, {12, 16.5}, {21, 12}}));
            p.drawPolyline(QPolygonF({{3, 16.5}, {12, 21}, {21, 16.5}}));
            break;
        case Shape::chart:
            p.drawPolyline(QPolygonF({{3, 3}, {3, 21}, {21, 21}}));
            p.drawPolyline(QPolygonF({{6, 8}, {11, 13}, {14, 11}, {20, 17}}));
            break;
        case Shape::sidebarLeft:
        case Shape::sidebarRight: {
            p.drawRoundedRect(QRectF(2.5, 4.5, 19, 15), 2.5, 2.5);
            // The dividing line stands 3 units to the left or right of the centre, so the two
            // sidebars mirror each other.
            const double x = shape == Shape::sidebarLeft ? 9 : 15;
            p.drawLine(QPointF(x, 4.5), QPointF(x, 19.5));
            break;
        }
        case Shape::menubar:
            p.drawRoundedRect(QRectF(2.5, 4.5, 19, 15), 2.5, 2.5);
            p.drawLine(QPointF(2.5, 8.5), QPointF(21.5, 8.5));
            break;
        case Shape::dots:
            circle(p);
            // Set after the circle, so that only the three dots are filled.
            p.setBrush(colour);
            for (double x : {7.5, 12.0, 16.5}) p.drawEllipse(QPointF(x, 12), 0.8, 0.8);
            break;
        case Shape::dashedCircle:
            // The pen is replaced before the circle is drawn. Flat caps keep the gaps open: round
            // ones would lengthen each dash by half the pen's width at both ends.
            p.setPen(QPen(colour, 1.8, Qt::DashLine, Qt::FlatCap));
            circle(p);
            break;
        case Shape::dashedApp:
            p.setPen(QPen(colour, 1.8, Qt::DashLine, Qt::FlatCap));
            p.drawRoundedRect(QRectF(3.5, 3.5, 17, 17), 4, 4);
            break;
        case Shape::target:
            circle(p);
            p.setBrush(colour);
            p.drawEllipse(QPointF(12, 12), 3.5, 3.5);
            break;
        case Shape::hand: {
            QPainterPath hand;
            // Each triple is one finger: a vertical line at x from its bottom to its top. The
            // curve after the loop joins the first finger's bottom at (7, 13.5) to the last one's
            // at (17, 13) and makes the palm. With no brush set, the path is drawn as lines only.
            for (const auto [x, top, bottom] : {std::array{7.0, 7.0, 13.5}, std::array{10.2, 4.0, 12.0},
                                                std::array{13.8, 4.5, 12.0}, std::array{17.0, 7.0, 13.0}}) {
                hand.moveTo(x, bottom);
                hand.lineTo(x, top);
            }
            hand.moveTo(7, 13.5);
            hand.cubicTo(7, 21.5, 17, 23, 17, 13);
            p.drawPath(hand);
            break;
        }
        case Shape::personKey:
            p.drawEllipse(QPointF(10, 7.5), 3.5, 3.5);
            p.drawArc(QRectF(3.5, 13, 13, 12), 0, 180 * 16);
            p.drawEllipse(QPointF(18, 14), 2, 2);
            p.drawLine(QPointF(18, 16), QPointF(18, 21));
            break;
        case Shape::note:
            p.setBrush(colour);
            p.drawEllipse(QPointF(8, 18), 3, 2.4);
            // The stem rises from the head's right edge, at 8 + 3 = 11.
            p.drawLine(QPointF(11, 18), QPointF(11, 4));
            p.drawLine(QPointF(11, 4), QPointF(18, 6.5));
            break;
        case Shape::revealCircle: {
            QPainterPath disc;
            disc.addEllipse(QPointF(12, 12), 10, 10);
            // Filled without a line around it, so the disc's radius is exactly 10. The lens on it
            // has no brush and lets the disc show through; only its ring and handle are in the
            // window's colour.
            p.fillPath(disc, colour);
            p.setPen(QPen(QApplication::palette().color(QPalette::Window), 2.2, Qt::SolidLine, Qt::RoundCap));
            p.drawEllipse(QPointF(10.8, 10.8), 3.9, 3.9);
            p.drawLine(QPointF(13.7, 13.7), QPointF(16.8, 16.8));
            break;
        }
        case Shape::document:
        case Shape::documentLink: {
            fillOrStroke(p, outline({{5, 2.5}, {14.5, 2.5}, {19, 7}, {19, 21.5}, {5, 21.5}}), colour);
            // The folded corner, drawn after the page so that a filling does not cover it.
            p.drawPolyline(QPolygonF({{14.5, 2.5}, {14.5, 7}, {19, 7}}));
            if (shape == Shape::documentLink) arrow(p, {8.5, 17.5}, {15, 11});
            break;
        }
        case Shape::ring: {
            QPainterPath disc;
            disc.addEllipse(QPointF(12, 12), 8.5, 8.5);
            fillOrStroke(p, disc, colour);
            break;
        }
        case Shape::expand:
            // The two arrows lead away from the centre and are the same one turned by half a
            // circle about (12, 12).
            arrow(p, {13, 11}, {20, 4});
            arrow(p, {11, 13}, {4, 20});
            break;
        }
    }

    bool filled_;
    QColor colour_;
    // Invalid when closed outlines stay empty.
    QColor fill_;
    Shape shape_;
};

/// The drawn symbol as an icon: in the palette's text colour (selected and disabled forms follow the
/// palette) unless a tint is given.
class DrawnSymbolEngine final : public QIconEngine {
public:
    // An invalid tint is kept as it is and means that the colour is chosen anew at each paint.
    DrawnSymbolEngine(Shape shape, bool filled, QColor tint, QColor fill)
        : shape_(shape), filled_(filled), tint_(tint), fill_(fill) {}

    // The colour is read here and not when the icon is made, so an existing icon follows a palette
    // change at its next paint. A disabled icon takes the disabled text colour, a selected one the
    // highlighted text colour. With a valid tint the mode changes nothing. The palette is the
    // application's, not that of the widget the icon stands in.
    void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode, QIcon::State) override {
        QColor colour = tint_;
        if (!colour.isValid()) {
            const QPalette palette = QApplication::palette();
            colour = palette.color(mode == QIcon::Disabled ? QPalette::Disabled : QPalette::Active,
                                   mode == QIcon::Selected ? QPalette::HighlightedText : QPalette::WindowText);
        }
        Drawing(shape_, filled_, colour, fill_).paint(*painter, QRectF(rect));
    }

    QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state) override {
        QPixmap pixmap(size);
        // A new pixmap's contents are undefined, and the drawing covers only part of it; without
        // this the rest would show garbage.
        pixmap.fill(Qt::transparent);
        QPainter painter(&pixmap);
        paint(&painter, QRect(QPoint(0, 0), size), mode, state);
        return pixmap;
    }

    // QIcon asks for a copy when it has to part from a shared icon, and owns what it gets. The
    // four values are all the state there is.
    QIconEngine* clone() const override { return new DrawnSymbolEngine(shape_, filled_, tint_, fill_); }
    // Names the kind of engine, the same for every symbol.
    QString key() const override { return QStringLiteral("FerrowindDrawnSymbol"); }

private:
    Shape shape_;
    bool filled_;
    QColor tint_;
    QColor fill_;
};

/// A symbol the table does not know is drawn as a dashed circle.
Shape shapeOf(const Entry* entry) { return entry ? entry->shape : Shape::dashedCircle; }
// An unknown symbol counts as not filled, which suits its dashed outline.
bool isFilled(const Entry* entry) { return entry && entry->filled; }

/// The theme icons kept for the application object of now, which ends them with itself: none outlives it,
/// whichever of the two a program ends first.
class KeptIcons final : public QObject {
public:
    using QObject::QObject;

    /// None without an application object.
    static KeptIcons* ofApplication() {
        // The application object is the parent and deletes the store, and the QPointer then turns
        // null by itself. A second application object in the same process therefore gets a fresh
        // store, where a plain pointer would dangle.
        static QPointer<KeptIcons> kept;
        if (!kept && QCoreApplication::instance() != nullptr) kept = new KeptIcons(QCoreApplication::instance());
        return kept.data();
    }

    /// The theme, its fallback and its folders the icons were asked for under.
    QStringList theme;
    // Holds the theme's icon, or the drawn one where the theme had none, so that a miss is
    // remembered too. The keys are views and must come from the table.
    std::map<std::string_view, QIcon> icons;
};

}  // namespace

// Leaves the theme out and follows the palette, as both colours are invalid. The QIcon owns the
// engine.
QIcon SymbolIcons::drawn(std::string_view symbol) {
    const Entry* entry = find(symbol);
    return QIcon(new DrawnSymbolEngine(shapeOf(entry), isFilled(entry), QColor(), QColor()));
}

// A valid tint stays fixed through palette changes and modes; an invalid one leaves the choice to
// the engine.
QIcon SymbolIcons::drawn(std::string_view symbol, const QColor& tint, const QColor& fill) {
    const Entry* entry = find(symbol);
    return QIcon(new DrawnSymbolEngine(shapeOf(entry), isFilled(entry), tint, fill));
}

// A square pixmap of the drawn form; the theme is not asked.
QPixmap SymbolIcons::tinted(std::string_view symbol, const QColor& tint, int size) {
    return drawn(symbol, tint).pixmap(size, size);
}

// Draws straight onto the caller's painter, with no icon in between. The tint is used as given:
// the palette steps in for an invalid one only inside the icon engine.
void SymbolIcons::paint(QPainter& painter, std::string_view symbol, const QRectF& rect, const QColor& tint,
                        const QColor& fill) {
    const Entry* entry = find(symbol);
    Drawing(shapeOf(entry), isFilled(entry), tint, fill).paint(painter, rect);
}

QIcon SymbolIcons::icon(std::string_view symbol) {
    const Entry* entry = find(symbol);
    // Unknown symbols, and known ones without a theme name such as "circle.dashed", are drawn at
    // once and not kept.
    if (entry == nullptr || entry->themeName.empty()) return drawn(symbol);
    // The length is passed along, since a string view does not promise a closing zero.
    const QString name = QString::fromLatin1(entry->themeName.data(), static_cast<qsizetype>(entry->themeName.size()));
    KeptIcons* const kept = KeptIcons::ofApplication();
    // Without an application object nothing could own the store, so the theme is asked anew at
    // each call.
    if (kept == nullptr) return QIcon::fromTheme(name, drawn(symbol));
    // Asking the theme looks through its folders on the disk again each time for a name it lacks, and the
    // views ask on every refresh: the answer is kept for as long as the theme and its folders stay the same.
    // The drawn fallback takes its colour as it paints, so a kept one follows the palette.
    QStringList theme = QIcon::themeSearchPaths();
    // The list ends up as the theme's name, the fallback theme's name and then the search paths,
    // so one comparison covers all three.
    theme.prepend(QIcon::fallbackThemeName());
    theme.prepend(QIcon::themeName());
    // Any difference drops every kept icon, not just the one asked for. The store's list starts
    // empty while this one has at least the two names, so the first call always passes through
    // here and records it.
    if (theme != kept->theme) {
        kept->icons.clear();
        kept->theme = std::move(theme);
    }
    // Keyed by the table's own text, which outlives every caller's.
    const auto found = kept->icons.find(entry->symbol);
    if (found != kept->icons.end()) return found->second;
    // The drawn icon is handed over as the fallback, so the result is never empty for want of a
    // theme icon.
    QIcon icon = QIcon::fromTheme(name, drawn(symbol));
    kept->icons.emplace(entry->symbol, icon);
    return icon;
}

// Empty both for an unknown symbol and for a known one without a theme name; knows() tells the two
// apart.
std::string_view SymbolIcons::themeName(std::string_view symbol) {
    const Entry* entry = find(symbol);
    return entry ? entry->themeName : std::string_view{};
}

// The vector is new at each call, but its views point into the table and stay valid after it is
// gone.
std::vector<std::string_view> SymbolIcons::symbols() {
    std::vector<std::string_view> all;
    for (const Entry& entry : table) all.push_back(entry.symbol);
    return all;
}

bool SymbolIcons::knows(std::string_view symbol) {
    return find(symbol) != nullptr;
}

}  // namespace ferrowind
