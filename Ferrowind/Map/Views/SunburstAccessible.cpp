#include "Ferrowind/Map/Views/SunburstAccessible.hpp"

#include <QAccessibleActionInterface>

#include "Ferrowind/Map/Views/SunburstView.hpp"
#include "Ferrowind/Platform/LocalizedText.hpp"

namespace ferrowind {

namespace {

/// One element inside the map, identified by its position in the view's list of elements.
class SunburstElement final : public QAccessibleInterface, public QAccessibleActionInterface {
public:
    SunburstElement(SunburstView* view, int index) : view_(view), index_(index) {}

    bool isValid() const override { return view_ && index_ < static_cast<int>(view_->accessibleElements().size()); }
    QObject* object() const override { return nullptr; }
    QWindow* window() const override { return view_ ? view_->window()->windowHandle() : nullptr; }
    QAccessibleInterface* parent() const override { return view_ ? QAccessible::queryAccessibleInterface(view_) : nullptr; }
    QAccessibleInterface* child(int) const override { return nullptr; }
    int childCount() const override { return 0; }
    int indexOfChild(const QAccessibleInterface*) const override { return -1; }
    QAccessibleInterface* childAt(int, int) const override { return nullptr; }
    QString text(QAccessible::Text kind) const override {
        if (kind != QAccessible::Name || !isValid()) return {};
        return view_->accessibleElements()[static_cast<std::size_t>(index_)].name;
    }
    void setText(QAccessible::Text, const QString&) override {}
    QRect rect() const override {
        if (!isValid()) return {};
        const QRectF local = view_->accessibleElements()[static_cast<std::size_t>(index_)].rect;
        return QRect(view_->mapToGlobal(local.topLeft().toPoint()), local.size().toSize());
    }
    QAccessible::Role role() const override {
        const bool button = isValid() && view_->accessibleElements()[static_cast<std::size_t>(index_)].isButton;
        return button ? QAccessible::Button : QAccessible::StaticText;
    }
    QAccessible::State state() const override { return {}; }
    void* interface_cast(QAccessible::InterfaceType type) override {
        return type == QAccessible::ActionInterface ? static_cast<QAccessibleActionInterface*>(this) : nullptr;
    }
    QStringList actionNames() const override { return {pressAction()}; }
    void doAction(const QString& name) override {
        if (name == pressAction() && isValid()) view_->pressAccessibleElement(static_cast<std::size_t>(index_));
    }
    QStringList keyBindingsForAction(const QString&) const override { return {}; }

    int index() const { return index_; }

private:
    QPointer<SunburstView> view_;
    int index_;
};

QAccessibleInterface* factory(const QString& className, QObject* object) {
    if (className == QLatin1String("ferrowind::SunburstView")) {
        if (auto* view = qobject_cast<SunburstView*>(object)) return new SunburstAccessible(view);
    }
    return nullptr;
}

}  // namespace

SunburstAccessible::SunburstAccessible(SunburstView* view) : QAccessibleWidget(view, QAccessible::Graphic) {}

// The elements have no object of their own, so nothing else would ever delete them.
SunburstAccessible::~SunburstAccessible() {
    for (const auto& [index, id] : elements_) {
        if (QAccessible::accessibleInterface(id)) QAccessible::deleteAccessibleInterface(id);
    }
}

void SunburstAccessible::install() {
    static const bool installed = [] {
        QAccessible::installFactory(factory);
        return true;
    }();
    (void)installed;
}

SunburstView* SunburstAccessible::view() const { return qobject_cast<SunburstView*>(object()); }

QString SunburstAccessible::text(QAccessible::Text kind) const {
    if (kind == QAccessible::Name) return view()->accessibleLabel();
    if (kind == QAccessible::Description) return view()->accessibleHint();
    return QAccessibleWidget::text(kind);
}

int SunburstAccessible::childCount() const { return static_cast<int>(view()->accessibleElements().size()); }

QAccessibleInterface* SunburstAccessible::child(int index) const {
    if (index < 0 || index >= childCount()) return nullptr;
    // Elements are identified by their position; the registry keeps one interface per position and view.
    auto& known = elements_[index];
    if (!known || !QAccessible::accessibleInterface(known)) {
        known = QAccessible::registerAccessibleInterface(new SunburstElement(view(), index));
    }
    return QAccessible::accessibleInterface(known);
}

int SunburstAccessible::indexOfChild(const QAccessibleInterface* child) const {
    if (const auto* element = dynamic_cast<const SunburstElement*>(child)) return element->index();
    return -1;
}

QAccessibleInterface* SunburstAccessible::childAt(int x, int y) const {
    const QPoint local = view()->mapFromGlobal(QPoint(x, y));
    const auto elements = view()->accessibleElements();
    for (std::size_t i = 0; i < elements.size(); ++i) {
        if (elements[i].rect.contains(local)) return child(static_cast<int>(i));
    }
    return nullptr;
}

}  // namespace ferrowind
