#pragma once
#include <cstdint>
#include <functional>

#include <QWidget>

#include "Ferrowind/Widgets/Theme.hpp"
#include "SablemereCore/Platform/Date.hpp"

namespace ferrowind {

/// A folder's change over a period and the period's age ("▲ 1.50 GB 3d") in a tinted capsule.
class FolderChangeBadge final : public QWidget {
    Q_OBJECT

public:
    struct Content {
        std::int64_t change = 0;
        bool isUncertain = false;
        sablemere::Date since;
        sablemere::Date until;
        /// Change and age one above the other, for compact places.
        bool isStacked = false;

        friend bool operator==(const Content&, const Content&) = default;
    };

    explicit FolderChangeBadge(QWidget* parent = nullptr);

    void setContent(Content content);
    const Content& content() const { return content_; }
    /// Caption 2 unless the place asks for another; digits are always monospaced.
    void setTextStyle(Theme::TextStyle style);
    /// The change text and the age text, in drawing order.
    QString changeText() const;
    QString ageText() const;

    /// The pointer entered (true) or left the badge.
    std::function<void(bool inside)> hovered;

    /// The font of a badge in `style`; a stacked one is a little smaller.
    static QFont fontOf(Theme::TextStyle style, bool isStacked);
    /// The badge's size, and the badge drawn into `box`: for views that paint it among other lines.
    static QSize measure(const Content& content, const QFont& font);
    static void paint(QPainter& painter, QRect box, const Content& content, const QFont& font, const Theme& theme);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    Content content_;
    Theme::TextStyle textStyle_ = Theme::TextStyle::caption2;
};

}  // namespace ferrowind
