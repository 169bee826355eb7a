/*
 * Holds the data behind a video's comment list and behind a single thread, and carries out the
 * writes on them. Pages arrive through a Paged loader whose fetch function keeps the cursor, while
 * votes, posts and deletions are applied to the loaded items once the server has answered,
 * followed by the changed signal. The login gate, posting and voting are shared, and reach each
 * list's own items through find(). Reads use a client bound to the state's cancel scope and writes
 * use a separate one. Coroutines keep the state alive through a shared pointer and check that the
 * view is still mounted before they touch the items after a write.
 */
#include "app/video/comments/comments_state.h"

#include <algorithm>
#include <set>

#include "shared/client/api_errors.h"
#include "shared/models/lenient.h"

namespace video {

// Someone signed out matches neither test and gets reply, copy and report. The uploader gets all
// five rows on another person's top-level comment; the author of a comment gets delete but not
// report. Pinning is offered only where there is no rootId, that is, not on replies.
std::vector<CommentAction> commentMenu(const VComment& c, std::optional<int64_t> me, int64_t uploaderId) {
  const bool own = me && *me == c.user.id;
  const bool up = me && *me == uploaderId;
  std::vector<CommentAction> rows{{"reply", "回复"}, {"copy", "复制"}};
  if (up && !c.rootId) rows.push_back({"pin", c.pinned ? "取消置顶" : "置顶"});
  if (own || up) rows.push_back({"delete", "删除"});
  if (!own) rows.push_back({"report", "举报"});
  return rows;
}

// The same ownership rules as commentMenu(), without the reply and pin rows.
std::vector<CommentAction> replyMenu(const VComment& c, std::optional<int64_t> me, int64_t uploaderId) {
  const bool own = me && *me == c.user.id;
  const bool up = me && *me == uploaderId;
  std::vector<CommentAction> rows{{"copy", "复制"}};
  if (own || up) rows.push_back({"delete", "删除"});
  if (!own) rows.push_back({"report", "举报"});
  return rows;
}

// Pressing the vote already given withdraws it: with myVote 1, pressing 1 sends 0, while pressing
// -1 sends -1 and switches sides.
int64_t voteToSend(const VComment& c, int64_t pressed) { return pressed == c.myVote ? 0 : pressed; }

namespace {

// Strips only these four ASCII characters, so a full-width space stays. Text made of nothing else
// becomes empty, which both send() methods test for. For "  hi " b is 2 and e is 3, giving a
// length of 2.
std::string trimmed(const std::string& s) {
  const auto b = s.find_first_not_of(" \t\r\n");
  if (b == std::string::npos) return {};
  const auto e = s.find_last_not_of(" \t\r\n");
  return s.substr(b, e - b + 1);
}

}  // namespace

// ---- what both lists share

void CommentListState::say(const std::string& text) const {
  // A message for a view that has gone is dropped.
  if (mounted() && hooks.toast) hooks.toast(text);
}

Task<void> CommentListState::write(bool allowed, std::string hint, CommentSend send) {
  auto self = shared_from_this();
  // Closed comments are answered before the login gate, so nobody is asked to sign in just to be
  // refused.
  if (!allowed) {
    say("UP 主关闭了这个视频的评论");
    co_return;
  }
  if (!hooks.login || !hooks.input) co_return;
  Task<bool> gate = hooks.login();
  // The view may have closed while the login was open, in which case no input is shown.
  if (!co_await std::move(gate) || !mounted()) co_return;
  Task<void> typing = hooks.input(std::move(hint), std::move(send));
  co_await std::move(typing);
}

// Returns the new comment, or nothing after a failure that has already been reported to the user;
// callers need not report it again. It catches every standard exception, not only ApiException, so
// a typed comment does not fail silently. It does not check on success whether the view is still
// there, so callers must.
Task<std::optional<VComment>> CommentListState::post(std::string vid, std::string text, std::optional<int64_t> parent) {
  auto self = shared_from_this();
  try {
    Task<VComment> sending = writes_.comment(std::move(vid), std::move(text), parent);
    co_return co_await std::move(sending);
  } catch (const std::exception&) {
    say(api_errors::messageOf(std::current_exception(), "没发出去,稍后再试"));
  }
  co_return std::nullopt;
}

Task<void> CommentListState::vote(int64_t commentId, int64_t pressed) {
  auto self = shared_from_this();
  const VComment* c = find(commentId);
  if (!c || !hooks.login) co_return;
  // Worked out before the first wait, because the pointer may dangle once the items change.
  const int64_t send = voteToSend(*c, pressed);
  Task<bool> gate = hooks.login();
  if (!co_await std::move(gate) || !mounted()) co_return;
  try {
    Task<Json> voting = writes_.voteComment(commentId, send);
    const Json reply = co_await std::move(voting);
    if (!mounted()) co_return;
    // Looked up again for the same reason; the comment may have been reloaded or removed
    // meanwhile. The likes and the vote are then taken from the server's reply instead of being
    // counted here.
    if (auto* m = const_cast<VComment*>(find(commentId))) {
      m->likes = lenient::integerOr(reply, "likes");
      m->myVote = lenient::integerOr(reply, "my_vote");
    }
    changed.emit();
  } catch (const ApiException& e) {
    say(e.message);
  }
}

// ---- the comments of a video

std::shared_ptr<CommentsState> CommentsState::create(VideoApi& api, CommentsInputs in) {
  // The object must be owned by a shared_ptr from the start: its coroutines call
  // shared_from_this(), which throws without one.
  return std::shared_ptr<CommentsState>(new CommentsState(api, std::move(in)));
}

// The loading API keeps a reference to the scoped client, so that client must be constructed first
// and live as long.
CommentsState::CommentsState(VideoApi& api, CommentsInputs in)
    : CommentListState(api), scoped_(api.client().within(cancelScope())), loads_(scoped_), in_(std::move(in)),
      allowComments_(in_.allowComments) {
  paged_.fetch = [this](const Paged<VComment>::At& at) -> Task<Paged<VComment>::Page> {
    // Read before the await: the cursor and order this page is asked under.
    const Ticket ticket = ticket_;
    std::optional<std::string> cursor = at.page == 0 ? std::nullopt : cursor_;
    Task<VPage<VComment>> call = loads_.comments(in_.vid, std::move(cursor), sort_);
    VPage<VComment> page = co_await std::move(call);
    Paged<VComment>::Page out;
    // A reload has started since this page was asked for. Leaving here keeps the old page's
    // cursor, count and comment switch from overwriting those of the new list.
    if (!isCurrent(ticket)) co_return out;  // Paged drops it as well
    // Drops comments already loaded, since pages can overlap when the list shifts or a comment was
    // inserted locally. With 5 and 6 loaded, a page of 6 and 7 adds only 7. The first page
    // replaces the list, so it is checked only against itself.
    std::set<int64_t> seen;
    if (at.page > 0)
      for (const VComment& c : paged_.items()) seen.insert(c.id);
    for (VComment& c : page.items)
      if (seen.insert(c.id).second) out.items.push_back(std::move(c));
    cursor_ = page.nextCursor;
    // The cursor decides, not the number of items: a page made up of duplicates may still have
    // others after it.
    out.more = page.nextCursor.has_value();
    count_ = lenient::integerOr(page.raw, "count");
    // Only an explicit false closes the comments; a missing value leaves them open.
    const auto allow = lenient::boolean(page.raw, "allow_comments");
    allowComments_ = !(allow && !*allow);
    if (onCount) onCount(count_);
    co_return out;
  };
}

// A failed first page gives its own message. A failed later page gives the fixed word "later",
// which marks the case and is not an error text.
std::optional<std::string> CommentsState::error() const {
  if (paged_.error()) return paged_.error()->message;
  if (paged_.moreFailed()) return std::string("later");
  return std::nullopt;
}

Task<void> CommentsState::reload() {
  auto self = shared_from_this();
  // The new ticket makes any page still in flight stale, so it must be taken before the reset
  // starts fetching.
  ticket_ = newGeneration();
  cursor_.reset();
  co_await paged_.reset(*this, ticket_);
  // A comment the view was opened for gets its thread opened once, after a load. The flag stops
  // later reloads, such as a change of order, from opening it again, and a target that is itself
  // the root needs no thread.
  if (!mounted() || focusOpened_ || !in_.commentId || !in_.rootCommentId || *in_.commentId == *in_.rootCommentId ||
      !openReplies)
    co_return;
  focusOpened_ = true;
  Task<void> open = openReplies(*in_.rootCommentId, in_.commentId);
  co_await std::move(open);
}

Task<void> CommentsState::loadMore() {
  auto self = shared_from_this();
  // A failed first page is asked again from the start.
  if (paged_.error() && !paged_.loading()) {
    co_await reload();
    co_return;
  }
  co_await paged_.next(*this);
}

// The reload takes a new ticket, so a page still arriving in the old order is discarded.
void CommentsState::switchSort() {
  sort_ = sort_ == "hot" ? "new" : "hot";
  detach(reload());
}

// Searches the reply previews too, so votes and menus work on them. The pointer is good only until
// the items change; do not keep it across an await.
const VComment* CommentsState::find(int64_t id) const {
  for (const VComment& c : paged_.items()) {
    if (c.id == id) return &c;
    for (const VComment& r : c.replies)
      if (r.id == id) return &r;
  }
  return nullptr;
}

Task<void> CommentsState::compose(std::optional<VComment> replyTo) {
  auto self = std::static_pointer_cast<CommentsState>(shared_from_this());
  std::string hint = replyTo ? "回复 @" + replyTo->user.name : "发一条友善的评论";
  Task<void> writing = write(allowComments_, std::move(hint),
                             [self, replyTo](std::string typed) { return self->send(std::move(typed), replyTo); });
  co_await std::move(writing);
}

// The result goes back to the input: false only when posting failed, true when the text was blank,
// the comment was posted, or the view had gone by then.
Task<bool> CommentsState::send(std::string typed, std::optional<VComment> replyTo) {
  auto self = shared_from_this();
  const std::string text = trimmed(typed);
  if (text.empty()) co_return true;  // nothing to send: the sheet closes
  std::optional<int64_t> parent;
  if (replyTo) parent = replyTo->id;
  Task<std::optional<VComment>> sending = post(in_.vid, text, parent);
  std::optional<VComment> made = co_await std::move(sending);
  if (!made) co_return false;
  if (!mounted()) co_return true;
  auto& items = paged_.mutableItems();
  if (!replyTo) {
    // Below the pinned ones, whatever the order.
    auto at = std::find_if(items.begin(), items.end(), [](const VComment& c) { return !c.pinned; });
    // With two pinned comments the new one lands at index 2; if all are pinned, or there are none,
    // it goes to the end.
    items.insert(at, std::move(*made));
  } else {
    // The parent sent is the comment answered, but the local count belongs to the top-level one.
    // Answering reply 12 under comment 7 sends 12 and raises the count of 7; answering 7 itself
    // falls back to its own id. If that comment is not loaded, only the total changes.
    const int64_t rootId = replyTo->rootId.value_or(replyTo->id);
    auto root = std::find_if(items.begin(), items.end(), [&](const VComment& c) { return c.id == rootId; });
    VComment* owner = root != items.end() ? &*root : nullptr;
    if (owner) {
      ++owner->replyCount;
      auto previews = owner->replies;
      previews.push_back(std::move(*made));
      owner->replies = std::move(previews);
    }
  }
  ++count_;
  if (onCount) onCount(count_);
  changed.emit();
  co_return true;
}

Task<void> CommentsState::pin(int64_t commentId) {
  auto self = shared_from_this();
  const VComment* c = find(commentId);
  if (!c) co_return;
  // Read before the wait, since the pointer may not survive it.
  const bool pinned = !c->pinned;
  try {
    Task<Json> pinning = writes_.pinComment(commentId, pinned);
    co_await std::move(pinning);
    if (!mounted()) co_return;
    // The list is fetched again from the first page instead of being reordered here.
    co_await reload();
  } catch (const ApiException& e) {
    say(e.message);
  }
}

Task<void> CommentsState::remove(int64_t commentId) {
  auto self = shared_from_this();
  try {
    Task<Json> deleting = writes_.deleteComment(commentId);
    co_await std::move(deleting);
    if (!mounted()) co_return;
    auto& items = paged_.mutableItems();
    // A top-level comment takes its previews with it. Otherwise the previews are searched, and
    // only the comment that lost one has its reply count lowered, never below zero.
    std::erase_if(items, [&](const VComment& c) { return c.id == commentId; });
    for (VComment& c : items) {
      const auto before = c.replies.size();
      std::erase_if(c.replies, [&](const VComment& r) { return r.id == commentId; });
      if (c.replies.size() != before) c.replyCount = std::max<int64_t>(0, c.replyCount - 1);
    }
    // The header count stays: the server's count is read on the next page.
    changed.emit();
  } catch (const ApiException& e) {
    say(e.message);
  }
}

// ---- one thread

std::shared_ptr<RepliesState> RepliesState::create(VideoApi& api, int64_t rootId, CommentsInputs in) {
  return std::shared_ptr<RepliesState>(new RepliesState(api, rootId, std::move(in)));
}

RepliesState::RepliesState(VideoApi& api, int64_t rootId, CommentsInputs in)
    : CommentListState(api), scoped_(api.client().within(cancelScope())), loads_(scoped_), rootId_(rootId), in_(std::move(in)) {
  paged_.fetch = [this](const Paged<VComment>::At& at) -> Task<Paged<VComment>::Page> {
    std::optional<std::string> cursor = at.page == 0 ? std::nullopt : cursor_;
    Task<VThread> call = loads_.replies(rootId_, std::move(cursor));
    VThread thread = co_await std::move(call);
    Paged<VComment>::Page out;
    if (!mounted()) co_return out;
    // A page without a root keeps the one already held.
    if (thread.root) {
      root_ = std::move(thread.root);
      root_->replies.clear();  // the root's row shows no previews here
    }
    out.items = std::move(thread.items);
    cursor_ = thread.nextCursor;
    out.more = cursor_.has_value();
    co_return out;
  };
}

// Serves the first load, the retry after an error and the scroll to the end. Until a first page
// has loaded it starts afresh; after that it asks for the next one.
Task<void> RepliesState::load() {
  auto self = shared_from_this();
  if (!paged_.loaded() && !paged_.loading()) {
    co_await paged_.reset(*this, newGeneration(), false);
    co_return;
  }
  co_await paged_.next(*this);
}

// The root is included, so the shared vote() works on it as on any reply.
const VComment* RepliesState::find(int64_t id) const {
  if (root_ && root_->id == id) return &*root_;
  for (const VComment& c : paged_.items())
    if (c.id == id) return &c;
  return nullptr;
}

Task<void> RepliesState::reply(VComment to) {
  auto self = std::static_pointer_cast<RepliesState>(shared_from_this());
  // Comments off is left open by the comments view's rules; the same words as there.
  std::string hint = "回复 @" + to.user.name;
  Task<void> writing =
      write(in_.allowComments, std::move(hint), [self, to](std::string typed) { return self->send(std::move(typed), to); });
  co_await std::move(writing);
}

Task<bool> RepliesState::send(std::string typed, VComment to) {
  auto self = shared_from_this();
  const std::string text = trimmed(typed);
  if (text.empty()) co_return true;
  Task<std::optional<VComment>> sending = post(in_.vid, text, to.id);
  std::optional<VComment> made = co_await std::move(sending);
  if (!made) co_return false;
  if (!mounted()) co_return true;
  // The new reply goes after those loaded so far, whether it answers the root or another reply.
  paged_.mutableItems().push_back(std::move(*made));
  changed.emit();
  co_return true;
}

Task<void> RepliesState::remove(int64_t commentId) {
  auto self = shared_from_this();
  try {
    Task<Json> deleting = writes_.deleteComment(commentId);
    co_await std::move(deleting);
    if (!mounted()) co_return;
    // Without its root the thread has nothing to show, so the items stay as they are and the owner
    // is told instead of a change being signalled.
    if (commentId == rootId_) {
      if (onRootDeleted) onRootDeleted();
      co_return;
    }
    std::erase_if(paged_.mutableItems(), [&](const VComment& c) { return c.id == commentId; });
    changed.emit();
  } catch (const ApiException& e) {
    say(e.message);
  }
}

}  // namespace video
