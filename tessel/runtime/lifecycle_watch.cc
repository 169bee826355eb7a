/*
 * Turns GTK window signals into lifecycle states. The focus, iconify, map and hide handlers end in
 * update(), which puts the window's flags through derive() and hands the result to moveTo(), the
 * one place that writes the notifier. The destroy handler clears window_ first, so neither a later
 * update() nor the destructor touches the window again. watch() ties a watcher to the window's
 * object data, which deletes it.
 */
#include "runtime/lifecycle_watch.h"

#include <memory>

#include "runtime/guarded.h"

namespace lifecycle {

State Watcher::derive(bool shown, bool focused, bool iconified) {
  // Tested before focus, so an iconified window that still reports focus counts as hidden.
  if (!shown || iconified) return State::hidden;
  return focused ? State::resumed : State::inactive;
}

Watcher::Watcher(Gtk::Window& window, Notifier<State>& target) : window_(&window), target_(target) {
  conns_.push_back(window.property_is_active().signal_changed().connect([this] { update(); }));
  conns_.push_back(window.signal_window_state_event().connect(
      [this](GdkEventWindowState* e) {
        iconified_ = (e->new_window_state & GDK_WINDOW_STATE_ICONIFIED) != 0;
        update();
        // False lets the window's other handlers see the event too.
        return false;
      },
      false));
  conns_.push_back(window.signal_map().connect([this] { update(); }));
  conns_.push_back(window.signal_unmap().connect([this] { update(); }));
  conns_.push_back(window.signal_hide().connect([this] { update(); }));
  destroyId_ = g_signal_connect_swapped(window.gobj(), "destroy", G_CALLBACK(guarded::callback<[](Watcher* self) {
                                          self->window_ = nullptr;
                                          self->moveTo(State::detached);
                                        }>),
                                        this);
  update();
}

Watcher::~Watcher() {
  for (auto& c : conns_) c.disconnect();
  if (window_) g_signal_handler_disconnect(window_->gobj(), destroyId_);
}

void Watcher::update() {
  if (!window_) return;
  moveTo(derive(window_->get_mapped(), window_->is_active(), iconified_));
}

void Watcher::moveTo(State s) {
  const State cur = target_.value();
  if (s == cur) return;
  // Coming back from hidden passes inactive; going away from resumed passes inactive.
  const bool fromHiddenToResumed = cur == State::hidden && s == State::resumed;
  const bool fromResumedToHidden = cur == State::resumed && (s == State::hidden || s == State::detached);
  // From resumed to detached, this sets inactive, the next line hidden and the last one detached,
  // so listeners hear three changes; from hidden, detached follows directly.
  if (fromHiddenToResumed || fromResumedToHidden) target_.set(State::inactive);
  if (s == State::detached && target_.value() == State::inactive) target_.set(State::hidden);
  target_.set(s);
}

void watch(Gtk::Window& window) {
  // Lives as long as the window: dropped with it.
  auto* w = new Watcher(window);
  g_object_set_data_full(G_OBJECT(window.gobj()), "kv-lifecycle-watcher", w,
                         [](gpointer p) { delete static_cast<Watcher*>(p); });
}

}  // namespace lifecycle
