#pragma once
#include <utility>

namespace ferrowind {

/// Whether a write of a tracked property tells its observers.
enum class Notify {
    /// Only when the new value differs from the stored one.
    onChange,
    /// On every write: objects held by reference and values without a meaningful equality.
    always,
};

/// The one place that decides whether a property write emits its change signal. Answers whether it did.
/// A value without equality cannot be compared, so it always notifies.
template <class Object, class T, class U>
bool writeProperty(Object* object, void (Object::*changed)(), T& field, U&& value, Notify notify = Notify::onChange) {
    if constexpr (requires { field == value; }) {
        if (notify == Notify::onChange && field == value) return false;
    }
    field = std::forward<U>(value);
    (object->*changed)();
    return true;
}

}  // namespace ferrowind
