// What the post page loads and keeps: the post with the posts above it, the replies in
// the chosen order (one pager per order, the old one disposed), the views it counts and
// the replies the viewer adds. GTK-free.
#pragma once

#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/forum/models.h"
#include "app/forum/pages/post_list.h"
#include "runtime/task.h"

namespace forum {

class ForumApi;

struct PostSort {
  const char* value;
  const char* label;
};
inline constexpr PostSort kPostSorts[] = {{"top", "热门"}, {"new", "最新"}};

// "只有" + the policy's name + "能回复".
std::string onlyMayReplyText(const FPost& post);

class PostState : public std::enable_shared_from_this<PostState> {
 public:
  struct Hooks {
    std::function<bool()> signedIn;
    std::function<Task<std::string>()> deviceId;
    std::function<void()> changed;
  };
  static std::shared_ptr<PostState> create(ForumApi& api, std::string pid, Hooks hooks);
  ~PostState();
  void close();

  const std::string& pid() const { return pid_; }
  const FPostPtr& post() const { return post_; }
  const std::vector<FPostPtr>& ancestors() const { return ancestors_; }
  std::exception_ptr error() const { return error_; }
  const std::string& sort() const { return sort_; }
  const std::shared_ptr<FPostPager>& pager() const { return pager_; }

  // The post and its ancestors, then a fresh replies pager and one view.
  Task<void> load();
  // Back to loading, then load again.
  Task<void> retry();
  // False when `sort` is already shown.
  bool setSort(const std::string& sort);
  // A reply the viewer made: the count up by one, the reply at the top (or in its place).
  void addReply(FPostPtr reply);

 private:
  PostState(ForumApi& api, std::string pid, Hooks hooks);
  void newPager();
  Task<void> countView();
  void changed();

  ForumApi& api_;
  std::string pid_;
  Hooks hooks_;
  bool open_ = true;
  FPostPtr post_;
  std::vector<FPostPtr> ancestors_;
  std::exception_ptr error_;
  std::string sort_ = "top";
  std::shared_ptr<FPostPager> pager_;
};

}  // namespace forum
