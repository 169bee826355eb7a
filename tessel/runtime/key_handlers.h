// App-wide keyboard handlers: each hears every key press of the window that holds its
// anchor widget, ahead of the focus widget, and may claim the key. A press of a key that is
// held down (the keyboard's auto-repeat) comes with the repeat flag set.
#pragma once

#include <gdk/gdk.h>

#include <functional>
#include <memory>

namespace Gtk {
class Widget;
}

namespace key_handlers {

struct Key {
  guint keyval = 0;
  guint state = 0;
  bool repeat = false;  // the key was down already
};

using Handler = std::function<bool(const Key&)>;

struct Hub;

// Registered while it lives; follows its anchor into whatever window holds it. Handlers
// are asked in the order they were made, until one returns true.
class Registration {
 public:
  Registration(Gtk::Widget& anchor, Handler fn);
  ~Registration();
  Registration(const Registration&) = delete;
  Registration& operator=(const Registration&) = delete;

 private:
  void rehook();
  Gtk::Widget& anchor_;
  std::shared_ptr<Handler> fn_;
  std::weak_ptr<Hub> hub_;
  gulong hierarchy_ = 0;
};

}  // namespace key_handlers
