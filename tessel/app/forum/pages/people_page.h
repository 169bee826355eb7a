// The forum's person row with its follow button, and the lists of one post's people:
// who liked it and the posts that quote it.
#pragma once

#include <gtkmm.h>

#include <memory>
#include <string>

#include "app/forum/pages/people_state.h"
#include "app/forum/pages/post_list.h"
#include "runtime/task.h"
#include "runtime/weak_guard.h"
#include "shared/kit/page_context.h"
#include "shared/kit/responsive.h"

class PagedListView;

namespace forum {

// One person of `people`, drawn from the card the list holds for `id` and its busy mark.
class FPersonTile : public Gtk::Box {
 public:
  FPersonTile(PageContext ctx, std::shared_ptr<FPeople> people, int64_t id);
  bool _isMe() const;
  // Sign-in first; then the follow or unfollow, waiting for the reply.
  Task<void> _toggle();

 private:
  void draw();

  PageContext ctx_;
  std::shared_ptr<FPeople> people_;
  int64_t id_;
  sigc::connection changed_;
  LifeToken life_;
};

// A PagedListView of person rows with dividers over `pager`.
PagedListView* fPeopleList(const PageContext& ctx, std::shared_ptr<FPeoplePager> pager, const std::string& emptyText);

class LikersPage : public KvPageScaffold {
 public:
  LikersPage(PageContext ctx, std::string pid);
  ~LikersPage() override;
  const std::shared_ptr<FPeoplePager>& pager() const { return pager_; }

 private:
  std::shared_ptr<FPeoplePager> pager_;
};

class QuotesPage : public KvPageScaffold {
 public:
  QuotesPage(PageContext ctx, std::string pid);
  ~QuotesPage() override;
  const std::shared_ptr<FPostPager>& pager() const { return pager_; }

 private:
  std::shared_ptr<FPostPager> pager_;
};

}  // namespace forum
