#pragma once
#include <QWidget>

class QGraphicsDropShadowEffect;
class QStackedLayout;
class QToolButton;
class QVariantAnimation;

namespace ferrowind {

class AppModel;
class InspectorRail;
class InspectorView;

/// The inspector column, laid over the top trailing corner of its parent at the parent's full height:
/// expanded (290 wide) with its pin button above the inspector, or folded to its rail (64 wide), as the
/// window's panel layout decides. It reports the pointer entering and leaving it, toggles the pin, and
/// casts a shadow only while it lies expanded over the content.
class InspectorPanel final : public QWidget {
    Q_OBJECT
public:
    static constexpr int expandedWidth = 290;
    static constexpr int foldedWidth = 64;
    static constexpr int animationMilliseconds = 150;

    /// Places itself in `parent` and follows its size.
    InspectorPanel(AppModel& model, QWidget* parent);
    ~InspectorPanel() override;

    bool isExpanded() const { return expanded_; }
    /// The width it is heading for (the animation may not be there yet).
    int targetWidth() const { return expanded_ ? expandedWidth : foldedWidth; }
    /// The width it has now, on its way to the target.
    int shownWidth() const;
    bool castsShadow() const;

    QToolButton* pinButton() const { return pin_; }
    InspectorView* view() const { return view_; }
    InspectorRail* rail() const { return rail_; }
    /// Ends a running width animation at its end, for tests and pictures.
    void finishAnimation();

    /// The pin's help text for whether the inspector stays open.
    static std::string pinHelp(bool staysOpen);

signals:
    void shownWidthChanged();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void follow();
    void place();
    void refreshPin();
    void setPointerInside(bool inside);

    AppModel& model_;
    bool expanded_ = false;
    bool pointerInside_ = false;
    double width_ = foldedWidth;
    QStackedLayout* stack_;
    QWidget* expandedPage_;
    QToolButton* pin_;
    InspectorView* view_;
    InspectorRail* rail_;
    QVariantAnimation* animation_;
    QGraphicsDropShadowEffect* shadow_;
};

}  // namespace ferrowind
