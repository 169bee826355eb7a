// One post in full at "/forum/p/<id>": the posts it answers joined by thread lines, the
// post in its detail form, the sort row and the replies, and the reply bar at the bottom.
#pragma once

#include <gtkmm.h>

#include <memory>
#include <string>

#include "app/forum/pages/post_state.h"
#include "app/forum/tile_state.h"
#include "runtime/idle_redraw.h"
#include "runtime/weak_guard.h"
#include "shared/kit/page_context.h"
#include "shared/kit/responsive.h"

namespace forum {

class ForumPostList;

class PostPage : public KvPageScaffold {
 public:
  PostPage(PageContext ctx, std::string pid);
  ~PostPage() override;

  PostState& state() { return *state_; }
  ForumPostList* list() { return list_; }
  void redrawNow() { redraw(); }

  void _setSort(const std::string& sort);
  Task<void> _reply(FPostPtr post);

 private:
  void redraw();
  Gtk::Widget* loaded();
  Gtk::Widget* _sortRow();
  Gtk::Widget* _replyBar();
  void closeRoute();

  LifeToken life_;
  PageContext ctx_;
  std::shared_ptr<PostState> state_;
  Gtk::Box& body_;
  ForumPostList* list_ = nullptr;
  const void* shownPager_ = nullptr;
  bool shownError_ = false;
  FTileStates states_;
  IdleRedraw redraw_{[this] { redraw(); }};
};

}  // namespace forum
