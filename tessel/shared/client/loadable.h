// Loading, data and error of one server call on a page, so a page's load is one
// co_await: load() marks it loading, awaits the call, and keeps the reply only while
// the page is mounted and its ticket current. Keep it as a member of its ScreenState.
#pragma once

#include <glib.h>

#include <exception>
#include <optional>
#include <string>
#include <utility>

#include "runtime/cancel_scope.h"
#include "runtime/screen_state.h"
#include "runtime/task.h"
#include "shared/client/api_errors.h"

template <class T>
class Loadable {
 public:
  // A load is on its way.
  bool loading() const { return inFlight_ > 0; }
  // The last data received; a failed refresh keeps it, so the page can keep showing it
  // beside the error.
  const std::optional<T>& data() const { return data_; }
  // For a page that changes what it loaded in place after a confirmed action.
  std::optional<T>& mutableData() { return data_; }
  // The failure of the last load (its message is what the page shows); none while a
  // new load runs and after a success.
  const std::optional<ApiException>& error() const { return error_; }

  // Runs `call` for `state` under `ticket` and emits the state's `changed` when it
  // starts and when its reply is taken. True when the reply was taken; false when it
  // was dropped (stale ticket, page closed) or the call was cancelled.
  Task<bool> load(ScreenState& state, ScreenState::Ticket ticket, Task<T> call) {
    auto keep = state.shared_from_this();  // this Loadable lives in it
    ++inFlight_;
    error_.reset();
    state.changed.emit();
    std::optional<T> reply;
    std::optional<ApiException> failure;
    try {
      T value = co_await call;
      reply.emplace(std::move(value));
    } catch (const Cancelled&) {
    } catch (const ApiException& e) {
      failure.emplace(e);
    } catch (const std::exception& e) {
      g_warning("a page's call failed: %s", e.what());
      failure.emplace(0, api_errors::kOther);
    } catch (...) {
      g_warning("a page's call failed");
      failure.emplace(0, api_errors::kOther);
    }
    --inFlight_;
    if (!state.isCurrent(ticket) || (!reply && !failure)) {
      // Dropped: only the end of loading may still be news.
      if (state.mounted() && inFlight_ == 0) state.changed.emit();
      co_return false;
    }
    if (reply) {
      data_ = std::move(reply);
    } else {
      error_ = std::move(failure);
    }
    state.changed.emit();
    co_return true;
  }

 private:
  std::optional<T> data_;
  std::optional<ApiException> error_;
  int inFlight_ = 0;
};
