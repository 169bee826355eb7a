#include "support/fill.h"

#include <gtest/gtest.h>

#include "support/main_loop.h"
#include "support/pointer.h"
#include "support/window.h"

namespace fill {

bool field(Gtk::Widget& w, const std::string& text) {
  pointer::reveal(w);
  if (!pointer::press(w)) return false;
  test_window::settle();
  // The focus lands on the field or on the editable inside it (a text area's view).
  const bool focused = test_loop::runUntil([&] {
    Gtk::Widget* f = pointer::focus(w);
    return f != nullptr && (f == &w || f->is_ancestor(w));
  });
  if (!focused) {
    ADD_FAILURE() << "cannot type: the pressed field took no focus";
    return false;
  }
  pointer::key(w, GDK_KEY_a, GDK_CONTROL_MASK);
  if (text.empty()) pointer::key(w, GDK_KEY_BackSpace);
  else pointer::type(w, text);
  test_window::settle();
  return true;
}

}  // namespace fill
