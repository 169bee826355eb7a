// One video's page, opened under "/v/<vid>": the player on top, the strip with the intro
// and comments tabs and the page's menu, the tab pages, and under the intro the bottom
// bar with the danmaku send bar. `_TagPage` lists the videos of one tag.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "runtime/idle_redraw.h"
#include "runtime/navigator.h"
#include "runtime/weak_guard.h"
#include "shared/kit/page_context.h"
#include "shared/kit/responsive.h"

class KvLabel;
namespace video_surface {
class VideoSurface;
}

namespace video {

class KvVideoController;
class KvVideoView;
class TripleLikeButton;
class VideoActionButton;
class VideoComments;
class VideoDetailState;

// One video: its id and, when opened from a link or a notice, a part, a comment and that
// comment's thread. Loads the detail, plays the part it starts on (the next part follows
// at a part's end) and ends playback when it closes.
class VideoDetailPage : public KvPageScaffold, public navigator::RouteAware {
 public:
  VideoDetailPage(PageContext ctx, std::string vid, std::optional<int> partIdx = std::nullopt,
                  std::optional<int64_t> commentId = std::nullopt, std::optional<int64_t> rootCommentId = std::nullopt);
  ~VideoDetailPage() override;

  const std::string vid;
  const std::optional<int> partIdx;
  const std::optional<int64_t> commentId, rootCommentId;

  // None until the detail is in.
  const std::shared_ptr<KvVideoController>& controller() const;
  VideoDetailState& state() const { return *state_; }
  // The text shown over the picture; empty while none is.
  std::string playerMessage() const;
  video_surface::VideoSurface* surface() const;
  // 0 the intro, 1 the comments.
  int tab() const { return tab_; }
  void selectTab(int index);
  // The rows of the "more" menu, in order (their values: "later", "danmaku", "report").
  std::vector<std::pair<std::string, std::string>> menuRows() const;
  Task<void> openMenu();
  void toggleExpanded();
  VideoComments* comments() const { return comments_; }

  void routeCovered() override;
  void routeUncovered() override;
  void routeRemoved() override;

 private:
  // A block drawn again only when what it shows (its key) changed.
  struct Keyed {
    Gtk::Box* slot = nullptr;
    std::string key;
  };
  VideoDetailPage(PageContext ctx, Gtk::Box& body, Gtk::Widget& bar, std::string vid, std::optional<int> partIdx, std::optional<int64_t> commentId,
                  std::optional<int64_t> rootCommentId);
  void redraw();
  void buildLoaded();
  void drawPlayer();
  void drawStrip();
  void drawIntro();
  void drawBottom();
  // Replaces the slot's content with `build()` (none: the slot hides) when `key` differs.
  void place(Keyed& k, std::string key, const std::function<Gtk::Widget*()>& build);
  Gtk::Widget* header();
  Gtk::Widget* interactions();
  Gtk::Widget* uploader();
  Gtk::Widget* coinRules();
  Gtk::Widget* tags();
  Gtk::Widget* related();
  Task<void> coin();
  Task<void> favorite();
  Task<void> pickPart();
  Task<void> share();
  Task<void> report();

  PageContext ctx_;
  Gtk::Box& body_;
  Gtk::Widget* appBar_;
  std::shared_ptr<VideoDetailState> state_;
  Gtk::Box* root_ = nullptr;       // the loaded layout
  Gtk::Box* player_ = nullptr;     // the view, or black while there is nothing to play
  KvVideoView* view_ = nullptr;
  Gtk::Stack* pages_ = nullptr;
  Gtk::Box* intro_ = nullptr;
  Keyed strip_, bottom_, header_, uploader_, coinRules_, shop_, tags_, related_;
  // The interaction row, rewritten in place: a hold on the like goes on across changes.
  TripleLikeButton* like_ = nullptr;
  VideoActionButton* coinButton_ = nullptr;
  VideoActionButton* favoriteButton_ = nullptr;
  VideoActionButton* shareButton_ = nullptr;
  VideoComments* comments_ = nullptr;
  int tab_ = 0;
  bool expanded_ = false;
  std::string loadShown_;  // what the unloaded body shows: "spinner" or the error's status and text
  LifeToken life_;
  // The player plays on this page: its frames would starve an idle redraw.
  IdleRedraw redraw_{[this] { redraw(); }, IdleRedraw::Turn::beforePaint};
};

// "#tag": the videos found for a tag.
class _TagPage : public KvPageScaffold {
 public:
  _TagPage(PageContext ctx, std::string tag);
};

}  // namespace video
