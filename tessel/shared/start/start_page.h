// Pieces the start-up pages share: the gates' stack and running something once the next
// frame is on screen.
#pragma once

#include <gtkmm.h>

#include <functional>
#include <string>
#include <vector>

namespace start_page {

// A start-up gate's stack: its own pages, and the child it builds once, the first time its
// condition is met.
class GateStack : public Gtk::Stack {
 public:
  using Builder = std::function<Gtk::Widget*()>;
  explicit GateStack(Builder child) : build_(std::move(child)) {}
  // The child, once built.
  Gtk::Widget* child() const { return child_; }

 protected:
  // Builds the child on the first call, then shows it.
  void showChild();

 private:
  Builder build_;
  Gtk::Widget* child_ = nullptr;
};

// Runs `fn` once after the next frame of `w`'s window has been painted (after it is first
// shown, when it is not yet); nothing when `w` goes first.
void afterNextFrame(Gtk::Widget& w, std::function<void()> fn);

}  // namespace start_page
