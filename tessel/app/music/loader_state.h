// The state under every music page's loader: the last loaded value, whether a load ever
// succeeded, and the last failure. A failure after a success keeps the value and is not
// shown; the latest reload wins (an older reply that comes later is dropped). GTK-free.
#pragma once

#include <functional>
#include <memory>
#include <optional>

#include "runtime/screen_state.h"
#include "runtime/task.h"
#include "shared/client/loadable.h"

namespace music {

template <class T>
class MLoaderState : public ScreenState {
 public:
  explicit MLoaderState(std::function<Task<T>()> load) : load_(std::move(load)) {}

  const std::optional<T>& value() const { return data_.data(); }
  // The loaded value to change in place (then refreshUi); null before a load succeeded.
  T* edit() { return data_.mutableData() ? &*data_.mutableData() : nullptr; }
  bool loaded() const { return data_.data().has_value(); }
  const std::optional<ApiException>& error() const { return data_.error(); }
  // The failure view shows only before anything was loaded.
  bool showsError() const { return !loaded() && error().has_value(); }

  Task<void> reload() {
    auto keep = this->shared_from_this();
    Task<bool> loading = data_.load(*this, newGeneration(), load_());
    co_await std::move(loading);
  }
  // Redraws with the value as it stands (after the page changed it in place).
  void refreshUi() {
    if (mounted()) changed.emit();
  }

 private:
  std::function<Task<T>()> load_;
  Loadable<T> data_;
};

}  // namespace music
