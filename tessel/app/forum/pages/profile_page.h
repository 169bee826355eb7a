// A user's public forum profile: who they are, their counts and the follow and message
// actions (or, on one's own, the way to the forum settings), over four tabs of posts.
#pragma once

#include <gtkmm.h>

#include <exception>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "app/forum/timeline.h"
#include "runtime/task.h"
#include "shared/kit/page_context.h"
#include "shared/kit/responsive.h"

class KvTabBar;

namespace forum {

class ForumProfilePage : public KvPageScaffold {
 public:
  // The tab keys (the query's `tab`) in order.
  static const char* const kTabs[4];

  ForumProfilePage(PageContext ctx, int64_t uid);
  ~ForumProfilePage() override;

  const std::optional<FProfile>& profile() const { return profile_; }
  bool busy() const { return busy_; }
  int tab() const { return tab_; }
  const std::shared_ptr<FTimelinePager>& pager(const std::string& key) const { return pagers_.at(key); }

  Task<void> _load();
  bool _isMe() const;
  std::string _emptyOf(const std::string& key) const;
  void _onTab(int i);
  Task<void> _toggleFollow();
  Task<void> _message();

 private:
  void redraw();
  Gtk::Widget* _header();
  Gtk::Widget* _stat(int64_t count, const std::string& label, std::function<void()> action);

  PageContext ctx_;
  int64_t uid_;
  Gtk::Box& body_;
  Gtk::Box* tabSlot_ = nullptr;
  Gtk::Box* content_ = nullptr;
  KvTabBar* tabs_ = nullptr;
  Gtk::Stack* stack_ = nullptr;
  ForumTimeline* posts_ = nullptr;
  int tab_ = 0;
  std::map<std::string, std::shared_ptr<FTimelinePager>> pagers_;
  std::optional<FProfile> profile_;
  std::exception_ptr error_;
  bool busy_ = false;
  FTileStates pinnedStates_;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace forum
