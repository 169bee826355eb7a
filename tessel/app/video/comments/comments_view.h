// The comment area of one video: the count and order, the comments with their previews,
// the paging footer and the input bar; plus the input sheet and the mention colouring
// that the tiles and the replies page share.
#pragma once

#include <gtkmm.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/video/comments/comments_state.h"
#include "runtime/idle_redraw.h"
#include "runtime/task.h"
#include "runtime/weak_guard.h"
#include "shared/kit/brand_palette.h"
#include "shared/kit/page_context.h"

namespace lazy_list {
class LazyList;
}

namespace comments_view {

struct MentionSpan {
  std::string text;
  std::optional<KvColor> color;  // set for a mention
  bool operator==(const MentionSpan&) const = default;
};

// The text cut into plain runs and the mentions of listed users (case-sensitive pattern,
// names compared lower-cased), in `color`. Without listed names, the whole text plain.
std::vector<MentionSpan> mentionSpans(const std::string& text, const std::vector<video::Json>& mentions, KvColor color);
// The spans as Pango markup.
std::string markupOf(const std::vector<MentionSpan>& spans);

// The input sheet: a text area of 1,000 characters and "发布", which hands the text as it
// stands (maybe empty) to `send`; the sheet closes when that succeeds or the user dismisses
// it, and keeps the text after a failure. Ends when the sheet closes.
Task<void> showCommentInput(Gtk::Widget& context, std::string hint, video::CommentSend send);
// The hooks a list shown in `view` uses: the sign-in gate (false once `alive` is gone),
// the input sheet and the toast.
video::CommentHooks viewHooks(const PageContext& ctx, Gtk::Widget& view, WeakGuard alive);
// A comment's action sheet offering these actions, each with its icon; the chosen action.
Task<std::optional<std::string>> showActionSheet(Gtk::Widget& view, const std::vector<video::CommentAction>& actions);
// A comment's action sheet: the rows `rows` offers the signed-in viewer for the loaded
// comment `commentId` of `state`; the comment and the chosen action word, or none when
// the comment is not loaded, the sheet was dismissed or `alive` is gone.
struct CommentPick {
  video::VComment comment;
  std::string action;
};
using CommentRows = std::vector<video::CommentAction> (*)(const video::VComment&, std::optional<int64_t> me,
                                                          int64_t uploaderId);
Task<std::optional<CommentPick>> pickCommentAction(PageContext ctx, Gtk::Widget& view,
                                                   std::shared_ptr<video::CommentListState> state, int64_t commentId,
                                                   CommentRows rows, WeakGuard alive);
// Reports a comment after the sign-in gate; nothing once `alive` is gone.
Task<void> reportComment(PageContext ctx, Gtk::Widget& view, int64_t commentId, WeakGuard alive);

}  // namespace comments_view

namespace video {

struct VideoCommentsOpts {
  std::string vid;
  int64_t uploaderId = 0;
  bool allowComments = true;
  std::optional<int64_t> commentId, rootCommentId;
  std::function<void(int64_t)> onCount;
};

class VideoComments : public Gtk::Box {
 public:
  VideoComments(PageContext ctx, VideoApi& api, VideoCommentsOpts o);
  ~VideoComments() override;
  CommentsState& state() const { return *state_; }
  lazy_list::LazyList& list() const { return *list_; }
  // The action sheet of a comment (or a preview), and what it chose.
  Task<void> menu(int64_t commentId);
  Task<void> openReplies(int64_t rootId, std::optional<int64_t> focus = std::nullopt);

 private:
  void redraw();
  Gtk::Widget* row(size_t i);
  Gtk::Widget* header();
  Gtk::Widget* footer();

  PageContext ctx_;
  std::shared_ptr<CommentsState> state_;
  lazy_list::LazyList* list_ = nullptr;
  Gtk::Label* pill_ = nullptr;
  LifeToken life_;
  // Before the paint: at idle it starves behind a playing video's frames.
  IdleRedraw redraw_{[this] { redraw(); }, IdleRedraw::Turn::beforePaint};
};

}  // namespace video
