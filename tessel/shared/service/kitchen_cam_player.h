// The kitchen camera's player. This desktop build has no video player: it shows a fixed
// notice in a 16:9 black box, while its life cycle already follows the URL it is given.
#pragma once

#include <gtkmm.h>

#include <memory>
#include <string>

class KitchenCamPlayer : public Gtk::DrawingArea {
 public:
  explicit KitchenCamPlayer(std::string url);
  ~KitchenCamPlayer() override;

  // A new URL (compared by value) releases the controller and opens again.
  void setUrl(const std::string& url);
  const std::string& url() const { return url_; }
  bool ready() const { return ready_; }
  bool hasController() const { return bool(controller_); }

  static constexpr const char* kNotice = "这个平台暂不支持播放,请在手机或网页版上看";

 protected:
  Gtk::SizeRequestMode get_request_mode_vfunc() const override { return Gtk::SIZE_REQUEST_HEIGHT_FOR_WIDTH; }
  void get_preferred_height_for_width_vfunc(int width, int& min, int& nat) const override;
  bool on_draw(const Cairo::RefPtr<Cairo::Context>& cr) override;

 private:
  // Playback of the URL; nothing on this build.
  void open();
  void release();

  struct Controller;
  std::string url_;
  std::unique_ptr<Controller> controller_;
  bool ready_ = false;
};
