// The video pages the navigation helpers and the tab open, in their least form: a titled
// page each, holding what it was opened with. The space, search, zones, ranking,
// personal and upload screens and the vertical feed grow here.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "runtime/task.h"
#include "shared/kit/responsive.h"

class PageContext;

namespace video {

// An uploader's space.
class SpacePage : public KvPageScaffold {
 public:
  explicit SpacePage(int64_t uid);

  const int64_t uid;
};

// Video search.
class VideoSearchPage : public KvPageScaffold {
 public:
  VideoSearchPage();
};

// Zones and the ranking entry.
class ZonesPage : public KvPageScaffold {
 public:
  ZonesPage();
};

// The ranking, of the whole site or of one zone.
class RankPage : public KvPageScaffold {
 public:
  explicit RankPage(std::optional<std::string> zone = std::nullopt, std::optional<std::string> zoneName = std::nullopt);

  const std::optional<std::string> zone, zoneName;
};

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
