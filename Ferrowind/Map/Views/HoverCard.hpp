#pragma once
#include <QWidget>

#include "Ferrowind/Map/HoverCardContent.hpp"

namespace ferrowind {

/// Explains what the pointer is over on the map or the legend, beside the map. It never takes the pointer
/// and keeps nothing but the content it was last given; with nothing hovered it shows a one-line hint.
class HoverCard final : public QWidget {
    Q_OBJECT

public:
    explicit HoverCard(QWidget* parent = nullptr);

    void setContent(HoverCardContent content);
    const HoverCardContent& content() const { return content_; }
    QSize sizeHint() const override { return {560, 128}; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    HoverCardContent content_;
};

}  // namespace ferrowind
