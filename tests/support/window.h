// The one window of the UI tests: a real Gtk::Window holding the overlay host over a
// navigator, both the app-wide roots while it lives, and helpers that feed it events,
// find widgets and write screenshots.
#pragma once

#include <gtkmm.h>

#include <memory>
#include <string>

#include "runtime/navigator.h"
#include "runtime/overlay.h"

namespace test_window {

// Sets gtk-enable-animations for its lifetime.
class Animations {
 public:
  explicit Animations(bool on);
  ~Animations();

 private:
  bool before_;
};

struct Window {
  // With roots of its own.
  explicit Window(int width = 800, int height = 600);
  // With roots made elsewhere (an AppContext's): the host holds the navigator.
  Window(overlay::Host& host, navigator::Navigator& nav, int width = 800, int height = 600);
  ~Window();
  // Resizes and waits until the host has the new size (at least the asked height: a
  // window content once made taller may keep its height).
  void resize(int width, int height);

 private:
  void show(int width, int height);
  bool gtkmm_ = navigator::gtkmmReady("") != nullptr;  // before any gtkmm widget
  std::unique_ptr<overlay::Host> ownHost_;
  std::unique_ptr<navigator::Navigator> ownNav_;  // goes first, while the host still holds it

 public:
  Gtk::Window win;
  overlay::Host& host;
  navigator::Navigator& nav;
};

// A plain page: a label.
Gtk::Widget* page(const std::string& text);
// Lets pending layout, idle relayouts and drawing run.
void settle();
// A key press sent to the window, which hands it on as GTK does (its handlers, then the focus).
void sendKey(Gtk::Window& win, guint keyval, guint state = 0);
// The release of that key (without one, a second press reads as the key held down).
void sendKeyRelease(Gtk::Window& win, guint keyval, guint state = 0);
// A left click at (x, y) in the widget's own coordinates, delivered to that widget.
void click(Gtk::Widget& w, double x, double y);
// A touch-screen finger on the widget: begin, then updates, then end, at (x, y) of the
// widget's own window; one finger at a time.
void touch(Gtk::Widget& w, GdkEventType type, double x, double y);
// One turn of the mouse wheel over the widget (down unless `dir` says otherwise).
void wheel(Gtk::Widget& w, GdkScrollDirection dir = GDK_SCROLL_DOWN);
// A smooth scroll (a touchpad's travel, or a wheel with `state`'s modifiers) of (dx, dy) at
// (x, y) of the widget's window, delivered to that widget.
void smoothScroll(Gtk::Widget& w, double dx, double dy, guint state = 0, double x = 0, double y = 0,
                  guint32 time = 0);
// A click (left unless `button` says otherwise) at (x, y) of the window, delivered to
// whatever shows on top there, as a pointer would find it; returns the widget that got it.
Gtk::Widget* clickAt(Gtk::Window& win, double x, double y, guint button = 1);
// The widget a pointer at (x, y) of the window would reach (the owner of the input window
// found there); null when none.
Gtk::Widget* widgetAt(Gtk::Window& win, double x, double y);
// A left-button drag from (x, y) of the window by (dx, dy) in `steps` moves, every event
// to the window the press found (as the pointer's implicit grab does); returns the widget
// that got it.
Gtk::Widget* dragAt(Gtk::Window& win, double x, double y, double dx, double dy, int steps = 10);
// The same drag over `ms` milliseconds of event time, so a swipe gesture reads its speed
// (dx / ms px per ms at the release).
Gtk::Widget* swipeAt(Gtk::Window& win, double x, double y, double dx, double dy, int ms);
// A two-finger touchpad pinch at (x, y) of the window to `scale` in `steps` updates,
// delivered as the pointer would find it; returns the widget that got it.
Gtk::Widget* pinchAt(Gtk::Window& win, double x, double y, double scale, int steps = 6);
// A left button held down at (x, y) of the window from construction on, moved and let go
// by hand, so a test can wait between the steps (a long press).
class HeldPointer {
 public:
  HeldPointer(Gtk::Window& win, double x, double y);
  // Moves to (dx, dy) from the press point in `steps` motions.
  void moveTo(double dx, double dy, int steps = 4);
  void release();

 private:
  GdkWindow* target_ = nullptr;
  double x_ = 0, y_ = 0, dx_ = 0, dy_ = 0;
};
// A pointer click in the middle of the first shown label below `root` reading `text`;
// false when none shows it.
bool clickText(Gtk::Window& win, Gtk::Widget& root, const std::string& text);
// The first widget below `root` (itself included) carrying the CSS class.
Gtk::Widget* findClass(Gtk::Widget& root, const std::string& cls);

// Draws the widget (a whole window) into `path` as a PNG.
void writePng(Gtk::Widget& w, const std::string& path);
// <buildDir>/screens/<name>.png, its folder made.
std::string screenPathIn(const std::string& buildDir, const std::string& name);
#ifdef KV_BINARY_DIR
// Test programs know their build folder.
inline std::string screenPath(const std::string& name) { return screenPathIn(KV_BINARY_DIR, name); }
// Draws the widget into <build>/screens/<name>.png; returns the path.
inline std::string screenshot(Gtk::Widget& w, const std::string& name) {
  const std::string path = screenPath(name);
  writePng(w, path);
  return path;
}
#endif

}  // namespace test_window
