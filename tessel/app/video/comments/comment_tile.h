// One comment as a row (author, badges, text with mentions, votes, reply previews), its
// vote button, and the page of one thread.
#pragma once

#include <gtkmm.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "app/video/comments/comments_state.h"
#include "app/video/models.h"
#include "runtime/idle_redraw.h"
#include "runtime/weak_guard.h"
#include "shared/kit/kv_style.h"
#include "shared/kit/page_context.h"
#include "shared/kit/responsive.h"

namespace lazy_list {
class LazyList;
}

namespace video {

struct CommentTileOpts {
  std::function<void(int64_t)> onVote;
  std::function<void()> onReply;
  std::function<void()> onMore;
  std::function<void()> onOpenReplies{};
  std::function<void(const VComment&)> onReplyMore{};
  bool highlight = false;
  bool nested = false;
};

class CommentTile : public Gtk::EventBox {
 public:
  CommentTile(PageContext ctx, const VComment& comment, CommentTileOpts o);
  // The previews shown (at most three) and whether the "共 N 条回复 >" link shows.
  size_t previewsShown() const { return previews_; }
  bool linkShown() const { return link_; }

 private:
  size_t previews_ = 0;
  bool link_ = false;
};

class _VoteButton : public KvTap {
 public:
  _VoteButton(const std::string& icon, bool active, const std::string& label, std::function<void()> onTap);
};

// Press-and-hold, or a right click: `action` runs (the desktop's long press).
void onLongPress(Gtk::Widget& w, std::function<void()> action);

class _RepliesPage : public KvPageScaffold {
 public:
  _RepliesPage(PageContext ctx, int64_t rootId, std::string vid, int64_t uploaderId, bool allowComments,
               std::optional<int64_t> focusId);
  ~_RepliesPage() override;
  RepliesState& state() const { return *state_; }
  Task<void> more(int64_t commentId);

 private:
  _RepliesPage(PageContext ctx, Gtk::Box& body, Gtk::Widget& bar, int64_t rootId, std::string vid, int64_t uploaderId,
               bool allowComments, std::optional<int64_t> focusId);
  void redraw();
  Gtk::Widget* row(size_t i);

  PageContext ctx_;
  Gtk::Box& body_;
  Gtk::Widget& bar_;
  std::optional<int64_t> focus_;
  std::shared_ptr<RepliesState> state_;
  lazy_list::LazyList* list_ = nullptr;
  LifeToken life_;
  // Before the paint: at idle it starves behind a playing video's frames.
  IdleRedraw redraw_{[this] { redraw(); }, IdleRedraw::Turn::beforePaint};
};

}  // namespace video
