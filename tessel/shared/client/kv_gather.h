// Loads several calls at once and keeps what succeeded plus the first error's message.
// Start every call first, then await each through one gather: `take` for what the page
// needs (the first failure is remembered), `soft` for extras (failures are dropped).
#pragma once

#include <exception>
#include <optional>
#include <string>

#include "runtime/task.h"
#include "shared/client/api_errors.h"

class KvGather {
 public:
  template <class T>
  Task<std::optional<T>> take(Task<T> call) {
    try {
      co_return co_await call;
    } catch (...) {
      if (!error_) error_ = std::current_exception();
    }
    co_return std::nullopt;
  }

  template <class T>
  Task<std::optional<T>> soft(Task<T> call) {
    try {
      co_return co_await call;
    } catch (...) {
    }
    co_return std::nullopt;
  }

  // The first failure of a `take`, null when none failed (tells a 503 from the rest).
  std::exception_ptr error() const { return error_; }

  // "" when nothing failed; an ApiException's message; "加载失败,请重试" otherwise.
  std::string message() const {
    if (!error_) return "";
    try {
      std::rethrow_exception(error_);
    } catch (const ApiException& e) {
      return e.message;
    } catch (...) {
      return "加载失败,请重试";
    }
  }

 private:
  std::exception_ptr error_;
};
