// The forum's lists of whom a user follows and who follows them, in two tabs.
#pragma once

#include <gtkmm.h>

#include <memory>
#include <string>

#include "app/forum/pages/people_state.h"
#include "shared/kit/page_context.h"
#include "shared/kit/responsive.h"

class KvTabBar;

namespace forum {

class FollowListPage : public KvPageScaffold {
 public:
  // `kind` "following" starts on 关注, anything else on 粉丝.
  FollowListPage(PageContext ctx, int64_t uid, std::string kind);
  ~FollowListPage() override;

  int tab() const { return tab_; }
  // A tab's list loads when it is first shown (or again after its first load failed).
  void _onTab(int i);
  const std::shared_ptr<FPeoplePager>& following() const { return following_; }
  const std::shared_ptr<FPeoplePager>& followers() const { return followers_; }

 private:
  PageContext ctx_;
  KvTabBar* tabs_ = nullptr;
  Gtk::Stack* stack_ = nullptr;
  int tab_ = 0;
  std::shared_ptr<FPeoplePager> following_, followers_;
};

}  // namespace forum
