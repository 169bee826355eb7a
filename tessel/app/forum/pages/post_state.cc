#include "app/forum/pages/post_state.h"

#include "app/forum/api.h"
#include "app/forum/timeline.h"

namespace forum {

std::string onlyMayReplyText(const FPost& post) { return "只有" + post.replyPolicyName() + "能回复"; }

std::shared_ptr<PostState> PostState::create(ForumApi& api, std::string pid, Hooks hooks) {
  return std::shared_ptr<PostState>(new PostState(api, std::move(pid), std::move(hooks)));
}

PostState::PostState(ForumApi& api, std::string pid, Hooks hooks)
    : api_(api), pid_(std::move(pid)), hooks_(std::move(hooks)) {}

PostState::~PostState() { close(); }

void PostState::close() {
  open_ = false;
  if (pager_) pager_->dispose();
}

void PostState::changed() {
  if (open_ && hooks_.changed) hooks_.changed();
}

Task<void> PostState::load() {
  std::shared_ptr<PostState> self = shared_from_this();
  FPostThread thread;
  try {
    Task<FPostThread> loading = api_.post(pid_);
    thread = co_await std::move(loading);
  } catch (const std::exception&) {
    if (!open_) co_return;
    error_ = std::current_exception();
    changed();
    co_return;
  }
  if (!open_) co_return;
  post_ = std::move(thread.post);
  ancestors_ = std::move(thread.ancestors);
  error_ = nullptr;
  newPager();
  changed();
  Task<void> viewing = countView();
  co_await std::move(viewing);
}

Task<void> PostState::retry() {
  std::shared_ptr<PostState> self = shared_from_this();
  error_ = nullptr;
  changed();
  Task<void> loading = load();
  co_await std::move(loading);
}

void PostState::newPager() {
  if (pager_) pager_->dispose();
  ForumApi* api = &api_;
  const std::string pid = pid_, sort = sort_;
  pager_ = forumCursorPager<FPostPtr>(
      [api, pid, sort](std::optional<std::string> cursor) { return api->replies(pid, std::move(cursor), sort); });
  detach(pager_->refresh());
}

Task<void> PostState::countView() {
  std::shared_ptr<PostState> self = shared_from_this();
  try {
    std::optional<std::string> device;
    // Signed out, the device stands for the viewer.
    if (!hooks_.signedIn || !hooks_.signedIn()) {
      Task<std::string> asking = hooks_.deviceId();
      device = co_await std::move(asking);
    }
    Task<Json> sending = api_.reportViews({pid_}, device);
    co_await std::move(sending);
  } catch (const std::exception&) {
    // A view that was not counted is not the viewer's business.
  }
}

bool PostState::setSort(const std::string& sort) {
  if (sort == sort_ || !post_) return false;
  sort_ = sort;
  newPager();
  changed();
  return true;
}

void PostState::addReply(FPostPtr reply) {
  if (!open_ || !reply || !post_) return;
  post_->counts.replies += 1;
  api_.posts().touch(post_->pid);
  const std::string pid = reply->pid;
  if (pager_) pager_->upsert([&](const FPostPtr& p) { return p && p->pid == pid; }, std::move(reply), true);
  changed();
}

}  // namespace forum
