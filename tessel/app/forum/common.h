// The small pieces the forum's screens share: the count button of a tile's actions row,
// the separating dot, a section heading and the forum's toast.
#pragma once

#include <gtkmm.h>

#include <cstdint>
#include <exception>
#include <functional>
#include <optional>
#include <string>

#include "shared/kit/kv_style.h"

namespace forum {

class FActionButton : public KvTap {
 public:
  struct Opts {
    std::string icon;
    std::string activeIcon{};
    int64_t count = 0;
    bool active = false;
    std::optional<KvInk> activeColor{};
    std::function<void()> onTap{};  // none: drawn disabled, does not react
    std::string tooltip{};
    bool showZero = false;
  };
  explicit FActionButton(Opts o);
  static std::string _short(int64_t n);
  // The colour it was drawn in (tests).
  KvInk ink() const { return ink_; }

 private:
  KvInk ink_;
};

// "·" in the tertiary colour with a little space on either side.
Gtk::Widget* FDot();
// A title filling the row and an optional trailing element (taken over).
Gtk::Widget* FSection(const std::string& title, Gtk::Widget* trailing = nullptr);
// What a screen shows until its first load succeeds: a spinner, or the load's error with a
// retry that clears `error` and runs `retry` (the screen redraws and loads again).
Gtk::Widget* FPending(std::exception_ptr& error, std::function<void()> retry);

// Gives `w` the keys once its route is up (raising a route hands the focus to its first
// control): on the next idle turn, or when it first shows if it does not show by then.
void fFocusOnceShown(Gtk::Widget& w);

}  // namespace forum

namespace common {

// A snackbar at the nearest host around `context`; nothing without one.
void fToast(Gtk::Widget& context, const std::string& text);

}  // namespace common
