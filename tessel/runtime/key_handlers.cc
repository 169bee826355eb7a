#include "runtime/key_handlers.h"

#include <gtkmm/window.h>

#include <algorithm>
#include <set>
#include <vector>

#include "runtime/guarded.h"

namespace key_handlers {

// One per window: its handlers and the keys now down.
struct Hub {
  std::vector<std::weak_ptr<Handler>> handlers;
  std::set<guint> down;

  bool press(GdkEventKey* e) {
    const guint code = keyOf(e);
    const bool repeat = !down.insert(code).second;
    const Key key{e->keyval, e->state, repeat};
    // A copy: a handler may add or drop handlers (open or close a page).
    const auto now = handlers;
    for (const auto& weak : now)
      if (auto fn = weak.lock(); fn && (*fn)(key)) return true;
    return false;
  }
  void release(GdkEventKey* e) { down.erase(keyOf(e)); }
  // Synthesised events carry no hardware code; the key's lower-case symbol stands in.
  static guint keyOf(GdkEventKey* e) {
    return e->hardware_keycode ? 0x10000000u | e->hardware_keycode : gdk_keyval_to_lower(e->keyval);
  }
};

namespace {

constexpr const char* kHubKey = "kv-key-handlers";

std::shared_ptr<Hub> hubOf(GtkWindow* win) {
  if (auto* held = static_cast<std::shared_ptr<Hub>*>(g_object_get_data(G_OBJECT(win), kHubKey))) return *held;
  auto* held = new std::shared_ptr<Hub>(std::make_shared<Hub>());
  g_object_set_data_full(G_OBJECT(win), kHubKey, held,
                         [](gpointer p) { delete static_cast<std::shared_ptr<Hub>*>(p); });
  Hub* hub = held->get();
  // Before the window's default handler, which hands the key to the focus widget.
  g_signal_connect(win, "key-press-event",
                   G_CALLBACK(guarded::callback<[](GtkWidget*, GdkEventKey* e, gpointer h) -> gboolean {
                     return static_cast<Hub*>(h)->press(e);
                   }>),
                   hub);
  g_signal_connect(win, "key-release-event",
                   G_CALLBACK(guarded::callback<[](GtkWidget*, GdkEventKey* e, gpointer h) -> gboolean {
                     static_cast<Hub*>(h)->release(e);
                     return FALSE;
                   }>),
                   hub);
  // Releases are not seen while the window is not focused.
  g_signal_connect(win, "focus-out-event",
                   G_CALLBACK(guarded::callback<[](GtkWidget*, GdkEventFocus*, gpointer h) -> gboolean {
                     static_cast<Hub*>(h)->down.clear();
                     return FALSE;
                   }>),
                   hub);
  return *held;
}

}  // namespace

Registration::Registration(Gtk::Widget& anchor, Handler fn)
    : anchor_(anchor), fn_(std::make_shared<Handler>(std::move(fn))) {
  hierarchy_ = g_signal_connect_swapped(anchor_.gobj(), "hierarchy-changed",
                                        G_CALLBACK(guarded::callback<[](Registration* r) { r->rehook(); }>), this);
  rehook();
}

Registration::~Registration() {
  // A widget on its way out may have lost its C instance already (and the handler with it).
  if (anchor_.gobj()) g_signal_handler_disconnect(anchor_.gobj(), hierarchy_);
  if (auto hub = hub_.lock())
    std::erase_if(hub->handlers, [&](const std::weak_ptr<Handler>& h) { return h.lock() == fn_; });
}

void Registration::rehook() {
  GtkWidget* top = gtk_widget_get_toplevel(anchor_.gobj());
  std::shared_ptr<Hub> next = GTK_IS_WINDOW(top) ? hubOf(GTK_WINDOW(top)) : nullptr;
  auto now = hub_.lock();
  if (now == next) return;
  if (now) std::erase_if(now->handlers, [&](const std::weak_ptr<Handler>& h) { return h.lock() == fn_; });
  if (next) next->handlers.push_back(fn_);
  hub_ = next;
}

}  // namespace key_handlers
