#pragma once
#include <functional>
#include <memory>
#include <optional>

#include <QObject>
#include <QRect>

#include "Ferrowind/Sidebar/FolderItem.hpp"
#include "SablemereCore/Platform/Calendar.hpp"

class QWidget;

namespace ferrowind {

class FolderCard;

/// A folder card in a window of its own beside the view it belongs to: frameless, never taking the focus
/// from the main window, and dismissed by a press anywhere outside it. Who shows it decides when; the
/// popover only tells of the dismissal.
class FolderCardPopover final : public QObject {
    Q_OBJECT

public:
    /// The edge of the anchor at which the card attaches; leading and trailing follow the layout direction.
    enum class Edge { top, leading, bottom, trailing };
    /// How far the anchor reaches beyond its view at the attaching edge.
    static constexpr int anchorWidening = 8;
    /// The room the popover's arrow takes between the anchor and the card.
    static constexpr int arrowLength = 10;

    explicit FolderCardPopover(QObject* parent = nullptr);
    ~FolderCardPopover() override;

    /// Shows the card of `item` at `edge` of `anchor`, or no card when there is no item.
    void present(const QWidget& anchor, Edge edge, const std::optional<FolderItem>& item, sablemere::Date now,
                 const sablemere::Calendar& calendar);
    void close();
    bool isShown() const;
    FolderCard& card() const { return *card_; }

    /// A press outside the card while it showed.
    std::function<void()> dismissed;

    /// The card's top left corner for a card of `size` beside `anchor` (global coordinates, already
    /// widened): past the edge, centred along it, and kept inside `available`. `isRightToLeft` turns the
    /// leading and trailing edges.
    static QPoint placement(QSize size, QRect anchor, Edge edge, QRect available, bool isRightToLeft = false);
    /// `bounds` widened by `anchorWidening` beyond `edge`.
    static QRect widened(QRect bounds, Edge edge, bool isRightToLeft = false);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    std::unique_ptr<FolderCard> card_;
    bool isFiltering_ = false;
};

}  // namespace ferrowind
