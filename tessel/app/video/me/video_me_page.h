// "我的视频", the personal video home: the user's header and four counts, the grid of the
// personal lists and the entry rows to upload, the creator centre, the interaction inbox
// and the video settings. Pages opened from it reload it when they close.
#pragma once

#include <gtkmm.h>

#include <cstdint>
#include <exception>
#include <functional>
#include <optional>
#include <string>

#include "app/video/models.h"
#include "runtime/idle_redraw.h"
#include "runtime/task.h"
#include "runtime/weak_guard.h"
#include "shared/kit/page_context.h"
#include "shared/kit/responsive.h"

namespace video_me_page {
// Asks for sign-in, then pushes the personal video home and waits for it to close.
Task<void> openVideoMe(PageContext ctx);
}  // namespace video_me_page

class VideoMePage : public KvPageScaffold {
 public:
  explicit VideoMePage(const PageContext& ctx);
  ~VideoMePage() override;

  // The inbox badge, replaceable in tests.
  std::function<int64_t()> notifyBadge;

  const std::optional<video::VSpace>& space() const { return space_; }
  int loads() const { return loads_; }
  Task<void> load();
  // Pushes `page`, waits until it closes, then reloads.
  Task<void> open(Gtk::Widget* page);
  void redrawNow() { redraw(); }

  // A count over its label; taps when given an action.
  class Num : public Gtk::Box {
   public:
    Num(int64_t count, const std::string& label, std::function<void()> onTap);
  };

 private:
  VideoMePage(const PageContext& ctx, Gtk::Box* body);
  void redraw();
  Gtk::Widget* header();
  Gtk::Widget* counts();
  Gtk::Widget* grid();
  Gtk::Widget* rows();
  Gtk::Widget* inboxRow();

  LifeToken life_;
  PageContext ctx_;
  Gtk::Box& body_;
  Gtk::Box* inboxSlot_ = nullptr;
  std::optional<video::VSpace> space_;
  std::exception_ptr error_;
  int loads_ = 0;
  bool closed_ = false;
  sigc::connection unread_;
  IdleRedraw redraw_{[this] { redraw(); }};
};
