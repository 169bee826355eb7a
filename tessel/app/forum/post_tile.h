// One forum post wherever posts are listed, in compact or detail form: headers, the
// author's row, the content (text, pictures, card, quote, poll), the counts and the
// actions row. Also the quoted post, the card of shared content and the placeholder of
// something no longer visible. The tile never copies its post: what its actions change
// is written into the shared record the owner's list holds.
#pragma once

#include <gtkmm.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "app/forum/models.h"
#include "app/forum/tile_state.h"
#include "runtime/task.h"
#include "shared/kit/page_context.h"

namespace forum {

struct PostTileOpts {
  std::function<void()> onChanged{};
  std::function<void(const std::string& pid)> onDeleted{};
  std::function<void()> onTap{};
  bool detail = false;
  bool showActions = true;
  std::optional<VPerson> repostedBy{};
  std::optional<WallTime> repostedAt{};
  bool threadLine = false;
  bool showRankWhy = false;
};

class PostTile : public Gtk::Box {
 public:
  // `state` is the list's for this post (a fresh one when none is given).
  PostTile(PageContext ctx, FPostPtr post, PostTileOpts o = {}, std::shared_ptr<FTileState> state = nullptr);
  ~PostTile() override;

  const FPostPtr& post() const { return post_; }
  // The poll of the last vote, else the post's own.
  const std::optional<FPoll>& poll() const;
  const FTileState& state() const { return *state_; }

  // A like, repost or bookmark: shown at once, the server's answer kept, undone on failure.
  Task<void> _toggle(FToggleKind kind);
  // The actions row's taps: sign-in first, then the toggle (the repost after its sheet).
  Task<void> _like();
  Task<void> _bookmark();
  Task<void> _repostMenu();
  Task<void> _reply();
  void _whyCantReply();
  // A vote: waits for the server, whose poll then shows; a refusal only says why.
  Task<void> _vote(int64_t option);

  // The more menu: its sheet, and what each entry does.
  bool _isMine() const;
  Task<void> _menuSheet();
  Task<void> _onMenu(std::string value);
  Task<void> _pin();
  Task<void> _delete();

 private:
  Gtk::Widget* compact();
  Gtk::Widget* detailBody();
  Gtk::Widget* avatar(double size);
  Gtk::Widget* nameRow();
  Gtk::Widget* replyLine();
  Gtk::Widget* content(bool big);
  Gtk::Widget* actions();
  Gtk::Widget* detailCounts();
  Gtk::Widget* rankLine();
  Gtk::Widget* _menu();
  Task<void> signedInToggle(FToggleKind kind);
  void redraw();
  void queueRedraw();
  void profile();

  PageContext ctx_;
  FPostPtr post_;
  PostTileOpts o_;
  std::shared_ptr<FTileState> state_;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
  bool redrawQueued_ = false;
  sigc::connection changed_;
  Gtk::Box* actionsSlot_ = nullptr;
};

// A quoted post inside a post: its header, 4 lines of text, the number of its pictures.
Gtk::Widget* QuoteBox(const PageContext& ctx, const FPostPtr& post);
// Shared content inside a post; a tap opens its link.
Gtk::Widget* PostCardView(const PageContext& ctx, const FCard& card);
// Something that can no longer be seen; `dense` inside a post.
Gtk::Widget* FUnavailableTile(const std::string& text, bool dense);

}  // namespace forum
