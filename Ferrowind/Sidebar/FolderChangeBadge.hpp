#pragma once
#include <cstdint>
#include <optional>
#include <string>

#include <QWidget>

#include "SablemereCore/Platform/Date.hpp"

namespace ferrowind {

class AppModel;

/// A folder's change over a period and the period's age ("▲ 1.50 GB 3d") in a tinted capsule. Given a
/// model, it also shows the folder's card and focuses the changed place while the pointer rests on it.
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
    };
    /// What hovering the badge shows: the card `cardID` and the place `mapPath` on the map.
    struct Hover {
        AppModel* model = nullptr;
        std::string cardID;
        bool isInDetail = false;
        std::optional<std::string> mapPath;
    };

    explicit FolderChangeBadge(QWidget* parent = nullptr);

    void setContent(Content content, std::optional<Hover> hover = std::nullopt);
    const Content& content() const { return content_; }
    /// The change text and the age text, in drawing order.
    QString changeText() const;
    QString ageText() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    void hovered(bool isHovering);

    Content content_;
    std::optional<Hover> hover_;
};

}  // namespace ferrowind
