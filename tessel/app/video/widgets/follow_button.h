// Follow and unfollow an uploader: outlined under the detail page's player, plain in the
// search results. The owner keeps the person: it gets the changed copy and rebuilds.
#pragma once

#include <gtkmm.h>

#include <functional>

#include "app/video/api.h"
#include "app/video/models.h"
#include "runtime/idle_redraw.h"
#include "runtime/task.h"
#include "runtime/weak_guard.h"
#include "shared/kit/page_context.h"

namespace video {

class FollowButton : public Gtk::Box {
 public:
  FollowButton(PageContext ctx, VideoApi api, VPerson person, std::function<void(VPerson)> onChanged, bool outlined);
  bool busy() const { return busy_; }
  Gtk::Button& button() const { return *button_; }
  // Asks the server for `follow`, after sign-in.
  Task<void> toggle(bool follow);
  // The owner's new record of the person (after on-changed).
  void setPerson(VPerson person);
  const VPerson& person() const { return person_; }

 private:
  void draw();
  PageContext ctx_;
  VideoApi api_;
  VPerson person_;
  std::function<void(VPerson)> onChanged_;
  bool outlined_;
  bool busy_ = false;
  Gtk::Button* button_ = nullptr;
  LifeToken life_;
  IdleRedraw redraw_{[this] { draw(); }};
};

}  // namespace video
