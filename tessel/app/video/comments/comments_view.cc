/*
 * Draws a video's comments as a keyed list and turns presses into calls on the state. When the
 * state changes, redraw() is scheduled and hands the list a key and a content hash for each row,
 * and row() then builds the widget for an index from the state's current items. Presses travel the
 * other way, through the tile callbacks or the action sheet to the state, which reaches back
 * through the hooks from viewHooks() for sign-in, the input sheet and toasts. Code that goes on
 * after a wait tests a WeakGuard before it touches a widget, because the widget may be destroyed
 * meanwhile.
 */
#include "app/video/comments/comments_view.h"

#include <set>

#include "app/session.h"
#include "app/video/comments/comment_tile.h"
#include "app/video/nav.h"
#include "app/video/widgets/report.h"
#include "runtime/clipboard.h"
#include "runtime/lazy_list.h"
#include "runtime/overlay.h"
#include "runtime/text.h"
#include "shared/common/common.h"
#include "shared/common/share_sheet.h"
#include "shared/kit/brand.h"
#include "shared/kit/kv_parts.h"
#include "shared/kit/kv_text_area.h"
#include "shared/kit/kv_widgets.h"
#include "shared/kit/page_kit.h"
#include "shared/kit/responsive.h"

namespace comments_view {

using page_kit::make;

namespace {

// Folds ASCII letters only. That is enough for mentions, whose pattern accepts just ASCII letters,
// digits and the underscore, and it leaves the bytes of multi-byte characters alone.
std::string lower(std::string s) {
  for (char& c : s)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return s;
}

}  // namespace

// Collects the listed names in lower case, then walks the pattern's matches with `from` marking
// the end of what is already cut. With "anna" listed, "hi @Anna!" becomes "hi ", a coloured
// "@Anna" and "!". An empty text gives one empty span when no names are listed and no spans
// otherwise.
std::vector<MentionSpan> mentionSpans(const std::string& text, const std::vector<video::Json>& mentions, KvColor color) {
  std::set<std::string> names;
  for (const video::Json& m : mentions) {
    if (!m.is_object() || !m.contains("username")) continue;
    const video::Json& u = m["username"];
    // A username that is neither text nor null is compared by its JSON form, so the number 1234
    // becomes "1234". Null becomes an empty name, which the next line drops.
    std::string name = u.is_string() ? u.get<std::string>() : u.is_null() ? std::string() : u.dump();
    if (!name.empty()) names.insert(lower(std::move(name)));
  }
  if (names.empty()) return {{text, std::nullopt}};
  // One letter plus 3 to 31 more characters, so "@bob" is too short to match and "@anna" is the
  // shortest kind that does. Being static, the pattern is compiled once, on the first call that
  // has names.
  static const text::Regex pattern("@([A-Za-z][A-Za-z0-9_]{3,31})");
  std::vector<MentionSpan> out;
  size_t from = 0;
  for (const text::Match& m : pattern.findAll(text)) {
    // An unlisted name leaves `from` where it was, so its text joins the next plain run instead of
    // being lost.
    if (!names.contains(lower(m.group(1).value_or("")))) continue;
    // These are used as byte positions, which substr needs when Chinese text stands before the
    // mention. Group 0 includes the "@", while group 1, compared above, is the bare name.
    const size_t start = m.groups[0].start8, end = m.groups[0].end8;
    if (start > from) out.push_back({text.substr(from, start - from), std::nullopt});
    out.push_back({text.substr(start, end - start), color});
    from = end;
  }
  if (from < text.size()) out.push_back({text.substr(from), std::nullopt});
  return out;
}

// Both branches escape the text, since a comment holding "<" or "&" would otherwise be read as
// markup by Pango.
std::string markupOf(const std::vector<MentionSpan>& spans) {
  std::string out;
  for (const MentionSpan& s : spans) {
    if (s.color) out += "<span foreground=\"" + s.color->css() + "\">" + Glib::Markup::escape_text(s.text) + "</span>";
    else out += Glib::Markup::escape_text(s.text);
  }
  return out;
}

namespace {

// The input sheet: the text area and "发布". It stays open with its text while a send runs
// and after one fails; it closes once `send` says so.
class CommentInputSheet : public Gtk::Box {
 public:
  CommentInputSheet(const std::string& hint, video::CommentSend send)
      : Gtk::Box(Gtk::ORIENTATION_HORIZONTAL, 10), send_(std::move(send)) {
    get_style_context()->add_class("comment-input");
    set_size_request(420, -1);
    area_ = make<KvTextArea>(hint, KvTextAreaOpts{.lines = 1, .maxLines = 5, .maxChars = 1000, .counter = false});
    area_->set_valign(Gtk::ALIGN_END);
    pack_start(*area_, true, true);
    button_ = make<Gtk::Button>("发布");
    button_->set_relief(Gtk::RELIEF_NONE);
    button_->set_valign(Gtk::ALIGN_END);
    button_->get_style_context()->add_class("comment-send");
    button_->signal_clicked().connect([this] {
      // One send at a time: a press while `sending_` is set starts nothing, so a double press does
      // not post the same text twice.
      if (!sending_) detach(publish(this, life_.guard()));
    });
    pack_start(*button_, false, false);
    property_margin() = 12;
    // Focused once the sheet is up (a grab at map time is taken back by the opening sheet).
    area_->signal_map().connect([this] {
      Glib::signal_timeout().connect_once(sigc::mem_fun(area_->view(), &Gtk::Widget::grab_focus), 50);
    });
    show_all();
  }

