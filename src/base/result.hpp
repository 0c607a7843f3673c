#pragma once

#include <string>
#include <utility>
#include <variant>

namespace okaylight {

// A failure as one plain text: what the page receives as the rejection of
// its call, or what a command-line mode prints.
struct Error {
  std::string text;
};

// Either a value or an Error; the caller decides what a failure means.
template <class T>
class [[nodiscard]] Result {
 public:
  Result(T value) : state_(std::move(value)) {}
  Result(Error error) : state_(std::move(error)) {}

  bool ok() const { return std::holds_alternative<T>(state_); }
  explicit operator bool() const { return ok(); }
  const T& value() const& { return std::get<T>(state_); }
  T&& value() && { return std::get<T>(std::move(state_)); }
  const std::string& error() const { return std::get<Error>(state_).text; }

 private:
  std::variant<T, Error> state_;
};

// Success without a value.
struct Ok {};
using Status = Result<Ok>;

inline Status success() { return Ok{}; }
inline Error failure(std::string text) { return Error{std::move(text)}; }

}  // namespace okaylight
