// A 0..1 progress driven by a widget's frame clock: page fades, sheets, snackbars and
// the kit's motion all run on it.
#pragma once

#include <gtkmm/widget.h>

#include <chrono>
#include <functional>

namespace tween {
using Ms = std::chrono::milliseconds;
// True when the widget's settings allow animations (gtk-enable-animations).
bool animationsEnabled(const Gtk::Widget& w);
}  // namespace tween

// Reads time through kv_clock, so tests step it with the virtual clock. Runs to the end
// at once when the duration is zero, animations are off or the widget is not mapped (an
// unmapped widget gets no ticks).
class Tween {
 public:
  Tween() = default;
  Tween(const Tween&) = delete;
  Tween& operator=(const Tween&) = delete;
  ~Tween() { stop(); }

  // onValue gets every progress value, the last one 1.0; onDone runs once after it.
  void start(Gtk::Widget& w, tween::Ms duration, std::function<void(double)> onValue, std::function<void()> onDone);
  // Jumps to the end (onValue(1), onDone()). Does nothing when idle.
  void finish();
  // Stops without calling anything.
  void stop();
  bool running() const { return running_; }
  double progress() const { return progress_; }

 private:
  bool tick();
  Gtk::Widget* widget_ = nullptr;
  guint tickId_ = 0;
  int64_t startUs_ = 0;
  int64_t durationUs_ = 0;
  double progress_ = 0;
  bool running_ = false;
  std::function<void(double)> onValue_;
  std::function<void()> onDone_;
  sigc::connection unmapConn_;
};
