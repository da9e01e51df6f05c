// A value or an error value: what every library operation returns.
#pragma once

#include <optional>
#include <type_traits>
#include <utility>
#include <variant>

namespace bvd {

// Marks a value as the error, so Result can tell its two constructors apart even where T and E are
// the same type.
template <class E>
struct Err {
    E value;
};

// Copies an lvalue, moves an rvalue. The decayed type must be exactly the Result's E: one Err does
// not convert to another.
template <class E>
Err<std::decay_t<E>> fail(E&& e) {
    return {std::forward<E>(e)};
}

template <class T, class E>
class [[nodiscard]] Result {
public:
    Result(T value) : v_(std::in_place_index<0>, std::move(value)) {}
    Result(Err<E> e) : v_(std::in_place_index<1>, std::move(e.value)) {}

    bool ok() const { return v_.index() == 0; }
    explicit operator bool() const { return ok(); }

    // Check ok() first: on an error, std::get throws std::bad_variant_access.
    T& value() & { return std::get<0>(v_); }
    const T& value() const& { return std::get<0>(v_); }
    T&& value() && { return std::get<0>(std::move(v_)); }
    T* operator->() { return &value(); }
    const T* operator->() const { return &value(); }
    T& operator*() & { return value(); }
    const T& operator*() const& { return value(); }

    E& error() & { return std::get<1>(v_); }
    const E& error() const& { return std::get<1>(v_); }
    E&& error() && { return std::get<1>(std::move(v_)); }

private:
    std::variant<T, E> v_;
};

// Success is the empty optional, so `return {};` reports success.
template <class E>
class [[nodiscard]] Result<void, E> {
public:
    Result() = default;
    Result(Err<E> e) : e_(std::move(e.value)) {}

    bool ok() const { return !e_.has_value(); }
    explicit operator bool() const { return ok(); }

    // Requires ok() to be false: dereferencing an empty optional is undefined, where the general
    // template would throw.
    E& error() & { return *e_; }
    const E& error() const& { return *e_; }
    E&& error() && { return std::move(*e_); }

private:
    std::optional<E> e_;
};

}  // namespace bvd
