#pragma once
// Reads accessible interfaces the way a screen reader's bridge does when the accessibility bus is on: on
// every event it asks the interface whether it is valid, then for its texts, role, state, place, parent
// and children. Tests run without that bus, so they hold interfaces themselves and read them at the
// moments a bridge would: after each change and while a view is being destroyed.
#include <vector>

#include <QAccessible>
#include <QAccessibleInterface>
#include <QString>
#include <QWidget>

namespace sablemere::testing {

struct AccessibilityProbe {
    /// What one reading found.
    struct Reading {
        bool valid = false;
        QString name;
        int childCount = 0;
        /// Children that answered as valid.
        int validChildren = 0;
    };

    /// Reads the interface and, one level down, each of its children, as a bridge describes a node.
    static Reading read(QAccessibleInterface* interface) {
        Reading reading;
        if (!interface) return reading;
        reading.valid = interface->isValid();
        reading.name = interface->text(QAccessible::Name);
        (void)interface->text(QAccessible::Description);
        (void)interface->role();
        (void)interface->state();
        (void)interface->rect();
        (void)interface->window();
        if (QAccessibleInterface* parent = interface->parent()) (void)parent->indexOfChild(interface);
        reading.childCount = interface->childCount();
        for (int i = 0; i < reading.childCount; ++i) {
            QAccessibleInterface* child = interface->child(i);
            if (!child) continue;
            if (child->isValid()) ++reading.validChildren;
            (void)child->text(QAccessible::Name);
            (void)child->role();
            (void)child->rect();
            (void)child->state();
            if (QAccessibleInterface* back = child->parent()) (void)back->indexOfChild(child);
        }
        return reading;
    }

    /// Reads an interface kept by its id, as a bridge keeps them; none once the registry has dropped it.
    static Reading read(QAccessible::Id id) { return read(QAccessible::accessibleInterface(id)); }

    /// The ids of an interface's children, as a bridge keeps them between events.
    static std::vector<QAccessible::Id> childIds(QAccessibleInterface* interface) {
        std::vector<QAccessible::Id> ids;
        for (int i = 0; interface && i < interface->childCount(); ++i) {
            if (QAccessibleInterface* child = interface->child(i)) ids.push_back(QAccessible::uniqueId(child));
        }
        return ids;
    }

    /// A child widget that reads its parent's interface, and those of `held`, when it is deleted: a widget's
    /// children go after the widget's own members, and each reports its hiding to the bridge, which then asks
    /// the parent about itself.
    class ReaderAtDestruction final : public QWidget {
    public:
        ReaderAtDestruction(QWidget* parent, std::vector<QAccessible::Id> held, std::vector<Reading>& into)
            : QWidget(parent), held_(std::move(held)), into_(into) {}
        ~ReaderAtDestruction() override {
            if (QWidget* parent = parentWidget()) into_.push_back(read(QAccessible::queryAccessibleInterface(parent)));
            for (const QAccessible::Id id : held_) into_.push_back(read(id));
        }

    private:
        std::vector<QAccessible::Id> held_;
        std::vector<Reading>& into_;
    };
};

}  // namespace sablemere::testing
