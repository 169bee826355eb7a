// The error view of a page whose state failed its first load: "重试" clears the error,
// redraws the spinner and loads again.
#pragma once

#include <gtkmm.h>

#include <memory>

#include "runtime/task.h"
#include "shared/kit/kv_parts.h"

template <class State>
Gtk::Widget* retryView(const std::shared_ptr<State>& state) {
  return Gtk::make_managed<KvError>(state->error, [state] {
    state->error.reset();
    state->changed.emit();
    detach(state->load());
  });
}
