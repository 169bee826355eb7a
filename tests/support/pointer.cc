#include "support/pointer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <sstream>

#include "support/main_loop.h"
#include "support/widget_texts.h"
#include "support/window.h"

namespace pointer {

namespace {

struct Rect {
  int x0 = 0, y0 = 0, x1 = 0, y1 = 0;
  bool empty() const { return x1 <= x0 || y1 <= y0; }
  Rect cut(const Rect& o) const {
    return {std::max(x0, o.x0), std::max(y0, o.y0), std::min(x1, o.x1), std::min(y1, o.y1)};
  }
};

Gtk::Window* toplevelOf(Gtk::Widget& w) { return dynamic_cast<Gtk::Window*>(w.get_toplevel()); }

// The widget's allocation in the toplevel's coordinates.
bool rectIn(Gtk::Widget& w, Gtk::Window& top, Rect& out) {
  int x = 0, y = 0;
  if (!w.translate_coordinates(top, 0, 0, x, y)) return false;
  out = {x, y, x + w.get_allocated_width(), y + w.get_allocated_height()};
  return true;
}

// What of the widget shows: its allocation clipped by every ancestor's and the window's.
Rect visiblePart(Gtk::Widget& w, Gtk::Window& top) {
  Rect r;
  if (!rectIn(w, top, r)) return {};
  for (Gtk::Widget* a = w.get_parent(); a != nullptr && a != &top; a = a->get_parent()) {
    Rect ar;
    if (!rectIn(*a, top, ar)) return {};
    r = r.cut(ar);
  }
  return r.cut({0, 0, top.get_allocated_width(), top.get_allocated_height()});
}

// The widgets that own a viewable window of the toplevel: those take the pointer events
// that fall on their windows, so the events never reach a widget below them.
void windowOwners(GdkWindow* w, std::set<GtkWidget*>& out) {
  if (!gdk_window_is_viewable(w)) return;
  gpointer owner = nullptr;
  gdk_window_get_user_data(w, &owner);
  if (owner != nullptr) out.insert(GTK_WIDGET(owner));
  for (GList* l = gdk_window_peek_children(w); l != nullptr; l = l->next) windowOwners(GDK_WINDOW(l->data), out);
}

std::string describe(Gtk::Widget& w) {
  std::ostringstream s;
  s << G_OBJECT_TYPE_NAME(w.gobj());
  for (const auto& c : w.get_style_context()->list_classes()) s << "." << c;
  if (auto* l = dynamic_cast<Gtk::Label*>(&w)) s << " \"" << l->get_text() << "\"";
  return s.str();
}

bool inside(Gtk::Widget& w, Gtk::Widget& ancestor) { return &w == &ancestor || w.is_ancestor(ancestor); }

// Where the press goes in the toplevel, or why it cannot.
std::string aim(Gtk::Widget& w, Gtk::Window*& top, int& x, int& y) {
  top = toplevelOf(w);
  if (top == nullptr || !w.get_realized()) return describe(w) + " is not in a shown window";
  if (!w.get_mapped()) return describe(w) + " is not mapped";
  if (w.get_allocated_width() <= 1 || w.get_allocated_height() <= 1) return describe(w) + " has no size";
  if (!w.is_sensitive()) return describe(w) + " is insensitive";
  const Rect r = visiblePart(w, *top);
  if (r.empty()) return describe(w) + " lies outside the window or is scrolled out of view";
  x = (r.x0 + r.x1) / 2;
  y = (r.y0 + r.y1) / 2;
  Gtk::Widget* hit = test_window::widgetAt(*top, x, y);
  if (hit == nullptr) return "nothing takes the pointer over " + describe(w);
  if (inside(*hit, w)) return "";
  // The pointer lands on an ancestor's window: the press still reaches the widget when
  // neither it nor anything between takes pointer events of its own (a label in a button).
  if (w.is_ancestor(*hit)) {
    std::set<GtkWidget*> owners;
    windowOwners(top->get_window()->gobj(), owners);
    for (Gtk::Widget* p = &w; p != nullptr && p != hit; p = p->get_parent())
      if (owners.count(p->gobj()) != 0) return describe(w) + " is covered by its ancestor " + describe(*hit);
    return "";
  }
  return describe(w) + " is covered by " + describe(*hit);
}

bool mapped(Gtk::Widget* w) { return w->get_mapped(); }

}  // namespace

std::string whyNot(Gtk::Widget& w) {
  Gtk::Window* top = nullptr;
  int x = 0, y = 0;
  return aim(w, top, x, y);
}

bool press(Gtk::Widget& w, guint button) {
  Gtk::Window* top = nullptr;
  int x = 0, y = 0;
  const std::string why = aim(w, top, x, y);
  if (!why.empty()) {
    ADD_FAILURE() << "cannot press: " << why;
    return false;
  }
  test_window::clickAt(*top, x, y, button);
  return true;
}

Gtk::Widget* find(Gtk::Widget& root, const std::string& clsOrText) {
  std::vector<Gtk::Widget*> hits = widget_texts::ofClass(root, clsOrText);
  if (hits.empty())
    for (Gtk::Widget* w : widget_texts::shown(root))
      if (auto* l = dynamic_cast<Gtk::Label*>(w); l != nullptr && l->get_text() == clsOrText) hits.push_back(w);
  if (hits.empty()) return nullptr;
  auto m = std::find_if(hits.begin(), hits.end(), mapped);
  return m != hits.end() ? *m : hits.front();
}

bool press(Gtk::Widget& root, const std::string& clsOrText) {
  Gtk::Widget* w = find(root, clsOrText);
  if (w == nullptr) {
    ADD_FAILURE() << "cannot press: nothing shows \"" << clsOrText << "\"";
    return false;
  }
  // Revealing it may redraw it away: what is pressed is what shows after.
  if (!reveal(*w)) w = find(root, clsOrText);
  if (w == nullptr) {
    ADD_FAILURE() << "cannot press: \"" << clsOrText << "\" went away";
    return false;
  }
  return press(*w);
}

bool pressWhenReady(Gtk::Widget& root, const std::string& clsOrText, std::chrono::milliseconds wait) {
  test_loop::runUntil(
      [&] {
        Gtk::Widget* w = find(root, clsOrText);
        if (w == nullptr) return false;
        if (whyNot(*w).empty()) return true;
        reveal(*w);
        return false;
      },
      wait);
  return press(root, clsOrText);
}

bool reveal(Gtk::Widget& w) {
  for (Gtk::Widget* a = w.get_parent(); a != nullptr; a = a->get_parent()) {
    auto* sw = dynamic_cast<Gtk::ScrolledWindow*>(a);
    if (sw == nullptr) continue;
    int x = 0, y = 0;
    if (!w.translate_coordinates(*sw, 0, 0, x, y)) continue;
    // Brings [pos, pos + size) into [0, view); a widget larger than the view shows its start.
    auto bring = [](const Glib::RefPtr<Gtk::Adjustment>& adj, int pos, int size, int view) {
      if (!adj || (pos >= 0 && pos + size <= view)) return;
      const double by = pos < 0 || size > view ? pos : pos + size - view;
      adj->set_value(std::clamp(adj->get_value() + by, adj->get_lower(), adj->get_upper() - adj->get_page_size()));
    };
    bring(sw->get_vadjustment(), y, w.get_allocated_height(), sw->get_allocated_height());
    bring(sw->get_hadjustment(), x, w.get_allocated_width(), sw->get_allocated_width());
  }
  Gtk::Window* top = toplevelOf(w);
  if (top == nullptr) return false;
  // A redraw during the wait may take the widget away: the wait then ends, false.
  GtkWidget* alive = w.gobj();
  g_object_add_weak_pointer(G_OBJECT(alive), reinterpret_cast<gpointer*>(&alive));
  const bool shows = test_loop::runUntil(
      [&] { return alive == nullptr || !visiblePart(w, *top).empty(); }, std::chrono::seconds(2));
  if (alive == nullptr) return false;
  g_object_remove_weak_pointer(G_OBJECT(alive), reinterpret_cast<gpointer*>(&alive));
  return shows;
}

namespace {
void sendKeyEvent(Gtk::Window& win, GdkEventType type, guint keyval, guint state) {
  GdkEvent* e = gdk_event_new(type);
  e->key.window = GDK_WINDOW(g_object_ref(win.get_window()->gobj()));
  e->key.send_event = TRUE;
  e->key.time = GDK_CURRENT_TIME;
  e->key.keyval = keyval;
  e->key.state = state;
  // A key the keymap knows is sent with its code, so shortcuts that match codes see it.
  GdkKeymapKey* keys = nullptr;
  gint n = 0;
  if (gdk_keymap_get_entries_for_keyval(gdk_keymap_get_for_display(gdk_display_get_default()), keyval, &keys, &n) &&
      n > 0)
    e->key.hardware_keycode = static_cast<guint16>(keys[0].keycode);
  g_free(keys);
  gdk_event_set_device(e, gdk_seat_get_keyboard(gdk_display_get_default_seat(gdk_display_get_default())));
  // Through GTK's own routing, as the display delivers it: the window hands it to the focus.
  gtk_main_do_event(e);
  gdk_event_free(e);
}

Gtk::Window* windowOf(Gtk::Widget& w) {
  Gtk::Window* top = toplevelOf(w);
  if (top == nullptr || !top->get_window()) {
    ADD_FAILURE() << describe(w) << " is not in a shown window";
    return nullptr;
  }
  return top;
}
}  // namespace

void key(Gtk::Widget& inWindow, guint keyval, guint state) {
  Gtk::Window* top = windowOf(inWindow);
  if (top == nullptr) return;
  sendKeyEvent(*top, GDK_KEY_PRESS, keyval, state);
  sendKeyEvent(*top, GDK_KEY_RELEASE, keyval, state);
}

void type(Gtk::Widget& inWindow, const std::string& utf8) {
  Gtk::Window* top = windowOf(inWindow);
  if (top == nullptr) return;
  for (const char* p = utf8.c_str(); *p != '\0'; p = g_utf8_next_char(p)) {
    const gunichar c = g_utf8_get_char(p);
    const guint keyval = c == '\n' ? GDK_KEY_Return : gdk_unicode_to_keyval(c);
    sendKeyEvent(*top, GDK_KEY_PRESS, keyval, 0);
    sendKeyEvent(*top, GDK_KEY_RELEASE, keyval, 0);
  }
}

Gtk::Widget* focus(Gtk::Widget& inWindow) {
  Gtk::Window* top = toplevelOf(inWindow);
  return top != nullptr ? top->get_focus() : nullptr;
}

bool looksInsensitive(Gtk::Widget& w) {
  return (w.get_style_context()->get_state() & Gtk::STATE_FLAG_INSENSITIVE) != 0;
}

}  // namespace pointer
