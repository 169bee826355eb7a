// The video pages the navigation helpers and the tab open, in their least form: a titled
// page each, holding what it was opened with. The personal and upload screens and the
// vertical feed grow here.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "runtime/task.h"
#include "shared/kit/responsive.h"

class PageContext;

namespace video {

// The full-screen vertical feed of the tab's 竖屏 page; `onExit` leads to 热门.
class VerticalFeed : public Gtk::Box {
 public:
  VerticalFeed(bool active, std::function<void()> onExit);
  void setActive(bool on) { active_ = on; }
  bool active() const { return active_; }

 private:
  bool active_;
};

}  // namespace video

namespace video_me_page {
// Asks for sign-in, then pushes the personal video page and waits for it to close.
Task<void> openVideoMe(PageContext ctx);
}  // namespace video_me_page

namespace upload_entry {
// Asks for sign-in, then pushes the upload page and waits for it to close.
Task<void> openUpload(PageContext ctx);
}  // namespace upload_entry
