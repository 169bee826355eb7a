// The kitchen camera's player: a black 16:9 box that plays the camera's stream through
// the video player (a white spinner until the first picture holds), shows the platform
// notice where this machine plays no video, and "加载失败,点击重试" (a tap retries) where
// the stream cannot be opened. A new URL releases the player and opens again; the
// player is released with the widget.
#pragma once

#include <gtkmm.h>

#include <cstdint>
#include <memory>
#include <string>

#include "runtime/weak_guard.h"

namespace video_surface {
class VideoSurface;
}

class KitchenCamPlayer : public Gtk::EventBox {
 public:
  explicit KitchenCamPlayer(std::string url);
  ~KitchenCamPlayer() override;

  // A new URL (compared by value) releases the controller and opens again.
  void setUrl(const std::string& url);
  const std::string& url() const { return url_; }
  bool ready() const { return ready_; }
  bool hasController() const { return bool(controller_); }
  // The frame id of the playing stream; empty without a controller.
  std::string frameId() const;

  static constexpr const char* kNotice = "这个平台暂不支持播放,请在手机或网页版上看";
  static constexpr const char* kFailed = "加载失败,点击重试";

  enum class Shown { opening, picture, notice, failed };
  Shown shown() const { return shown_; }

 protected:
  Gtk::SizeRequestMode get_request_mode_vfunc() const override { return Gtk::SIZE_REQUEST_HEIGHT_FOR_WIDTH; }
  void get_preferred_height_for_width_vfunc(int width, int& min, int& nat) const override;

 private:
  // Playback of the URL: the platform check, then a player of the URL.
  void open();
  void release();
  void show(Shown s);
  void onPlayer();

  struct Controller;
  std::string url_;
  std::unique_ptr<Controller> controller_;
  bool ready_ = false;
  Shown shown_ = Shown::opening;
  Gtk::Overlay overlay_;
  video_surface::VideoSurface* surface_ = nullptr;
  Gtk::Spinner spinner_;
  Gtk::DrawingArea message_;
  LifeToken life_;  // renewed with every open: an earlier open's reply is dropped
};
