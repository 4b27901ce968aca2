#pragma once
// Failures travel as values: a Result holds either the value or the error text.

#include <string>
#include <utility>
#include <variant>

namespace qv {

struct Error {
    std::string text;
};

struct Unit {};

template <class T>
class [[nodiscard]] Result {
  public:
    Result(T value)
        : v_(std::in_place_index<0>, std::move(value)) {}  // NOLINT: implicit on purpose
    Result(Error error) : v_(std::in_place_index<1>, std::move(error)) {}  // NOLINT

    [[nodiscard]] bool ok() const { return v_.index() == 0; }
    explicit operator bool() const { return ok(); }

    [[nodiscard]] T& value() & { return std::get<0>(v_); }
    [[nodiscard]] const T& value() const& { return std::get<0>(v_); }
    [[nodiscard]] T&& value() && { return std::get<0>(std::move(v_)); }
    [[nodiscard]] const std::string& error() const { return std::get<1>(v_).text; }

    T* operator->() { return &value(); }
    const T* operator->() const { return &value(); }

  private:
    std::variant<T, Error> v_;
};

// For operations that only succeed or fail.
using Status = Result<Unit>;

inline Status ok_status() {
    return Unit{};
}

}  // namespace qv
