// The player's scrub bar with the danmaku density curve, the sprite thumbnail of a time,
// and the preloading of a part's sprite sheets.
#pragma once

#include <gtkmm.h>

#include <functional>
#include <memory>
#include <optional>

#include "app/video/player/controls_state.h"
#include "runtime/weak_guard.h"
#include "shared/kit/net_image.h"

namespace video {

class KvVideoController;

namespace controls {
// Loads every sprite sheet of the current part into the image cache; nothing is awaited.
void precacheSprites(const KvVideoController& controller);
}  // namespace controls

// The cell of the current part's sprite sheets at a time, fitted into a box.
class SpriteThumb : public Gtk::DrawingArea {
 public:
  SpriteThumb(std::shared_ptr<KvVideoController> controller, double boxW, double boxH);
  void setMs(int64_t ms);
  // The size it takes; none without sprites.
  std::optional<controls::Size> size() const;

 protected:
  bool on_draw(const Cairo::RefPtr<Cairo::Context>& cr) override;

 private:
  void load();
  std::shared_ptr<KvVideoController> controller_;
  double boxW_, boxH_;
  int64_t ms_ = 0;
  std::optional<SpriteInfo::Cell> cell_;
  std::string key_;    // of the sheet wanted
  KvPixbuf sheet_;     // the last sheet drawn: kept while the next one loads
  bool failed_ = false;
  LifeToken life_;
};

// The 32 px scrub bar: track, knob and density curve; a tap seeks, a drag scrubs and seeks
// where it ends. `onScrub` hears drags start (true) and end or cancel (false).
class PlayerProgressBar : public Gtk::DrawingArea {
 public:
  PlayerProgressBar(std::shared_ptr<KvVideoController> controller, std::function<void(bool)> onScrub);
  // Redraws from the controller.
  void refresh();
  const std::optional<double>& dragValue() const { return drag_.value(); }
  // While dragging: the preview's place and time.
  std::optional<controls::Preview> preview() const;
  // The drag moved (the frame moves the preview).
  sigc::signal<void()> dragged;

  // Input as the gestures deliver it (tests drive these).
  void dragStart(double x);
  void dragUpdate(double x);
  void dragEnd();
  void dragCancel();
  void tapUp(double x);

 protected:
  bool on_draw(const Cairo::RefPtr<Cairo::Context>& cr) override;

 private:
  int64_t durMs() const;
  std::shared_ptr<KvVideoController> controller_;
  std::function<void(bool)> onScrub_;
  controls::ScrubDrag drag_;
  Glib::RefPtr<Gtk::GestureDrag> gesture_;
  double pressX_ = 0;
  bool moved_ = false;
};

}  // namespace video
