// The children of a box as keyed parts: a part whose key and print are those it was
// built with keeps its widget across redraws; the others are built anew in their slot
// of the box, which takes the new order. A redraw after a small change then touches
// only what changed.
#pragma once

#include <gtkmm.h>

#include <cstddef>
#include <functional>
#include <string>
#include <type_traits>
#include <vector>

namespace keyed {

class Parts {
 public:
  struct Part {
    std::string key;
    std::string print;  // what the part shows, as text: another print rebuilds it
    std::function<Gtk::Widget*()> build;  // nothing: the part takes no slot
    bool expand = false;  // takes the box's spare room
  };

  // The box the parts go in (theirs alone); a new box forgets what was shown.
  void attach(Gtk::Box& box);
  // The box went with its parent: nothing is shown.
  void forget();
  // Shows `parts` in their order; returns how many were built.
  size_t show(std::vector<Part> parts);

 private:
  struct Shown {
    std::string key, print;
    Gtk::Widget* widget = nullptr;
    Gtk::Box* slot = nullptr;  // holds the widget in the box
  };
  Gtk::Box* box_ = nullptr;
  std::vector<Shown> shown_;
};

// A print from parts of any printable kind, each ended so that neighbours never run together.
class Print {
 public:
  Print& operator<<(const std::string& s) {
    text_ += s;
    text_ += '\x1f';
    return *this;
  }
  Print& operator<<(const char* s) { return *this << std::string(s); }
  template <class T>
    requires std::is_arithmetic_v<T>
  Print& operator<<(T v) {
    return *this << std::to_string(v);
  }
  const std::string& str() const { return text_; }

 private:
  std::string text_;
};

}  // namespace keyed
