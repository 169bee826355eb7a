/*
 * Turns elapsed clock time into a progress from 0 to 1 on a widget's frame ticks. start() either
 * finishes at once or hooks up tick(); the last tick, an unmap and an outside call all end in
 * finish(), which unhooks everything before it reports 1.0.
 */
#include "runtime/tween.h"

#include <gtkmm/settings.h>

#include <algorithm>

#include "runtime/kv_clock.h"

namespace tween {
bool animationsEnabled(const Gtk::Widget& w) {
  auto settings = const_cast<Gtk::Widget&>(w).get_settings();
  return !settings || settings->property_gtk_enable_animations().get_value();
}
}  // namespace tween

void Tween::start(Gtk::Widget& w, tween::Ms duration, std::function<void(double)> onValue, std::function<void()> onDone) {
  // A run still in progress is dropped here without its onDone.
  stop();
  widget_ = &w;
  onValue_ = std::move(onValue);
  onDone_ = std::move(onDone);
  durationUs_ = std::chrono::duration_cast<std::chrono::microseconds>(duration).count();
  progress_ = 0;
  running_ = true;
  if (durationUs_ <= 0 || !tween::animationsEnabled(w) || !w.get_mapped()) {
    finish();
    return;
  }
  startUs_ = kv_clock::monotonicUs();
  tickId_ = w.add_tick_callback([this](const Glib::RefPtr<Gdk::FrameClock>&) { return tick(); });
  unmapConn_ = w.signal_unmap().connect([this] { finish(); });
}

bool Tween::tick() {
  const double t = double(kv_clock::monotonicUs() - startUs_) / double(durationUs_);
  if (t >= 1) {
    tickId_ = 0;  // returning false removes the callback
    finish();
    return false;
  }
  progress_ = std::max(0.0, t);
  if (onValue_) onValue_(progress_);
  return true;
}

void Tween::finish() {
  if (!running_) return;
  stop();
  progress_ = 1;
  // Moved to locals first, so a callback may call start() again without its new callbacks being
  // cleared here.
  auto value = std::move(onValue_);
  auto done = std::move(onDone_);
  onValue_ = nullptr;
  onDone_ = nullptr;
  if (value) value(1.0);
  if (done) done();
}

void Tween::stop() {
  running_ = false;
  if (tickId_ && widget_) widget_->remove_tick_callback(tickId_);
  tickId_ = 0;
  unmapConn_.disconnect();
}
