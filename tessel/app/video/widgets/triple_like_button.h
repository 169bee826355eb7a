// The like control of the detail page: a tap likes; holding it 1.5 s (after the press is
// recognised as a long press) runs the triple, a ring showing the hold. Releasing early
// sends nothing. The hold runs on the frame clock.
#pragma once

#include <gtkmm.h>

#include <cstdint>
#include <functional>

#include "shared/kit/kv_style.h"

namespace video {

class IconCount;

class TripleLikeButton : public KvTap {
 public:
  static constexpr double kHoldMs = 1500;
  TripleLikeButton(bool liked, int64_t count, std::function<void()> onTap, std::function<void()> onTriple);
  ~TripleLikeButton() override;
  // The like and its count rewritten in place: a hold under way goes on.
  void set(bool liked, int64_t count);
  const IconCount& body() const { return *body_; }

  // 0 while idle, up to 1 while held.
  double hold() const { return hold_; }
  // What the long-press gesture does; public so tests can press without a pointer.
  void beginHold();
  void endHold();

 private:
  bool tick(const Glib::RefPtr<Gdk::FrameClock>& clock);
  void stopTicking();

  std::function<void()> onTriple_;
  Glib::RefPtr<Gtk::GestureLongPress> longPress_;
  Glib::RefPtr<Gtk::GestureMultiPress> press_;
  KvCanvas* ring_ = nullptr;
  IconCount* body_ = nullptr;
  double hold_ = 0;
  int64_t startUs_ = -1;  // the frame time the hold began at; -1 before its first frame
  guint tickId_ = 0;
  bool swallowClick_ = false;  // the release that ends a long press is not a tap
};

}  // namespace video
