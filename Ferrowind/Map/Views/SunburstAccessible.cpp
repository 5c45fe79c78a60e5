#include "Ferrowind/Map/Views/SunburstAccessible.hpp"

#include <optional>

#include <QAccessibleActionInterface>
#include <QPointer>

#include "Ferrowind/Map/Views/SunburstView.hpp"
#include "Ferrowind/Platform/LocalizedText.hpp"

namespace ferrowind {

namespace {

/// The view behind an interface while it is still a whole map view. Asked while the view is being destroyed,
/// once its own members are gone (its children are deleted after them and report their hiding), the cast
/// answers none, since the object is then no more than a plain widget.
SunburstView* liveView(QObject* object) { return qobject_cast<SunburstView*>(object); }

/// One element inside the map, identified by its position in the view's list of elements. Assistive
/// technologies may keep it past the view: it then answers nothing.
class SunburstElement final : public QAccessibleInterface, public QAccessibleActionInterface {
public:
    SunburstElement(const SunburstAccessible* owner, SunburstView* view, int index)
        : owner_(owner), view_(view), index_(index) {}

    bool isValid() const override { return element().has_value(); }
    QObject* object() const override { return nullptr; }
    QWindow* window() const override {
        SunburstView* view = liveView(view_);
        return view ? view->window()->windowHandle() : nullptr;
    }
    QAccessibleInterface* parent() const override {
        SunburstView* view = liveView(view_);
        return view ? QAccessible::queryAccessibleInterface(view) : nullptr;
    }
    QAccessibleInterface* child(int) const override { return nullptr; }
    int childCount() const override { return 0; }
    int indexOfChild(const QAccessibleInterface*) const override { return -1; }
    QAccessibleInterface* childAt(int, int) const override { return nullptr; }
    QString text(QAccessible::Text kind) const override {
        if (kind != QAccessible::Name) return {};
        const auto shown = element();
        return shown ? shown->name : QString();
    }
    void setText(QAccessible::Text, const QString&) override {}
    QRect rect() const override {
        SunburstView* view = liveView(view_);
        const auto shown = element();
        if (!view || !shown) return {};
        return QRect(view->mapToGlobal(shown->rect.topLeft().toPoint()), shown->rect.size().toSize());
    }
    QAccessible::Role role() const override {
        const auto shown = element();
        return shown && shown->isButton ? QAccessible::Button : QAccessible::StaticText;
    }
    QAccessible::State state() const override {
        QAccessible::State state;
        state.invalid = !isValid();
        return state;
    }
    void* interface_cast(QAccessible::InterfaceType type) override {
        return type == QAccessible::ActionInterface ? static_cast<QAccessibleActionInterface*>(this) : nullptr;
    }
    QStringList actionNames() const override { return isValid() ? QStringList{pressAction()} : QStringList{}; }
    void doAction(const QString& name) override {
        SunburstView* view = liveView(view_);
        if (name == pressAction() && view && isValid()) view->pressAccessibleElement(static_cast<std::size_t>(index_));
    }
    QStringList keyBindingsForAction(const QString&) const override { return {}; }

    int index() const { return index_; }
    bool belongsTo(const SunburstAccessible* owner) const { return owner_ == owner; }

private:
    std::optional<SunburstView::AccessibleElement> element() const {
        SunburstView* view = liveView(view_);
        if (!view) return std::nullopt;
        auto elements = view->accessibleElements();
        if (index_ < 0 || index_ >= static_cast<int>(elements.size())) return std::nullopt;
        return std::move(elements[static_cast<std::size_t>(index_)]);
    }

    // Only compared: the owner deletes its elements before it goes.
    const SunburstAccessible* owner_;
    QPointer<QObject> view_;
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

// The elements have no object of their own, so nothing else would ever delete them. Only its own: an id may
// have been given again to another interface.
SunburstAccessible::~SunburstAccessible() {
    for (const auto& [index, id] : elements_) {
        const auto* element = dynamic_cast<const SunburstElement*>(QAccessible::accessibleInterface(id));
        if (element && element->belongsTo(this)) QAccessible::deleteAccessibleInterface(id);
    }
}

void SunburstAccessible::install() {
    static const bool installed = [] {
        QAccessible::installFactory(factory);
        return true;
    }();
    (void)installed;
}

SunburstView* SunburstAccessible::view() const { return liveView(object()); }

bool SunburstAccessible::isValid() const { return view() != nullptr && QAccessibleWidget::isValid(); }

QString SunburstAccessible::text(QAccessible::Text kind) const {
    const SunburstView* shown = view();
    if (!shown) return {};
    if (kind == QAccessible::Name) return shown->accessibleLabel();
    if (kind == QAccessible::Description) return shown->accessibleHint();
    return QAccessibleWidget::text(kind);
}

int SunburstAccessible::childCount() const {
    const SunburstView* shown = view();
    return shown ? static_cast<int>(shown->accessibleElements().size()) : 0;
}

QAccessibleInterface* SunburstAccessible::child(int index) const {
    if (index < 0 || index >= childCount()) return nullptr;
    // Elements are identified by their position; the registry keeps one interface per position and view. An
    // id is given again once its interface is gone, so the one found under it must still be this element.
    auto& known = elements_[index];
    const auto* element = known ? dynamic_cast<const SunburstElement*>(QAccessible::accessibleInterface(known)) : nullptr;
    if (!element || !element->belongsTo(this) || element->index() != index) {
        known = QAccessible::registerAccessibleInterface(new SunburstElement(this, view(), index));
    }
    return QAccessible::accessibleInterface(known);
}

int SunburstAccessible::indexOfChild(const QAccessibleInterface* child) const {
    if (const auto* element = dynamic_cast<const SunburstElement*>(child); element && element->belongsTo(this)) {
        return element->index();
    }
    return -1;
}

QAccessibleInterface* SunburstAccessible::childAt(int x, int y) const {
    const SunburstView* shown = view();
    if (!shown) return nullptr;
    const QPoint local = shown->mapFromGlobal(QPoint(x, y));
    const auto elements = shown->accessibleElements();
    for (std::size_t i = 0; i < elements.size(); ++i) {
        if (elements[i].rect.contains(local)) return child(static_cast<int>(i));
    }
    return nullptr;
}

}  // namespace ferrowind
