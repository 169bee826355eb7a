// Draws the latest video frame published under an id (a call's video, a playing
// video) into a widget, fitted to cover or contain, optionally mirrored and with
// rounded corners.
#pragma once

#include <gtkmm.h>

#include <cstdint>
#include <memory>
#include <string>

#include "kvembed/channel.h"

namespace video_surface {

enum class Fit { cover, contain };

struct Rect {
  double x = 0, y = 0, width = 0, height = 0;
  bool operator==(const Rect&) const = default;
};

// Where a video of `videoW` × `videoH` pixels lands in a box of `boxW` × `boxH`:
// scaled by `scale`, centred. Cover fills the box (the overflow is cropped); contain
// fits inside it (the rest is background). Empty video or box: scale 0, empty rect.
struct Placement {
  Rect dest;
  double scale = 0;
};
Placement place(Fit fit, int videoW, int videoH, double boxW, double boxH);

struct Size {
  int width = 0, height = 0;
  bool operator==(const Size&) const = default;
};

class VideoSurface : public Gtk::DrawingArea {
 public:
  // `frames` must outlive the widget.
  explicit VideoSurface(kvembed::FrameRegistry* frames);
  ~VideoSurface() override;
  VideoSurface(const VideoSurface&) = delete;
  VideoSurface& operator=(const VideoSurface&) = delete;

  void setSource(const std::string& frameId);
  void clearSource();
  const std::string& source() const { return source_; }

  void setFit(Fit fit);
  Fit fit() const { return fit_; }
  void setMirror(bool mirror);
  bool mirror() const { return mirror_; }
  void setCornerRadius(double radius);
  void setBackground(const Gdk::RGBA& colour);

  // The shown frame's size; 0 × 0 while no frame is shown.
  Size videoSize() const { return size_; }
  sigc::signal<void(Size)>& signalVideoSize() { return sizeChanged_; }
  // A new frame of the current source arrived (after the widget took it).
  sigc::signal<void()>& signalFrame() { return frameArrived_; }

 protected:
  bool on_draw(const Cairo::RefPtr<Cairo::Context>& cr) override;

 private:
  void takeLatest();
  void unsubscribe();

  kvembed::FrameRegistry* frames_;
  std::string source_;
  uint64_t token_ = 0;
  std::shared_ptr<const kvembed::Frame> frame_;
  Size size_;
  Fit fit_ = Fit::cover;
  bool mirror_ = false;
  double radius_ = 0;
  Gdk::RGBA background_{"#000000"};
  sigc::signal<void(Size)> sizeChanged_;
  sigc::signal<void()> frameArrived_;
};

}  // namespace video_surface
