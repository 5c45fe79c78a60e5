#pragma once
#include <cassert>
#include <type_traits>
#include <utility>
#include <variant>

namespace sablemere {

/// Wraps an error so that `Expected<T, E>` can be built from it unambiguously.
template <class E> struct Unexpected {
    explicit Unexpected(E failure) : error(std::move(failure)) {}
    E error;
};
template <class E> Unexpected(E) -> Unexpected<E>;

/// A value or the error that prevented it: the result of an operation whose failure is expected
/// (a damaged file, a refused path) and must be looked at by the caller.
template <class T, class E> class [[nodiscard]] Expected {
public:
    Expected(const T& value) : state_(std::in_place_index<0>, value) {}
    Expected(T&& value) : state_(std::in_place_index<0>, std::move(value)) {}
    template <class G> Expected(Unexpected<G> failure) : state_(std::in_place_index<1>, std::move(failure.error)) {}

    bool hasValue() const { return state_.index() == 0; }
    explicit operator bool() const { return hasValue(); }

    T& value() & { assert(hasValue()); return std::get<0>(state_); }
    const T& value() const& { assert(hasValue()); return std::get<0>(state_); }
    T&& value() && { assert(hasValue()); return std::get<0>(std::move(state_)); }
    T& operator*() & { return value(); }
    const T& operator*() const& { return value(); }
    T* operator->() { return &value(); }
    const T* operator->() const { return &value(); }

    const E& error() const { assert(!hasValue()); return std::get<1>(state_); }

    template <class U> T valueOr(U&& fallback) const& {
        return hasValue() ? std::get<0>(state_) : static_cast<T>(std::forward<U>(fallback));
    }

private:
    std::variant<T, E> state_;
};

/// The result of an operation that returns nothing but may fail.
template <class E> class [[nodiscard]] Expected<void, E> {
public:
    Expected() = default;
    template <class G> Expected(Unexpected<G> failure) : error_(std::move(failure.error)), failed_(true) {}

    bool hasValue() const { return !failed_; }
    explicit operator bool() const { return hasValue(); }
    const E& error() const { assert(failed_); return error_; }

private:
    E error_{};
    bool failed_ = false;
};

}  // namespace sablemere
