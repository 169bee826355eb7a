#include "support/window.h"

#include <algorithm>
#include <glib/gstdio.h>

#include "support/main_loop.h"
#include "support/widget_texts.h"

namespace test_window {

namespace {
GtkSettings* settings() { return gtk_settings_get_default(); }

GdkDevice* pointer() { return gdk_seat_get_pointer(gdk_display_get_default_seat(gdk_display_get_default())); }

bool inside(GdkWindow* w, double x, double y) {
  return x >= 0 && y >= 0 && x < gdk_window_get_width(w) && y < gdk_window_get_height(w);
}

// The window under (x, y) of `w` (in its coordinates) that may take the pointer, as GDK
// picks one: `w` itself unless it passes input through; then the topmost of its shown
// children that may, searched in the same way. Null when none does.
GdkWindow* inputWindowAt(GdkWindow* w, double x, double y, double& localX, double& localY) {
  if (!inside(w, x, y)) return nullptr;
  if (!gdk_window_get_pass_through(w)) {
    localX = x;
    localY = y;
    return w;
  }
  for (GList* l = gdk_window_peek_children(w); l != nullptr; l = l->next) {
    auto* child = GDK_WINDOW(l->data);
    if (!gdk_window_is_visible(child)) continue;
    int cx = 0, cy = 0;
    gdk_window_get_position(child, &cx, &cy);
    if (GdkWindow* hit = inputWindowAt(child, x - cx, y - cy, localX, localY)) return hit;
  }
  return nullptr;
}

// The deepest window under (x, y) of `parent` that takes the pointer there: children
// topmost first; a pass-through child is no target itself, but windows inside it are.
GdkWindow* windowAt(GdkWindow* parent, double x, double y, double& localX, double& localY) {
  for (GList* l = gdk_window_peek_children(parent); l != nullptr; l = l->next) {
    auto* child = GDK_WINDOW(l->data);
    if (!gdk_window_is_visible(child)) continue;
    int cx = 0, cy = 0;
    gdk_window_get_position(child, &cx, &cy);
    double hx = 0, hy = 0;
    if (GdkWindow* hit = inputWindowAt(child, x - cx, y - cy, hx, hy)) return windowAt(hit, hx, hy, localX, localY);
  }
  localX = x;
  localY = y;
  return parent;
}

// A new event of `type` on `window`, sent by us from the pointer, at the current time
// (zero); the caller fills in the rest and frees it.
GdkEvent* pointerEvent(GdkEventType type, GdkWindow* window) {
  GdkEvent* e = gdk_event_new(type);
  e->any.window = GDK_WINDOW(g_object_ref(window));
  e->any.send_event = TRUE;
  gdk_event_set_device(e, pointer());
  gdk_event_set_source_device(e, pointer());
  return e;
}

// A press and a release at (x, y) of `window`, given to `widget`, or through GTK's own
// routing when it is null.
void sendButton(GdkWindow* window, double x, double y, GtkWidget* widget, guint button = 1) {
  for (GdkEventType type : {GDK_BUTTON_PRESS, GDK_BUTTON_RELEASE}) {
    GdkEvent* e = pointerEvent(type, window);
    e->button.button = button;
    e->button.x = x;
    e->button.y = y;
    if (widget != nullptr) {
      gtk_widget_event(widget, e);
    } else {
      gtk_main_do_event(e);
    }
    gdk_event_free(e);
  }
}
}  // namespace

Animations::Animations(bool on) {
  gboolean b = TRUE;
  g_object_get(settings(), "gtk-enable-animations", &b, nullptr);
  before_ = b;
  g_object_set(settings(), "gtk-enable-animations", on ? TRUE : FALSE, nullptr);
}
Animations::~Animations() { g_object_set(settings(), "gtk-enable-animations", before_ ? TRUE : FALSE, nullptr); }

Window::Window(int width, int height)
    : ownHost_(std::make_unique<overlay::Host>()),
      ownNav_(std::make_unique<navigator::Navigator>()),
      host(*ownHost_),
      nav(*ownNav_) {
  host.add(nav);
  show(width, height);
}

Window::Window(overlay::Host& host, navigator::Navigator& nav, int width, int height) : host(host), nav(nav) {
  show(width, height);
}

void Window::show(int width, int height) {
  win.set_default_size(width, height);
  win.get_style_context()->add_class("kv-window");
  win.add(host);
  navigator::setRoot(&nav);
  overlay::setRoot(&host);
  win.show_all();
  test_loop::runUntil([&] { return nav.get_mapped() && nav.get_allocated_width() == width; });
  settle();
}

Window::~Window() {
  // Roots made elsewhere stay roots for their owner.
  if (!ownHost_) {
    win.remove();
    return;
  }
  if (navigator::root() == &nav) navigator::setRoot(nullptr);
  if (overlay::root() == &host) overlay::setRoot(nullptr);
}

void Window::resize(int width, int height) {
  const auto fits = [&] { return host.get_allocated_width() == width && host.get_allocated_height() == height; };
  // A window that content once made taller may keep that height however the content
  // shrinks since: when the width changes, an allocation of the new width with at least
  // the asked height is the new size, where waiting for the exact height would only run
  // out the timeout. (A stale allocation cannot have the new width.)
  const bool widthChanges = host.get_allocated_width() != width;
  bool landed = false;
  sigc::connection c = host.signal_size_allocate().connect([&](Gtk::Allocation& a) {
    if (widthChanges && a.get_width() == width && a.get_height() >= height) landed = true;
  });
  win.resize(width, height);
  test_loop::runUntil([&] { return fits() || landed; });
  c.disconnect();
  settle();
}

Gtk::Widget* page(const std::string& text) {
  auto* l = Gtk::make_managed<Gtk::Label>(text);
  l->show();
  return l;
}

void settle() {
  for (int i = 0; i < 5; ++i) test_loop::spin(std::chrono::milliseconds(20));
}

namespace {
void sendKeyEvent(Gtk::Window& win, GdkEventType type, guint keyval, guint state) {
  GdkEvent* e = gdk_event_new(type);
  e->key.window = GDK_WINDOW(g_object_ref(win.get_window()->gobj()));
  e->key.send_event = TRUE;
  e->key.time = GDK_CURRENT_TIME;
  e->key.keyval = keyval;
  e->key.state = state;
  gdk_event_set_device(e, gdk_seat_get_keyboard(gdk_display_get_default_seat(gdk_display_get_default())));
  gtk_widget_event(GTK_WIDGET(win.gobj()), e);
  gdk_event_free(e);
}
}  // namespace

void sendKey(Gtk::Window& win, guint keyval, guint state) { sendKeyEvent(win, GDK_KEY_PRESS, keyval, state); }

void sendKeyRelease(Gtk::Window& win, guint keyval, guint state) {
  sendKeyEvent(win, GDK_KEY_RELEASE, keyval, state);
}

void touch(Gtk::Widget& w, GdkEventType type, double x, double y) {
  static int finger = 0;  // any stable address names the sequence
  GdkEvent* e = pointerEvent(type, w.get_window()->gobj());
  e->touch.x = x;
  e->touch.y = y;
  e->touch.sequence = reinterpret_cast<GdkEventSequence*>(&finger);
  // Through GTK's own routing: gestures that watch in the capture phase see it too.
  gtk_main_do_event(e);
  gdk_event_free(e);
}

void wheel(Gtk::Widget& w, GdkScrollDirection dir) {
  GdkEvent* e = pointerEvent(GDK_SCROLL, w.get_window()->gobj());
  e->scroll.direction = dir;
  gtk_widget_event(w.gobj(), e);
  gdk_event_free(e);
}

void smoothScroll(Gtk::Widget& w, double dx, double dy, guint state, double x, double y, guint32 time) {
  GdkEvent* e = pointerEvent(GDK_SCROLL, w.get_window()->gobj());
  e->scroll.direction = GDK_SCROLL_SMOOTH;
  e->scroll.delta_x = dx;
  e->scroll.delta_y = dy;
  e->scroll.state = state;
  e->scroll.x = x;
  e->scroll.y = y;
  e->scroll.time = time;
  gtk_widget_event(w.gobj(), e);
  gdk_event_free(e);
}

bool clickText(Gtk::Window& win, Gtk::Widget& root, const std::string& text) {
  for (Gtk::Widget* w : widget_texts::shown(root)) {
    auto* l = dynamic_cast<Gtk::Label*>(w);
    if (l == nullptr || l->get_text() != text) continue;
    int x = 0, y = 0;
    if (!l->translate_coordinates(win, l->get_allocated_width() / 2, l->get_allocated_height() / 2, x, y)) continue;
    clickAt(win, x, y);
    return true;
  }
  return false;
}

void click(Gtk::Widget& w, double x, double y) { sendButton(w.get_window()->gobj(), x, y, w.gobj()); }

namespace {
// The input window a pointer at (x, y) of the window finds, the point in its coordinates,
// and the widget that owns it (wrapped now: what a click does may destroy it).
struct Hit {
  GdkWindow* window = nullptr;
  double x = 0, y = 0;
  Gtk::Widget* widget = nullptr;
};
Hit hitAt(Gtk::Window& win, double x, double y) {
  Hit h;
  h.window = windowAt(win.get_window()->gobj(), x, y, h.x, h.y);
  gpointer owner = nullptr;
  gdk_window_get_user_data(h.window, &owner);
  h.widget = owner != nullptr ? Glib::wrap(GTK_WIDGET(owner)) : nullptr;
  return h;
}
}  // namespace

Gtk::Widget* clickAt(Gtk::Window& win, double x, double y, guint button) {
  const Hit h = hitAt(win, x, y);
  sendButton(h.window, h.x, h.y, nullptr, button);
  return h.widget;
}

Gtk::Widget* widgetAt(Gtk::Window& win, double x, double y) { return hitAt(win, x, y).widget; }

namespace {
// A left-button drag in `steps` moves; with `stepMs`, every event carries a time that far
// after the last (gestures that measure speed read these), else none.
Gtk::Widget* timedDrag(Gtk::Window& win, double x, double y, double dx, double dy, int steps, guint32 stepMs) {
  double localX = 0, localY = 0;
  GdkWindow* target = windowAt(win.get_window()->gobj(), x, y, localX, localY);
  gpointer owner = nullptr;
  gdk_window_get_user_data(target, &owner);
  Gtk::Widget* hit = owner != nullptr ? Glib::wrap(GTK_WIDGET(owner)) : nullptr;
  guint32 time = stepMs > 0 ? static_cast<guint32>(g_get_monotonic_time() / 1000) : 0;
  auto button = [&](GdkEventType type, double ex, double ey) {
    GdkEvent* e = pointerEvent(type, target);
    e->button.button = 1;
    e->button.x = ex;
    e->button.y = ey;
    e->button.time = time;
    e->button.state = type == GDK_BUTTON_RELEASE ? GDK_BUTTON1_MASK : 0;
    gtk_main_do_event(e);
    gdk_event_free(e);
  };
  button(GDK_BUTTON_PRESS, localX, localY);
  for (int i = 1; i <= steps; ++i) {
    if (stepMs > 0) time += stepMs;
    GdkEvent* e = pointerEvent(GDK_MOTION_NOTIFY, target);
    e->motion.x = localX + dx * i / steps;
    e->motion.y = localY + dy * i / steps;
    e->motion.time = time;
    e->motion.state = GDK_BUTTON1_MASK;
    gtk_main_do_event(e);
    gdk_event_free(e);
    test_loop::spin(std::chrono::milliseconds(10));
  }
  button(GDK_BUTTON_RELEASE, localX + dx, localY + dy);
  return hit;
}
}  // namespace

Gtk::Widget* dragAt(Gtk::Window& win, double x, double y, double dx, double dy, int steps) {
  return timedDrag(win, x, y, dx, dy, steps, 0);
}

Gtk::Widget* swipeAt(Gtk::Window& win, double x, double y, double dx, double dy, int ms) {
  constexpr int steps = 8;
  return timedDrag(win, x, y, dx, dy, steps, static_cast<guint32>(std::max(1, ms / steps)));
}

Gtk::Widget* pinchAt(Gtk::Window& win, double x, double y, double scale, int steps) {
  double localX = 0, localY = 0;
  GdkWindow* target = windowAt(win.get_window()->gobj(), x, y, localX, localY);
  gpointer owner = nullptr;
  gdk_window_get_user_data(target, &owner);
  guint32 time = static_cast<guint32>(g_get_monotonic_time() / 1000);
  auto send = [&](GdkTouchpadGesturePhase phase, double s) {
    GdkEvent* e = pointerEvent(GDK_TOUCHPAD_PINCH, target);
    e->touchpad_pinch.phase = phase;
    e->touchpad_pinch.n_fingers = 2;
    e->touchpad_pinch.x = localX;
    e->touchpad_pinch.y = localY;
    e->touchpad_pinch.scale = s;
    e->touchpad_pinch.time = time;
    time += 16;
    gtk_main_do_event(e);
    gdk_event_free(e);
  };
  send(GDK_TOUCHPAD_GESTURE_PHASE_BEGIN, 1.0);
  for (int i = 1; i <= steps; ++i) send(GDK_TOUCHPAD_GESTURE_PHASE_UPDATE, 1.0 + (scale - 1.0) * i / steps);
  send(GDK_TOUCHPAD_GESTURE_PHASE_END, scale);
  return owner != nullptr ? Glib::wrap(GTK_WIDGET(owner)) : nullptr;
}

HeldPointer::HeldPointer(Gtk::Window& win, double x, double y) {
  target_ = windowAt(win.get_window()->gobj(), x, y, x_, y_);
  GdkEvent* e = pointerEvent(GDK_BUTTON_PRESS, target_);
  e->button.button = 1;
  e->button.x = x_;
  e->button.y = y_;
  gtk_main_do_event(e);
  gdk_event_free(e);
}

void HeldPointer::moveTo(double dx, double dy, int steps) {
  for (int i = 1; i <= steps; ++i) {
    GdkEvent* e = pointerEvent(GDK_MOTION_NOTIFY, target_);
    e->motion.x = x_ + dx_ + (dx - dx_) * i / steps;
    e->motion.y = y_ + dy_ + (dy - dy_) * i / steps;
    e->motion.state = GDK_BUTTON1_MASK;
    gtk_main_do_event(e);
    gdk_event_free(e);
    test_loop::spin(std::chrono::milliseconds(10));
  }
  dx_ = dx;
  dy_ = dy;
}

void HeldPointer::release() {
  GdkEvent* e = pointerEvent(GDK_BUTTON_RELEASE, target_);
  e->button.button = 1;
  e->button.x = x_ + dx_;
  e->button.y = y_ + dy_;
  e->button.state = GDK_BUTTON1_MASK;
  gtk_main_do_event(e);
  gdk_event_free(e);
}

Gtk::Widget* findClass(Gtk::Widget& root, const std::string& cls) {
  if (root.get_style_context()->has_class(cls)) return &root;
  if (auto* c = dynamic_cast<Gtk::Container*>(&root))
    for (auto* child : c->get_children())
      if (Gtk::Widget* hit = findClass(*child, cls)) return hit;
  return nullptr;
}

void writePng(Gtk::Widget& w, const std::string& path) {
  // A layout the last change asked for may still be pending: the picture is of the laid
  // out widget (drawing one with a pending layout is refused).
  Gtk::Allocation at = w.get_allocation();
  w.size_allocate(at);
  auto surface = Cairo::ImageSurface::create(Cairo::FORMAT_ARGB32, w.get_allocated_width(), w.get_allocated_height());
  auto cr = Cairo::Context::create(surface);
  gtk_widget_draw(w.gobj(), cr->cobj());
  surface->write_to_png(path);
}

std::string screenPathIn(const std::string& buildDir, const std::string& name) {
  const std::string dir = buildDir + "/screens";
  g_mkdir_with_parents(dir.c_str(), 0755);
  return dir + "/" + name + ".png";
}

}  // namespace test_window
