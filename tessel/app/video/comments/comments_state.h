// The comment lists without GTK: a video's comments (sorted, paged by cursor, with the
// viewer's writes, votes, pins and deletions) and one thread's replies. A reload takes a
// new generation, so a page still on its way under the earlier order or before a pin is
// dropped and the new first page loads. The views supply the sign-in gate, the input
// sheet, the messages and the replies page.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/video/api.h"
#include "app/video/models.h"
#include "runtime/screen_state.h"
#include "shared/client/api_client.h"
#include "shared/client/paged.h"

namespace video {

struct CommentsInputs {
  std::string vid;
  int64_t uploaderId = 0;
  bool allowComments = true;
  std::optional<int64_t> commentId, rootCommentId;
};

// What the input sheet calls with the typed text when "发布" is pressed: true when the sheet
// may close (sent, or nothing to send), false to keep it open with its text.
using CommentSend = std::function<Task<bool>(std::string typed)>;

// The hooks both lists need from their view.
struct CommentHooks {
  std::function<Task<bool>()> login;  // signed in and still open
  // The input sheet: open until `send` says it may close, or dismissed.
  std::function<Task<void>(std::string hint, CommentSend send)> input;
  std::function<void(const std::string&)> toast;
};

// One row of a comment's action sheet: its action word and text.
struct CommentAction {
  std::string action, text;
};

// The rows the comments view's sheet offers for `c` to the viewer `me` (none signed out).
std::vector<CommentAction> commentMenu(const VComment& c, std::optional<int64_t> me, int64_t uploaderId);
// The replies page's sheet: copy, delete, report.
std::vector<CommentAction> replyMenu(const VComment& c, std::optional<int64_t> me, int64_t uploaderId);
// The vote a press sends: 0 when it repeats the comment's own vote.
int64_t voteToSend(const VComment& c, int64_t pressed);

// What both lists share: the view's hooks, the writes and the vote.
class CommentListState : public ScreenState {
 public:
  CommentHooks hooks;

  Task<void> vote(int64_t commentId, int64_t pressed);
  // The loaded comment with this id, or none.
  virtual const VComment* find(int64_t id) const = 0;
  virtual int64_t uploaderId() const = 0;

 protected:
  explicit CommentListState(VideoApi& api) : writes_(api) {}
  void say(const std::string& text) const;
  // After the sign-in gate, the input sheet with `send` behind its "发布". A list with
  // comments off only says so.
  Task<void> write(bool allowed, std::string hint, CommentSend send);
  // The server's new comment: its message on a failure (the sheet then keeps the text).
  Task<std::optional<VComment>> post(std::string vid, std::string text, std::optional<int64_t> parent);

  VideoApi& writes_;
};

class CommentsState : public CommentListState {
 public:
  static std::shared_ptr<CommentsState> create(VideoApi& api, CommentsInputs in);

  const CommentsInputs& inputs() const { return in_; }
  const std::vector<VComment>& items() const { return paged_.items(); }
  const std::string& sort() const { return sort_; }
  bool hasMore() const { return !paged_.end(); }
  bool loading() const { return paged_.loading() || paged_.loadingMore(); }
  // The failure of the last page load, first or later.
  std::optional<std::string> error() const;
  int64_t count() const { return count_; }
  bool allowComments() const { return allowComments_; }
  std::optional<int64_t> focusId() const { return in_.commentId; }
  bool focusOpened() const { return focusOpened_; }

  std::function<void(int64_t)> onCount;
  // Opens the replies page of a root (focus: a reply to highlight); ends when it closes.
  std::function<Task<void>(int64_t root, std::optional<int64_t> focus)> openReplies;

  // Empties the list and loads the first page; the first time, opens the focused thread.
  Task<void> reload();
  // The next page, when one may come and none is on its way.
  Task<void> loadMore();
  void switchSort();
  // A new comment, or a reply to `replyTo`.
  Task<void> compose(std::optional<VComment> replyTo = std::nullopt);
  // The sheet's "发布": the trimmed text sent and put in place; false keeps the sheet open.
  Task<bool> send(std::string typed, std::optional<VComment> replyTo);
  Task<void> pin(int64_t commentId);
  // After the dialog said yes.
  Task<void> remove(int64_t commentId);
  // The loaded comment or preview with this id.
  const VComment* find(int64_t id) const override;
  int64_t uploaderId() const override { return in_.uploaderId; }

 private:
  CommentsState(VideoApi& api, CommentsInputs in);

  ApiClient scoped_;
  VideoApi loads_;
  CommentsInputs in_;
  Paged<VComment> paged_;
  Ticket ticket_;
  std::string sort_ = "hot";
  std::optional<std::string> cursor_;
  int64_t count_ = 0;
  bool allowComments_ = true;
  bool focusOpened_ = false;
};

class RepliesState : public CommentListState {
 public:
  static std::shared_ptr<RepliesState> create(VideoApi& api, int64_t rootId, CommentsInputs in);

  int64_t rootId() const { return rootId_; }
  const CommentsInputs& inputs() const { return in_; }
  const std::optional<VComment>& root() const { return root_; }
  const std::vector<VComment>& items() const { return paged_.items(); }
  bool loading() const { return paged_.loading() || paged_.loadingMore(); }
  bool hasMore() const { return !paged_.end(); }
  // The first page's failure (a later page's failure shows nothing).
  const std::optional<ApiException>& error() const { return paged_.error(); }

  // The root was deleted: the page closes.
  std::function<void()> onRootDeleted;

  Task<void> load();
  Task<void> reply(VComment to);
  Task<bool> send(std::string typed, VComment to);
  Task<void> remove(int64_t commentId);
  const VComment* find(int64_t id) const override;
  int64_t uploaderId() const override { return in_.uploaderId; }

 private:
  RepliesState(VideoApi& api, int64_t rootId, CommentsInputs in);

  ApiClient scoped_;
  VideoApi loads_;
  const int64_t rootId_;
  CommentsInputs in_;
  Paged<VComment> paged_;
  std::optional<VComment> root_;
  std::optional<std::string> cursor_;
};

}  // namespace video
