// A value or the text of what went wrong, for fallible operations on outside input (files,
// archives, networks, options). Programming errors throw instead.
#pragma once

#include <optional>
#include <stdexcept>
#include <string>
#include <utility>

namespace engine {

template <class T>
class [[nodiscard]] Result {
 public:
  Result(T value) : value_(std::move(value)) {}
  static Result Fail(std::string error) {
    Result r;
    r.error_ = std::move(error);
    return r;
  }
  bool ok() const { return value_.has_value(); }
  explicit operator bool() const { return ok(); }
  T& value() { return *value_; }
  const T& value() const { return *value_; }
  T& operator*() { return *value_; }
  const T& operator*() const { return *value_; }
  T* operator->() { return &*value_; }
  const T* operator->() const { return &*value_; }
  const std::string& error() const { return error_; }

 private:
  Result() = default;
  std::optional<T> value_;
  std::string error_;
};

// Success without a value, or the text of what went wrong.
template <>
class [[nodiscard]] Result<void> {
 public:
  Result() = default;
  static Result Fail(std::string error) {
    Result r;
    r.failed_ = true;
    r.error_ = std::move(error);
    return r;
  }
  bool ok() const { return !failed_; }
  explicit operator bool() const { return ok(); }
  const std::string& error() const { return error_; }

 private:
  bool failed_ = false;
  std::string error_;
};

// At a boundary that reports failures as exceptions (a script binding raises them as script
// errors): the value, or std::runtime_error with the failure's text.
template <class T>
T OrThrow(Result<T> r) {
  if (!r) throw std::runtime_error(r.error());
  return std::move(r.value());
}
inline void OrThrow(const Result<void>& r) {
  if (!r) throw std::runtime_error(r.error());
}

}  // namespace engine
