#include "runtime/clipboard.h"

#include <gtkmm.h>

namespace clipboard {

namespace {
GdkAtom& selection() {
  static GdkAtom atom = GDK_SELECTION_CLIPBOARD;
  return atom;
}
Glib::RefPtr<Gtk::Clipboard> board() { return Gtk::Clipboard::get(selection()); }
}  // namespace

#ifdef KV_TEST_HOOKS
void _useSelectionForTests(const std::string& name) { selection() = gdk_atom_intern(name.c_str(), FALSE); }
#endif

void setText(const std::string& text) {
  board()->set_text(text);
}

Task<std::optional<std::string>> getText() {
  Completer<std::optional<std::string>> done;
  board()->request_text([done](const Glib::ustring& text) mutable {
    // GTK passes NULL (an empty ustring here) when there is no text; an empty
    // copy is empty either way.
    if (text.empty()) {
      done.complete(std::optional<std::string>());
    } else {
      done.complete(std::optional<std::string>(text.raw()));
    }
  });
  co_return co_await done;
}

}  // namespace clipboard
