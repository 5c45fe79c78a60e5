#pragma once
#include <map>

#include <QAccessibleWidget>

namespace ferrowind {

class SunburstView;

/// What assistive technologies see of the map: its label and hint, and as children the enclosing folder
/// and the sectors of the innermost ring, each with the view's default action. Once the view is being
/// destroyed, the interface and its elements answer nothing (invalid, no texts, no children).
class SunburstAccessible final : public QAccessibleWidget {
public:
    explicit SunburstAccessible(SunburstView* view);
    ~SunburstAccessible() override;

    /// Lets Qt make this interface for every map view.
    static void install();

    bool isValid() const override;
    QString text(QAccessible::Text kind) const override;
    int childCount() const override;
    QAccessibleInterface* child(int index) const override;
    int indexOfChild(const QAccessibleInterface* child) const override;
    QAccessibleInterface* childAt(int x, int y) const override;

private:
    SunburstView* view() const;

    mutable std::map<int, QAccessible::Id> elements_;
};

}  // namespace ferrowind