 private:
  // Static, with the sheet passed as a plain pointer beside its guard, because the user may
  // dismiss the sheet while the send runs. After the wait `self` is used only once `alive` has
  // been tested.
  static Task<void> publish(CommentInputSheet* self, WeakGuard alive) {
    // A copy held by this coroutine. The member dies with the sheet, but a send still under way
    // may go on reading what its callable captured.
    video::CommentSend send = self->send_;
    self->sending_ = true;
    self->button_->set_sensitive(false);
    Task<bool> sending = send(self->area_->text());
    const bool done = co_await std::move(sending);
    if (!alive) co_return;
    if (done) {
      overlay::Host::close(*self);
      co_return;
    }
    // The send failed, so both locks from above are undone; the text was not touched and can be
    // sent again.
    self->sending_ = false;
    self->button_->set_sensitive(true);
  }

  video::CommentSend send_;
  KvTextArea* area_;
  Gtk::Button* button_;
  bool sending_ = false;
  LifeToken life_;
};

}  // namespace

Task<void> showCommentInput(Gtk::Widget& context, std::string hint, video::CommentSend send) {
  Task<void> sheet = responsive::kvShowSheet(
      context, [hint, send] { return static_cast<Gtk::Widget*>(make<CommentInputSheet>(hint, send)); });
  co_await std::move(sheet);
}

video::CommentHooks viewHooks(const PageContext& ctx, Gtk::Widget& view, WeakGuard alive) {
  video::CommentHooks h;
  h.login = [ctx, alive]() -> Task<bool> {
    Task<bool> in = session::ensureLoggedIn(ctx);
    const bool ok = co_await std::move(in);
    // The guard is read after the wait, so true means both that the viewer is signed in and that
    // the view survived the signing in.
    co_return ok && bool(alive);
  };
  h.input = [&view](std::string hint, video::CommentSend send) {
    return showCommentInput(view, std::move(hint), std::move(send));
  };
  h.toast = [&view](const std::string& t) { common::vToast(view, t); };
  return h;
}

Task<std::optional<std::string>> showActionSheet(Gtk::Widget& view, const std::vector<video::CommentAction>& actions) {
  std::vector<common::SheetChoice> rows;
  for (const video::CommentAction& a : actions) {
    // Whatever matches none of the four words gets the flag, which is how "report" comes by its
    // icon.
    const std::string icon = a.action == "reply"  ? "reply"
                             : a.action == "copy" ? "content_copy"
                             : a.action == "pin"  ? "push_pin"
                             : a.action == "delete" ? "delete"
                                                    : "flag";
    // The pin is outlined while the comment is not pinned (its row then reads "置顶").
    rows.push_back({a.action, icon, a.text, a.action == "delete", a.action == "pin" && a.text == "置顶"});
  }
  return common::kvShowSheetForShare(view, "", std::move(rows));
}

Task<std::optional<CommentPick>> pickCommentAction(PageContext ctx, Gtk::Widget& view,
                                                   std::shared_ptr<video::CommentListState> state, int64_t commentId,
                                                   CommentRows rows, WeakGuard alive) {
  // The pointer leads into the state's own list, which a reload may replace while the sheet is
  // open. The comment is therefore copied into `out` before the wait, and the caller gets it as it
  // stood when the sheet opened. `state` is taken by value, so it lives as long as this coroutine.
  const video::VComment* found = state->find(commentId);
  if (!found) co_return std::nullopt;
  CommentPick out{*found, {}};
  Task<std::optional<std::string>> sheet =
      showActionSheet(view, rows(out.comment, ctx.api().userId(), state->uploaderId()));
  std::optional<std::string> action = co_await std::move(sheet);
  if (!action || !alive) co_return std::nullopt;
  out.action = std::move(*action);
  co_return out;
}

Task<void> reportComment(PageContext ctx, Gtk::Widget& view, int64_t commentId, WeakGuard alive) {
  Task<bool> in = session::ensureLoggedIn(ctx);
  // Evaluated from left to right: the guard is tested after the sign-in has ended, and only if it
  // succeeded. Past this line `view` may be used.
  if (!co_await std::move(in) || !alive) co_return;
  Task<void> flow = report::reportTarget(ctx, view, nav::videoApi(), "comment", commentId);
  co_await std::move(flow);
}

}  // namespace comments_view

