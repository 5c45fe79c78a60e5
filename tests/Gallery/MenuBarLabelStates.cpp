/*
 * Paints the labels of the menu bar one below the other on a single sheet and registers that sheet
 * as one picture. The examples are made from hand-written disks, alerts and styles through
 * MenuBarLabel::content, and the sheet draws the resulting images itself, with neither a model nor
 * the fixtures. The height of the sheet is fixed at registration and has to follow the number of
 * examples.
 */
#include "Gallery/GalleryState.hpp"

#include "Ferrowind/MenuBar/Views/MenuBarLabel.hpp"

#include <QPainter>

namespace ferrowind::gallery {

namespace {

using sablemere::MenuBarDisk;
using sablemere::MenuBarStyle;
using sablemere::SpaceAlert;

constexpr std::int64_t GB = 1'000'000'000;

// The capacity is always 1000 GB, so each GB available is a tenth of a percent: 423 GB reads as
// 42.3% free. `change` and `number` stay empty unless the example is about them.
MenuBarDisk disk(std::string id, std::string name, std::int64_t available, std::optional<std::int64_t> change = {},
                 std::optional<int> number = {}) {
    MenuBarDisk made;
    made.id = std::move(id);
    made.name = std::move(name);
    made.capacity = 1000 * GB;
    made.available = available;
    made.change = change;
    made.number = number;
    return made;
}

struct Example {
    const char* caption;
    MenuBarLabel::Content content;
};

std::vector<Example> examples() {
    MenuBarStyle each;
    each.layout = MenuBarStyle::Layout::each;
    MenuBarStyle withBytes;
    withBytes.showsFreeBytes = true;
    // With 80 of 1000 GB available the disk is 92% used, past the 90 of the fullness alert below.
    // The flag is set by hand to agree with that; the two must be kept in step.
    auto alerted = disk("/", "Computer", 80 * GB);
    alerted.isAlerted = true;
    const SpaceAlert fullness{"00000000-0000-0000-0000-000000000001", "/", SpaceAlert::Condition::diskUsed(90)};
    const SpaceAlert size{"00000000-0000-0000-0000-000000000002", "/home/ann/Videos", SpaceAlert::Condition::size(50 * GB)};
    return {
        {"One disk that grew", MenuBarLabel::content({}, {disk("/", "Data", 423 * GB, 1'200'000'000)}, {}, false)},
        {"One disk that shrank, with free bytes",
         MenuBarLabel::content({}, {disk("/", "Data", 423 * GB, -3'400'000'000)}, withBytes, false)},
        {"Three disks", MenuBarLabel::content({}, {disk("a", "Macintosh HD Extra Long", 423 * GB, 2 * GB),
                                                   disk("b", "Backup", 900 * GB, {}, 2), disk("c", "Photos & <b>RAW</b>", 50 * GB, -5 * GB, 37)},
                                               each, false)},
        {"Fullness alert shown in red", MenuBarLabel::content({fullness}, {alerted}, {}, false)},
        {"Folder alert: warning", MenuBarLabel::content({size}, {disk("/", "Data", 423 * GB)}, {}, false)},
        {"Daily snapshot running", MenuBarLabel::content({}, {disk("/", "Data", 423 * GB)}, {}, true)},
        {"Nothing to show", MenuBarLabel::content({}, {}, {}, false)},
    };
}

/// Every label of the examples on a strip of the tray's colour, at scale 1 and 2, with its description.
class LabelSheet final : public QWidget {
protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.fillRect(rect(), palette().color(QPalette::Window));
        QFont font = painter.font();
        font.setPixelSize(11);
        int y = 8;
        // The examples are made anew at every paint, so the sheet keeps no state between paints.
        for (const auto& example : examples()) {
            painter.setFont(font);
            painter.setPen(palette().color(QPalette::WindowText));
            const QString caption = QString::fromUtf8(example.caption) + QStringLiteral(" \u2014 ") +
                                    MenuBarLabel::accessibilityText(example.content.segments);
            painter.drawText(QRect(8, y, width() - 16, 16), Qt::AlignLeft | Qt::AlignVCenter,
                             painter.fontMetrics().elidedText(caption, Qt::ElideRight, width() - 16));
            // Each example moves y by 82 pixels: 18 for its caption, then 64 for a strip of 56 and
            // a gap of 8.
            y += 18;
            painter.fillRect(QRect(8, y, width() - 16, 56), palette().color(QPalette::Base));
            const QImage one = MenuBarLabel::labelImage(example.content.symbol, example.content.segments, palette());
            const QImage two = MenuBarLabel::labelImage(example.content.symbol, example.content.segments, palette(), 2.0);
            painter.drawImage(QPointF(16, y + 4), one);
            painter.drawImage(QPointF(16, y + 24), two);
            y += 64;
        }
    }
};

// The height is the top margin of 8 and seven examples of 82, 582 pixels. With an eighth example
// the 7 must become 8, or its row falls below the edge of the picture.
const bool registered = addInBothAppearances("menu-bar-labels", QSize(720, 8 + 7 * 82), [](Fixtures&) {
    return std::make_unique<LabelSheet>();
});

}  // namespace
}  // namespace ferrowind::gallery
