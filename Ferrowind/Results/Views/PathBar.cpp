/*
 * Draws the open folder's path as one line of text and offers the whole of it as the tooltip.
 * `text()` joins the root name and the model's folder components afresh at each call, so no
 * finished path is stored that could go stale. A change of folder, session or scan, or a new root
 * name, sets the tooltip again and schedules a repaint.
 */
#include "Ferrowind/Results/Views/PathBar.hpp"

#include <QPainter>

#include "Ferrowind/Model/AppModel.hpp"
#include "Ferrowind/Model/Navigator.hpp"
#include "Ferrowind/Widgets/ItemStyle.hpp"
#include "Ferrowind/Widgets/Theme.hpp"
#include "SablemereCore/Platform/Text.hpp"

namespace ferrowind {

namespace {

constexpr int horizontalPadding = 12;
constexpr int verticalPadding = 6;

}  // namespace

PathBar::PathBar(AppModel& model, QWidget* parent) : QWidget(parent), model_(model) {
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setFont(Theme::font(Theme::TextStyle::caption));
    const auto refresh = [this] {
        setToolTip(ItemStyle::plainToolTip(text()));
        update();
    };
    connect(&model_.navigator(), &Navigator::currentRootChanged, this, refresh);
    connect(&model_, &AppModel::sessionChanged, this, refresh);
    connect(&model_, &AppModel::scanChanged, this, refresh);
}

void PathBar::setRootName(QString rootName) {
    rootName_ = std::move(rootName);
    setToolTip(ItemStyle::plainToolTip(text()));
    update();
}

QString PathBar::text() const {
    QString path = rootName_;
    for (const auto& component : model_.currentFolderComponents()) {
        // With the root name `Data` and the folders `a` and `b` this gives `Data › a › b`; without
        // components it is the root name alone.
        path += QStringLiteral(" › ") + QString::fromStdString(sablemere::readableName(component));
    }
    return path;
}

// The path's length stays out of both size hints, so a deep folder doesn't ask for a wider window;
// `paintEvent` cuts the text instead.
QSize PathBar::sizeHint() const { return {200, fontMetrics().height() + 2 * verticalPadding}; }

QSize PathBar::minimumSizeHint() const { return {40, sizeHint().height()}; }

void PathBar::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setPen(Theme::of(this).secondary());
    const QRect area = rect().adjusted(horizontalPadding, 0, -horizontalPadding, 0);
    const QString full = text();
    painter.drawText(area, Qt::AlignLeft | Qt::AlignVCenter, fontMetrics().elidedText(full, Qt::ElideLeft, area.width()));
}

}  // namespace ferrowind
