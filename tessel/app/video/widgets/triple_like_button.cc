/*
 * Tells a tap from a long hold on one button. The long-press gesture starts a frame callback that
 * fills the ring, and a full ring runs the triple; a release or cancel resets it. A flag set when
 * the hold begins keeps the click that follows from also counting as a tap.
 */
#include "app/video/widgets/triple_like_button.h"

#include <cmath>

#include "app/video/video_cards.h"
#include "shared/kit/brand.h"

namespace video {

TripleLikeButton::TripleLikeButton(bool liked, int64_t count, std::function<void()> onTap,
                                   std::function<void()> onTriple)
    : onTriple_(std::move(onTriple)) {
  get_style_context()->add_class("video-triple-like");
  setOnTap([this, onTap = std::move(onTap)] {
    if (swallowClick_) {
      swallowClick_ = false;
      return;
    }
    if (onTap) onTap();
  });
  ring_ = Gtk::make_managed<KvCanvas>(30, 30, [this](const Cairo::RefPtr<Cairo::Context>& cr, int w, int h,
                                                      const KvColors& p) {
    if (hold_ <= 0) return;
    const KvColor accent = brand::roleColor(KvRole::accent, p);
    cr->set_line_width(2.2);
    cr->set_source_rgba(accent.red(), accent.green(), accent.blue(), accent.alpha());
    // Starts at twelve o'clock and runs clockwise, so a hold of 0.25 ends at three o'clock. The
    // 1.1 is half the line width and keeps the stroke inside the canvas.
    cr->arc(w / 2.0, h / 2.0, std::min(w, h) / 2.0 - 1.1, -M_PI / 2, -M_PI / 2 + 2 * M_PI * hold_);
    cr->stroke();
  });
  ring_->set_halign(Gtk::ALIGN_CENTER);
  ring_->set_valign(Gtk::ALIGN_CENTER);
  body_ = Gtk::make_managed<IconCount>(liked ? "thumb_up" : "thumb_up_off_alt", liked, count, false, ring_);
  body_->property_margin_top() = 2;
  body_->property_margin_bottom() = 2;
  add(*body_);
  get_accessible()->set_name("点赞,长按三连");

  longPress_ = Gtk::GestureLongPress::create(*this);
  // Capture comes before the bubble phase, so the gestures see the pointer ahead of handlers
  // there.
  longPress_->set_propagation_phase(Gtk::PHASE_CAPTURE);
  longPress_->signal_pressed().connect([this](double, double) { beginHold(); });
  longPress_->signal_cancelled().connect([this] { endHold(); });
  press_ = Gtk::GestureMultiPress::create(*this);
  press_->set_propagation_phase(Gtk::PHASE_CAPTURE);
  // A new press starts clean: a long press released off the button left no click behind
  // to swallow, so the mark it set must not eat this one.
  press_->signal_pressed().connect([this](int, double, double) { swallowClick_ = false; });
  press_->signal_released().connect([this](int, double, double) { endHold(); });
  show_all();
}

// The frame callback captures this and must not outlive the button.
TripleLikeButton::~TripleLikeButton() { stopTicking(); }

void TripleLikeButton::set(bool liked, int64_t count) { body_->set(liked ? "thumb_up" : "thumb_up_off_alt", liked, count); }

void TripleLikeButton::beginHold() {
  swallowClick_ = true;
  hold_ = 0;
  startUs_ = -1;
  // Beginning again during a hold restarts the time but keeps the one callback.
  if (tickId_ == 0)
    tickId_ = add_tick_callback([this](const Glib::RefPtr<Gdk::FrameClock>& c) { return tick(c); });
}

void TripleLikeButton::endHold() {
  // Released while running: back to 0, nothing sent.
  stopTicking();
  // swallowClick_ stays set, so a hold given up early does not become a like.
  hold_ = 0;
  ring_->queue_draw();
}

bool TripleLikeButton::tick(const Glib::RefPtr<Gdk::FrameClock>& clock) {
  const int64_t now = clock->get_frame_time();
  if (startUs_ < 0) startUs_ = now;
  // Frame times are in microseconds: 750000 of them are 750 ms, half of kHoldMs, giving 0.5.
  hold_ = std::min(1.0, static_cast<double>(now - startUs_) / 1000.0 / kHoldMs);
  ring_->queue_draw();
  if (hold_ < 1) return true;
  // Returning false removes the callback, so its id is forgotten first; otherwise the later
  // release would try to remove it again.
  tickId_ = 0;
  hold_ = 0;
  ring_->queue_draw();
  if (onTriple_) onTriple_();
  return false;
}

void TripleLikeButton::stopTicking() {
  if (tickId_ != 0) remove_tick_callback(tickId_);
  tickId_ = 0;
}

}  // namespace video
