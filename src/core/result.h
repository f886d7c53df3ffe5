// Errors are values: a Result holds either the value or the error, never throws
// across module boundaries.
#pragma once

#include <cassert>
#include <string>
#include <type_traits>
#include <utility>
#include <variant>

namespace tavro {

template <class E>
struct Failure {
  E error;
};

// fail("code: Sentence") converts into any Result<T, std::string>.
inline Failure<std::string> fail(std::string error) { return {std::move(error)}; }

template <class E>
requires(!std::is_convertible_v<E, std::string>) Failure<std::decay_t<E>> fail(E&& error) {
  return {std::forward<E>(error)};
}

template <class T, class E = std::string>
class [[nodiscard]] Result {
 public:
  using value_type = T;
  using error_type = E;

  template <class U = T>
  requires std::is_convertible_v<U&&, T> Result(U&& value) : state_(std::in_place_index<0>, std::forward<U>(value)) {}
  template <class F>
  requires std::is_convertible_v<F&&, E> Result(Failure<F> failure)
      : state_(std::in_place_index<1>, std::move(failure.error)) {}

  bool ok() const { return state_.index() == 0; }
  explicit operator bool() const { return ok(); }

  T& value() & {
    assert(ok());
    return std::get<0>(state_);
  }
  const T& value() const& {
    assert(ok());
    return std::get<0>(state_);
  }
  T&& value() && {
    assert(ok());
    return std::get<0>(std::move(state_));
  }
  T& operator*() & { return value(); }
  const T& operator*() const& { return value(); }
  T&& operator*() && { return std::move(*this).value(); }
  T* operator->() { return &value(); }
  const T* operator->() const { return &value(); }

  E& error() & {
    assert(!ok());
    return std::get<1>(state_);
  }
  const E& error() const& {
    assert(!ok());
    return std::get<1>(state_);
  }
  E&& error() && {
    assert(!ok());
    return std::get<1>(std::move(state_));
  }

  // Hands the error on to a Result of another value type.
  Failure<E> failure() const& { return {error()}; }
  Failure<E> failure() && { return {std::move(*this).error()}; }

 private:
  std::variant<T, E> state_;
};

template <class E>
class [[nodiscard]] Result<void, E> {
 public:
  using value_type = void;
  using error_type = E;

  Result() = default;
  template <class F>
  requires std::is_convertible_v<F&&, E> Result(Failure<F> failure) : error_(std::move(failure.error)), failed_(true) {}

  bool ok() const { return !failed_; }
  explicit operator bool() const { return ok(); }
  const E& error() const& {
    assert(failed_);
    return error_;
  }
  E&& error() && {
    assert(failed_);
    return std::move(error_);
  }
  Failure<E> failure() const& { return {error_}; }
  Failure<E> failure() && { return {std::move(error_)}; }

 private:
  E error_{};
  bool failed_ = false;
};

using Status = Result<void>;

}  // namespace tavro

// Returns the failure of an expression whose Result failed; otherwise goes on.
#define TAVRO_TRY(expr)                                                    \
  do {                                                                     \
    auto tavro_try_result_ = (expr);                                       \
    if (!tavro_try_result_) return std::move(tavro_try_result_).failure(); \
  } while (0)

#define TAVRO_CONCAT_INNER(a, b) a##b
#define TAVRO_CONCAT(a, b) TAVRO_CONCAT_INNER(a, b)
// TAVRO_ASSIGN(auto x, expr): binds the value or returns the failure.
#define TAVRO_ASSIGN(decl, expr) TAVRO_ASSIGN_IMPL(TAVRO_CONCAT(tavro_assign_, __LINE__), decl, expr)
#define TAVRO_ASSIGN_IMPL(tmp, decl, expr)   \
  auto tmp = (expr);                         \
  if (!tmp) return std::move(tmp).failure(); \
  decl = std::move(tmp).value()
