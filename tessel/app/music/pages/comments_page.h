// The comments of one track in two tabs, popular (page numbers) and newest (the server's
// cursors), with likes, replies, delete or report by author, and a composer at the foot.
#pragma once

#include <gtkmm.h>

#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "app/music/models.h"
#include "runtime/task.h"
#include "shared/common/cursor_pager.h"
#include "shared/kit/page_context.h"

class KvTabBar;
class KvTextArea;

namespace music {

// One tab's list and what its tiles hold beside it (replies loaded, loading).
struct CommentList {
  std::shared_ptr<CursorPager<MComment>> pager;
  std::map<int64_t, std::vector<MComment>> loadedReplies;
  std::set<int64_t> loadingReplies;
  std::map<int64_t, uint64_t> versions;  // a changed tile is built again
  MComment* find(int64_t id);
  void changed(int64_t id);
};

// The two loaders: "hot" by page number, "new" by the server's cursor.
CursorPager<MComment>::Loader commentLoader(std::string tid, std::string sort);

class MusicCommentsPage : public Gtk::Box {
 public:
  MusicCommentsPage(const PageContext& ctx, TrackRef track);
  ~MusicCommentsPage() override;
  CommentList& hot() { return *hot_; }
  CommentList& latest() { return *new_; }
  // The list of a tab (0: 热评, 1: 最新).
  std::shared_ptr<CommentList> list(int tab) { return tab == 0 ? hot_ : new_; }
  int tab() const { return tab_; }
  void selectTab(int i);
  void startReply(const MComment& c);
  void stopReply();
  const std::optional<MComment>& replyTo() const { return replyTo_; }
  bool sending() const { return sending_; }
  KvTextArea& input() { return *input_; }
  Task<void> send();
  Task<void> like(std::shared_ptr<CommentList> list, int64_t id);
  Task<void> loadReplies(std::shared_ptr<CommentList> list, int64_t id);
  Task<void> commentMenu(std::shared_ptr<CommentList> list, int64_t id);

 private:
  Gtk::Widget* listView(std::shared_ptr<CommentList> list);
  Gtk::Widget* tile(std::shared_ptr<CommentList> list, const MComment& c);
  void drawComposer();
  PageContext ctx_;
  TrackRef track_;
  std::shared_ptr<CommentList> hot_, new_;
  KvTabBar* tabs_ = nullptr;
  Gtk::Stack* stack_ = nullptr;
  int tab_ = 0;
  std::optional<MComment> replyTo_;
  bool sending_ = false;
  KvTextArea* input_ = nullptr;
  Gtk::Box* replyLine_ = nullptr;
  Gtk::Box* sendSlot_ = nullptr;
};

}  // namespace music
