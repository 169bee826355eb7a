// The forum's window tests: a signed-in client, a window whose first page is a stand-in,
// and pages shown on top of it.
#pragma once

#include <gtkmm.h>

#include <functional>
#include <string>

#include "app/session.h"
#include "shared/kit/kv_style.h"
#include "support/main_loop.h"
#include "support/page_context.h"
#include "support/signed_in.h"
#include "support/window.h"

class ForumWindowTest : public PlatformTest {
 protected:
  ForumWindowTest(int width, int height, const std::string& firstPage) : win{width, height} {
    kv_style::installTheme();
    session::setRootApi(&api);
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
  bool waitFor(const std::function<bool()>& done) {
    return test_loop::runUntil([&] {
      test_window::settle();
      return done();
    });
  }
  test_window::Window win;
  test_pages::Context pages{api, win};
};