namespace video {

using page_kit::make;

VideoComments::VideoComments(PageContext ctx, VideoApi& api, VideoCommentsOpts o)
    : Gtk::Box(Gtk::ORIENTATION_VERTICAL), ctx_(std::move(ctx)) {
  get_style_context()->add_class("video-comments");
  state_ = CommentsState::create(api, CommentsInputs{o.vid, o.uploaderId, o.allowComments, o.commentId, o.rootCommentId});
  const WeakGuard alive = life_.guard();
  // The hooks and callbacks are set before reload() at the end of the constructor, since the first
  // load may already open the focused thread through `openReplies`.
  state_->hooks = comments_view::viewHooks(ctx_, *this, alive);
  state_->onCount = std::move(o.onCount);
  state_->openReplies = [this](int64_t root, std::optional<int64_t> focus) { return openReplies(root, focus); };
  state_->changed.connect([this] { redraw_.schedule(); });

  list_ = make<lazy_list::LazyList>(0, [this](size_t i) { return row(i); }, 90);
  list_->setCachedScrolling(true);
  list_->setEndThreshold(300);
  list_->moreMayCome = [this] { return state_->hasMore() && !state_->loading(); };
  list_->reachedEnd.connect([this] { detach(state_->loadMore()); });
  pack_start(*list_, true, true);

  auto* bar = make<KvTap>([this] { detach(state_->compose()); });
  bar->get_style_context()->add_class("comment-input-bar");
  pill_ = make<KvLabel>("", brand::kvSans(13, {KvRole::tertiary}));
  pill_->set_halign(Gtk::ALIGN_START);
  auto* pill = make<Gtk::EventBox>();
  pill->get_style_context()->add_class("kv-bg-raised");
  kv_style::setLocalCss(*pill, "border-radius: 18px");
  pill->add(*page_kit::padded(*pill_, 14, 9));
  bar->add(*page_kit::padded(*pill, 12, 8));
  pack_start(*bar, false, false);
  // Gives the list its header and footer rows at once, before the first page has arrived.
  redraw();
  show_all();
  detach(state_->reload());
}

// The state is shared and may outlive the view, for instance inside a waiting pickCommentAction(),
// so it has to be told that the view is gone.
VideoComments::~VideoComments() { state_->unmount(); }

// Describes the rows as they should be now: the header, the comments in order, the footer. The key
// names a row and the hash stands for its content, so a changeable value that a row draws belongs
// in its hash. The order must match the index arithmetic in row().
void VideoComments::redraw() {
  pill_->set_text(state_->allowComments() ? "发一条友善的评论" : "UP 主关闭了评论");
  std::vector<lazy_list::RowKey> keys;
  keys.push_back({"header", std::hash<std::string>{}(state_->sort() + std::to_string(state_->count()))});
  for (const VComment& c : state_->items()) {
    // With 12 likes, an own vote of 1, 3 replies, 2 of them previewed, and a pin, this reads
    // "12/1/3/2/p". The slashes keep neighbouring numbers apart.
    const std::string v = std::to_string(c.likes) + "/" + std::to_string(c.myVote) + "/" +
                          std::to_string(c.replyCount) + "/" + std::to_string(c.replies.size()) + "/" +
                          (c.pinned ? "p" : "");
    // The "c" before the number keeps comment keys distinct from "header" and "footer".
    std::string key = "c";
    key += std::to_string(c.id);
    keys.push_back({std::move(key), std::hash<std::string>{}(v)});
  }
  // Holds the conditions footer() branches on. An idle, fully loaded list with comments allowed
  // gives "0010", and an error adds an "e" after the first digit.
  const std::string foot = std::to_string(state_->loading()) + (state_->error() ? "e" : "") +
                           std::to_string(state_->hasMore()) + std::to_string(state_->allowComments()) +
                           std::to_string(state_->items().empty());
  keys.push_back({"footer", std::hash<std::string>{}(foot)});
  list_->setKeyedRows(std::move(keys));
}

// Index 0 is the header and the index after the last comment is the footer, so comments sit one
// lower in `items`. With three comments, row 2 shows items[1] and row 4 is the footer.
Gtk::Widget* VideoComments::row(size_t i) {
  const auto& items = state_->items();
  if (i == 0 || i == items.size() + 1) {
    Gtk::Widget* w = i == 0 ? header() : footer();
    w->show_all();
    return w;
  }
  const VComment& c = items[i - 1];
  // The callbacks run long after this call, when `c` may no longer exist, so they capture the id,
  // or a whole copy where a reply needs the comment itself.
  const int64_t id = c.id;
  CommentTileOpts o;
  o.highlight = state_->focusId() == id;
  o.onVote = [this, id](int64_t v) { detach(state_->vote(id, v)); };
  VComment copy = c;
  o.onReply = [this, copy] { detach(state_->compose(copy)); };
  o.onMore = [this, id] { detach(menu(id)); };
  o.onOpenReplies = [this, id] { detach(openReplies(id)); };
  // A preview passes its own id, not that of the comment it stands under; the state's find() looks
  // among the previews too.
  o.onReplyMore = [this](const VComment& r) { detach(menu(r.id)); };
  return make<CommentTile>(ctx_, c, std::move(o));
}

Gtk::Widget* VideoComments::header() {
  auto* row = page_kit::row(0);
  row->get_style_context()->add_class("comments-header");
  auto* title = make<KvLabel>("评论 " + std::to_string(state_->count()), brand::kvSans(15, {KvRole::ink, 600, {}}));
  title->get_style_context()->add_class("comments-count");
  row->pack_start(*title, false, false);
  row->pack_start(*make<Gtk::Box>(), true, true);
  auto* sort = make<KvTap>([this] { state_->switchSort(); });
  auto* inner = page_kit::row(4);
  inner->pack_start(*make<KvIcon>("sort", 16, KvRole::secondary), false, false);
  // Names the order in force, not the one a press would switch to.
  inner->pack_start(*make<KvLabel>(state_->sort() == "hot" ? "按热度" : "按时间", brand::kvSans(13, {KvRole::secondary})),
                    false, false);
  sort->add(*inner);
  sort->get_style_context()->add_class("comments-sort");
  row->pack_start(*sort, false, false);
  return page_kit::padded(*row, 18, 10);
}

// Loading is tested before the error, so the spinner takes the button's place during a retry. The
// requested height of 56 keeps the row from collapsing when its text is empty.
Gtk::Widget* VideoComments::footer() {
  auto* box = page_kit::column(0);
  box->get_style_context()->add_class("comments-footer");
  box->set_size_request(-1, 56);
  if (state_->loading()) {
    auto* spin = make<Gtk::Spinner>();
    spin->set_size_request(18, 18);
    spin->start();
    spin->set_halign(Gtk::ALIGN_CENTER);
    box->pack_start(*spin, true, false);
  } else if (state_->error()) {
    auto* retry = make<Gtk::Button>("没加载出来,点这里重试");
    retry->set_relief(Gtk::RELIEF_NONE);
    retry->set_halign(Gtk::ALIGN_CENTER);
    retry->signal_clicked().connect([this] { detach(state_->loadMore()); });
    box->pack_start(*retry, true, false);
  } else {
    std::string text;
    // Blank while more pages remain, because nearing the end of the list loads the next one.
    if (!state_->items().empty()) text = state_->hasMore() ? "" : "没有更多了";
    else text = state_->allowComments() ? "还没有评论,来抢第一条" : "UP 主关闭了评论";
    auto* l = make<KvLabel>(text, brand::kvSans(12, {KvRole::tertiary}));
    l->set_halign(Gtk::ALIGN_CENTER);
    box->pack_start(*l, true, false);
  }
  return box;
}

Task<void> VideoComments::menu(int64_t commentId) {
  const WeakGuard alive = life_.guard();
  Task<std::optional<comments_view::CommentPick>> picking =
      comments_view::pickCommentAction(ctx_, *this, state_, commentId, &commentMenu, alive);
  const std::optional<comments_view::CommentPick> picked = co_await std::move(picking);
  if (!picked) co_return;
  // References into `picked`, which lives in this coroutine and so stays valid through the waits
  // below.
  const auto& [c, pick] = *picked;
  if (pick == "reply") {
    co_await state_->compose(c);
  } else if (pick == "copy") {
    clipboard::setText(c.text);
    common::vToast(*this, "已复制");
  } else if (pick == "pin") {
    co_await state_->pin(c.id);
  } else if (pick == "delete") {
    common::ConfirmOpts o;
    // A comment with a root is a reply and goes alone; deleting a root also takes its thread out
    // of sight, so the dialog says so.
    o.body = c.rootId ? "删掉就没有了。" : "楼里的回复会一起不再显示。";
    o.ok = "删除";
    Task<bool> ask = common::vConfirm(*this, "删除这条评论?", o);
    // Nothing is deleted unless the dialog was confirmed and this view still exists.
    if (!co_await std::move(ask) || !alive) co_return;
    co_await state_->remove(c.id);
  } else if (pick == "report") {
    Task<void> flow = comments_view::reportComment(ctx_, *this, c.id, alive);
    co_await std::move(flow);
  }
}

// Passes on the state's present `allowComments()` rather than the value the view was opened with,
// and ends when the pushed page closes.
Task<void> VideoComments::openReplies(int64_t rootId, std::optional<int64_t> focus) {
  auto* page = make<_RepliesPage>(ctx_, rootId, state_->inputs().vid, state_->inputs().uploaderId,
                                  state_->allowComments(), focus);
  Task<void> shown = ctx_.push(page);
  co_await std::move(shown);
}

}  // namespace video
