#include "shared/start/start_page.h"

#include "runtime/guarded.h"
#include "runtime/widget_watch.h"

namespace start_page {

void GateStack::showChild() {
  if (child_ == nullptr && build_) {
    child_ = build_();
    child_->show();
    add(*child_, "child");
  }
  if (child_ != nullptr) set_visible_child(*child_);
}

namespace {

struct Pending {
  WidgetWatch watch;
  std::function<void()> fn;
  Pending(Gtk::Widget& w, std::function<void()> f) : watch(w), fn(std::move(f)) {}
};

void onPainted(GdkFrameClock* clock, gpointer data);
// The handler GLib calls: a throw stops at this edge.
constexpr auto kPainted = guarded::callback<onPainted>;

// Waits for the paint of the frame the widget's window draws next.
void armPaint(Pending* p, Gtk::Widget& w) {
  GdkFrameClock* clock = gtk_widget_get_frame_clock(w.gobj());
  g_signal_connect(clock, "after-paint", G_CALLBACK(kPainted), p);
  gtk_widget_queue_draw(w.gobj());
}

void onPainted(GdkFrameClock* clock, gpointer data) {
  auto* p = static_cast<Pending*>(data);
  g_signal_handlers_disconnect_by_func(clock, reinterpret_cast<gpointer>(kPainted), data);
  // After the paint, not inside it: the callback may open dialogs and push pages.
  Glib::signal_idle().connect_once([p] {
    std::unique_ptr<Pending> own(p);
    if (p->watch.shown() != nullptr && p->fn) p->fn();
  });
}

}  // namespace

void afterNextFrame(Gtk::Widget& w, std::function<void()> fn) {
  auto pending = std::make_shared<std::unique_ptr<Pending>>(std::make_unique<Pending>(w, std::move(fn)));
  if (w.get_mapped()) {
    armPaint(pending->release(), w);
    return;
  }
  // Not on screen yet (the window shows on the first frame): wait until it is. Should the
  // widget go first, the handler and what it holds go with it.
  auto conn = std::make_shared<sigc::connection>();
  *conn = w.signal_map().connect([pending, &w, conn] {
    Pending* p = pending->release();
    Gtk::Widget& widget = w;
    conn->disconnect();
    if (p != nullptr) armPaint(p, widget);
  });
}

}  // namespace start_page
