// The forum's entry screen: the recommended and the following timelines under "论坛",
// with search, the 更多 menu and the button that starts a post.
#pragma once

#include <gtkmm.h>

#include <memory>
#include <optional>
#include <string>

#include "app/forum/timeline.h"
#include "runtime/task.h"
#include "shared/kit/page_context.h"
#include "shared/kit/responsive.h"

class KvTabBar;

namespace forum {

class ForumHomePage : public KvPageScaffold {
 public:
  explicit ForumHomePage(PageContext ctx);
  ~ForumHomePage() override;

  int tab() const { return tab_; }
  void selectTab(int i);
  const std::shared_ptr<FTimelinePager>& foryou() const { return foryou_; }
  const std::shared_ptr<FTimelinePager>& following() const { return following_; }
  const std::optional<std::string>& deviceId() const { return deviceId_; }

  // A sign-in change: the device id goes, both timelines load again.
  void _onAuth();
  // The composer; a post goes to the top of 关注 and 推荐 loads again.
  Task<void> _compose();
  // An entry of the 更多 menu: "me", "bookmarks" or "settings".
  Task<void> _menu(std::string value);

 private:
  void start();
  void rebuild();
  Task<void> askDeviceId();

  PageContext ctx_;
  Gtk::Box& body_;
  KvTabBar* tabs_ = nullptr;
  Gtk::Box* slot_ = nullptr;
  ForumTimeline* shownTimeline_ = nullptr;
  int tab_ = 0;
  std::shared_ptr<FTimelinePager> foryou_, following_;
  std::optional<std::string> deviceId_;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
  sigc::connection auth_;
};

}  // namespace forum
