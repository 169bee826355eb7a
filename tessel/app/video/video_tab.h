// The 视频 tab: the header (own avatar, search, zones, upload), the tab bar 关注 / 推荐 /
// 热门 / 竖屏 and the four pages. While 竖屏 is selected the tab is dark and tells the home
// through video_tab::videoImmersive.
#pragma once

#include <gtkmm.h>

#include <array>
#include <vector>

#include "app/video/api.h"
#include "runtime/weak_guard.h"
#include "shared/kit/page_context.h"

class KvTabBar;
class KvIcon;
class KvLabel;

namespace video {

class VideoFeed;
class VerticalFeed;

class VideoTab : public Gtk::Box {
 public:
  explicit VideoTab(PageContext ctx);
  ~VideoTab() override;

  int selected() const { return selected_; }
  // As a tap on the tab bar.
  void select(int index);
  bool immersive() const { return selected_ == 3; }
  // A horizontal swipe or pan of `dx` pixels (negative: to the next page); false when
  // the pages did not move (too short, at an end, or immersive).
  bool swipe(double dx);

  // The grid of 关注 (none while signed out), 推荐 and 热门.
  VideoFeed* feed(int index) const;
  Gtk::Widget& page(int index) const { return *pages_[static_cast<size_t>(index)]; }
  KvTabBar& tabBar() const { return *bar_; }

 private:
  void onTab(int index);
  void onAuth();
  void restyle();
  Gtk::Widget* header();
  void rebuildHeader();
  Gtk::Widget* hotHeader();
  Gtk::Widget* buildFollowing();
  bool onScroll(GdkEventScroll* e);

  PageContext ctx_;
  VideoApi api_;
  int selected_ = 1;
  KvTabBar* bar_ = nullptr;
  Gtk::Stack* stack_ = nullptr;
  std::array<Gtk::Widget*, 4> pages_{};
  std::array<VideoFeed*, 3> feeds_{};
  VerticalFeed* vertical_ = nullptr;  // only while 竖屏 is selected
  Gtk::Box* verticalSlot_ = nullptr;
  Gtk::Box* followingSlot_ = nullptr;
  Gtk::Box* headerSlot_ = nullptr;  // holds the header row, built anew at each sign-in or out
  Gtk::Box* pill_ = nullptr;
  std::vector<KvIcon*> headerIcons_;
  bool headerDark_ = false;  // the mode the header's glyphs were made for
  KvIcon* searchIcon_ = nullptr;
  KvLabel* searchText_ = nullptr;
  double panSum_ = 0;
  Glib::RefPtr<Gtk::GestureSwipe> swipe_;
  sigc::connection authConn_;
  LifeToken life_;
};

}  // namespace video
