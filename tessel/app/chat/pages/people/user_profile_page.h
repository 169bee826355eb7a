// The social profile of one user: picture, names, presence, follow counts, tags and
// badges, the actions that fit the relation (message, follow, call, contact, block,
// alias, report, share) and the user's videos, music and forum posts.
#pragma once

#include <memory>

#include "app/chat/pages/people/user_profile_state.h"
#include "runtime/idle_redraw.h"
#include "shared/kit/page_context.h"
#include "shared/kit/responsive.h"

class KvIconButton;

namespace user_profile_page {

class UserProfilePage : public KvPageScaffold {
 public:
  UserProfilePage(const PageContext& ctx, int64_t userId, bool fromChat);
  ~UserProfilePage() override;
  UserProfileState& state() { return *state_; }

 private:
  UserProfilePage(const PageContext& ctx, int64_t userId, bool fromChat, KvIconButton* menuButton);
  void redraw();
  Gtk::Widget* profile();
  Gtk::Widget* actionRow();
  Gtk::Widget* entries();
  Gtk::Widget* rows();
  Task<void> menu();
  Task<void> editAlias();
  Task<void> addBotToGroup();
  Task<void> call(bool video);
  void message();
  PageContext ctx_;
  std::shared_ptr<UserProfileState> state_;
  Gtk::Box* column_;
  KvIconButton* menuButton_;
  IdleRedraw redraw_{[this] { redraw(); }};
};

// Pushes the profile page of the user; ends when it closes.
Task<void> openUserProfile(PageContext ctx, int64_t userId, bool fromChat = false);

}  // namespace user_profile_page
