// The fixture of window tests of pages: a signed-in client, the run's root client set for
// media addresses, the theme, a window with a first page and a page context on it, and
// the asks such tests repeat (open a page, wait, find by text or class, press, shoot).
#pragma once

#include <gtkmm.h>

#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include "app/session.h"
#include "shared/kit/kv_style.h"
#include "shared/kit/page_kit.h"
#include "support/main_loop.h"
#include "support/page_context.h"
#include "support/pointer.h"
#include "support/signed_in.h"
#include "support/widget_texts.h"
#include "support/window.h"

// A window test over `Base` (PlatformTest, SignedInTest): the run's root client set for
// media addresses, the theme, a window of the given size with a stand-in first page, and a
// page context on it.
template <class Base>
class WindowTestOf : public Base {
 protected:
  WindowTestOf(int width, int height, const std::string& firstPage) : win(width, height), pages(this->api, win) {
    session::setRootApi(&this->api);  // media addresses resolve against it
    kv_style::installTheme();
    detach(win.nav.push(test_window::page(firstPage)));
    test_window::settle();
  }
  // Shows `w` as a page and lets it draw.
  Gtk::Widget& show(Gtk::Widget* w) {
    auto* box = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 0);
    box->pack_start(*w, Gtk::PACK_SHRINK);
    box->show_all();
    detach(win.nav.push(box));
    test_window::settle();
    return *box;
  }
  // Settles the window on each turn until `done`.
  bool waitFor(const std::function<bool()>& done) {
    return test_loop::runUntil([&] {
      test_window::settle();
      return done();
    });
  }
  // The current page's title.
  std::string title() {
    KvLabel* t = page_kit::titleOf(*win.nav.currentPage());
    return t ? t->get_text() : "";
  }
  // Waits until the widget carrying the class (or the label reading the text) can be
  // pressed (redraws come on an idle turn, sheets slide in; a scroller around it is scrolled
  // to it), then clicks it through the pointer; fails with the reason when it never can.
  bool press(const std::string& clsOrText) {
    if (!pointer::pressWhenReady(win.win, clsOrText)) return false;
    test_window::settle();
    return true;
  }
  // A pointer click on `w` (fails with the reason when it cannot be reached).
  bool tap(Gtk::Widget* w) {
    if (w == nullptr) {
      ADD_FAILURE() << "cannot press: no widget";
      return false;
    }
    GtkWidget* alive = w->gobj();
    g_object_add_weak_pointer(G_OBJECT(alive), reinterpret_cast<gpointer*>(&alive));
    pointer::reveal(*w);
    if (alive == nullptr) {
      ADD_FAILURE() << "cannot press: the widget went away while it was scrolled to";
      return false;
    }
    g_object_remove_weak_pointer(G_OBJECT(alive), reinterpret_cast<gpointer*>(&alive));
    if (!pointer::press(*w)) return false;
    test_window::settle();
    return true;
  }
  // Typed into the window's focus widget, key by key.
  void type(const std::string& text) { pointer::type(win.win, text); }
  void key(guint keyval, guint state = 0) { pointer::key(win.win, keyval, state); }
  // Clicks the field (which gives it the focus) and types `text` over all it holds; an
  // empty text clears it.
  bool retype(Gtk::Widget* field, const std::string& text) {
    if (!tap(field)) return false;
    key(GDK_KEY_a, GDK_CONTROL_MASK);
    if (text.empty()) key(GDK_KEY_BackSpace);
    else type(text);
    test_window::settle();
    return true;
  }

  test_window::Window win;
  test_pages::Context pages;
};

class PageWindowTest : public WindowTestOf<SignedInTest> {
 protected:
  explicit PageWindowTest(int width = 1280, int height = 720) : WindowTestOf(width, height, "首页") {}
  ~PageWindowTest() override { session::setRootApi(nullptr); }

  // Pushes the page made with the page context and `a`.
  template <class P, class... A>
  P* open(A... a) {
    auto* p = page_kit::make<P>(pages.ctx, a...);
    detach(pages.ctx.push(p));
    test_window::settle();
    return p;
  }
  bool until(const std::function<bool()>& f) { return test_loop::runUntil(f, std::chrono::seconds(8)); }
  bool shows(const std::string& text) { return widget_texts::shows(win.win, text); }
  std::vector<Gtk::Widget*> all(const std::string& cls) { return widget_texts::ofClass(win.win, cls); }
  Gtk::Widget* one(const std::string& cls) {
    auto found = all(cls);
    return found.empty() ? nullptr : found.front();
  }
  // After the layout the last change asked for.
  void shot(const std::string& name) {
    test_window::settle();
    test_window::screenshot(win.win, name);
  }
};
