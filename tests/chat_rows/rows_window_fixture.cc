/*
 * Puts message rows into a themed GTK window and drives them with pointer input. The constructor
 * settles what lies outside the rows themselves: animations, theme, text scale, known senders and
 * avatar addresses. After that, show() pushes a page and waits for its layout, and clickIn() and
 * holdIn() take points in a widget's own coordinates, so the widget must already be on a shown
 * page. The forced theme is not held by the object, so the destructor forces it back to light.
 */
#include "rows_window_fixture.h"

#include "shared/kit/chat_avatar.h"
#include "runtime/text_scale.h"
#include "runtime/theme_css.h"
#include "shared/kit/kv_style.h"
#include "support/main_loop.h"

namespace rows {
namespace {

GdkDevice* pointer() { return gdk_seat_get_pointer(gdk_display_get_default_seat(gdk_display_get_default())); }

// Builds one button event by hand and gives it to GTK's dispatcher, so that holdIn can let time
// pass between the press and the release.
void sendPointer(Gtk::Widget& w, double x, double y, guint button, GdkEventType type) {
  auto* top = w.get_toplevel();
  int wx = 0, wy = 0;
  w.translate_coordinates(*top, int(x), int(y), wx, wy);
  // The deepest shown window under the point, as GDK would pick it.
  GdkWindow* target = top->get_window()->gobj();
  double lx = wx, ly = wy;
  for (bool deeper = true; deeper;) {
    deeper = false;
    // GDK keeps children topmost first, so the first hit wins. The point moves into the child's
    // coordinates: 50,40 becomes 20,30 in a child placed at 30,10.
    for (GList* l = gdk_window_peek_children(target); l != nullptr; l = l->next) {
      auto* c = GDK_WINDOW(l->data);
      if (!gdk_window_is_visible(c)) continue;
      int cx = 0, cy = 0;
      gdk_window_get_position(c, &cx, &cy);
      if (lx >= cx && ly >= cy && lx < cx + gdk_window_get_width(c) && ly < cy + gdk_window_get_height(c)) {
        target = c;
        lx -= cx;
        ly -= cy;
        deeper = true;
        break;
      }
    }
  }
  GdkEvent* e = gdk_event_new(type);
  // The event owns a reference to its window and gdk_event_free drops it, hence the extra one
  // taken here.
  e->button.window = GDK_WINDOW(g_object_ref(target));
  e->button.send_event = TRUE;
  e->button.time = GDK_CURRENT_TIME;
  e->button.button = button;
  e->button.x = lx;
  e->button.y = ly;
  gdk_event_set_device(e, pointer());
  gdk_event_set_source_device(e, pointer());
  gtk_main_do_event(e);
  gdk_event_free(e);
}

}  // namespace

RowsWindow::RowsWindow() {
  g_object_set(gtk_settings_get_default(), "gtk-enable-animations", FALSE, nullptr);
  kv_style::installTheme();
  setTheme(false);
  knowSenders();
  avatar::rootResolve = [](const std::string& p) { return "http://127.0.0.1:9" + p; };
}

RowsWindow::~RowsWindow() { theme_css::force(false); }

void RowsWindow::setTheme(bool dark) {
  theme_css::force(dark);
  // Every theme change also resets the text scale, so a test with its own scale must set it after
  // this call.
  text_scale::factor().set(1.0);
  test_loop::spin(std::chrono::milliseconds(10));
}

Gtk::Box& RowsWindow::show(Gtk::Widget& content) {
  auto* page = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL);
  page->get_style_context()->add_class("kv-root");
  page->get_style_context()->add_class("kv-bg-page");
  content.set_valign(Gtk::ALIGN_START);
  page->pack_start(content, true, true);
  page->show_all();
  // The push runs as a detached task; settling afterwards lets it finish and gives the content a
  // size before any point in it is used.
  detach(window.nav.push(page));
  test_window::settle();
  return *page;
}

Gtk::Widget* RowsWindow::clickIn(Gtk::Widget& w, double x, double y, guint button) {
  auto* top = dynamic_cast<Gtk::Window*>(w.get_toplevel());
  int wx = 0, wy = 0;
  w.translate_coordinates(*top, int(x), int(y), wx, wy);
  test_window::clickAt(*top, wx, wy, button);
  test_window::settle();
  return &w;
}

void RowsWindow::holdIn(Gtk::Widget& w, double x, double y, int ms) {
  sendPointer(w, x, y, 1, GDK_BUTTON_PRESS);
  test_loop::spin(std::chrono::milliseconds(ms));
  sendPointer(w, x, y, 1, GDK_BUTTON_RELEASE);
  test_window::settle();
}

chat::MessageRow* row(const std::string& name, const chat::ChatPtr& chat, const chat::BubbleActions& actions,
                      chat::RunPos pos, bool selecting, bool selected, bool highlighted) {
  const bool album = name == "album_1";
  return Gtk::make_managed<chat::MessageRow>(message(name), chat, kMe, actions, album ? rows::album() : chat::Album{},
                                             pos, selecting, selected, highlighted);
}

}  // namespace rows
