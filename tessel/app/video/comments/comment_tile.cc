/*
 * Draws one comment as a row of widgets and runs the page that shows a whole thread. A tile is
 * built once from a VComment and keeps no link to it; presses leave through the callbacks in its
 * options. On the thread page those callbacks carry the comment's id to RepliesState, which
 * changes its data and emits a signal that schedules a redraw. The redraw gives the lazy list one
 * key per row, and the list asks row() to build rows by position, so the key order and the
 * positions row() expects must stay in step.
 */
#include "app/video/comments/comment_tile.h"

#include "app/session.h"
#include "app/video/comments/comments_view.h"
#include "app/video/nav.h"
#include "app/video/widgets/report.h"
#include "runtime/clipboard.h"
#include "runtime/lazy_list.h"
#include "runtime/navigator.h"
#include "shared/common/common.h"
#include "shared/common/share_sheet.h"
#include "shared/kit/brand.h"
#include "shared/kit/chat_avatar.h"
#include "shared/kit/kv_parts.h"
#include "shared/kit/page_kit.h"

namespace video {

using page_kit::make;

namespace {

// The text is escaped here because the result is joined into a string that Pango parses as markup;
// a user named "<b>" shows as those three characters. Pass plain text, as text already escaped
// would be escaped twice.
std::string colored(const std::string& text, const KvColor& c) {
  return "<span foreground=\"" + c.css() + "\">" + Glib::Markup::escape_text(text) + "</span>";
}

// Resolves the role to a plain colour from the widget's palette at the time of the call. CSS or
// markup built from it keeps that colour until the tile is built again.
KvColor roleOf(Gtk::Widget& w, KvRole r) { return brand::roleColor(r, kv_style::paletteOf(w)); }

// Gives an empty string when the target is absent, is not an object, or has no string under
// "name", so a malformed reply still draws, with nothing after the "@".
std::string replyToName(const VComment& c) {
  if (!c.replyTo || !c.replyTo->is_object()) return {};
  const auto it = c.replyTo->find("name");
  return it != c.replyTo->end() && it->is_string() ? it->get<std::string>() : std::string();
}

}  // namespace

void onLongPress(Gtk::Widget& w, std::function<void()> action) {
  auto press = Gtk::GestureLongPress::create(w);
  press->signal_pressed().connect([action](double, double) { action(); });
  auto right = Gtk::GestureMultiPress::create(w);
  right->set_button(GDK_BUTTON_SECONDARY);
  right->signal_pressed().connect([action](int, double, double) { action(); });
  // The gestures live as long as the widget.
  using Pair = std::pair<Glib::RefPtr<Gtk::GestureLongPress>, Glib::RefPtr<Gtk::GestureMultiPress>>;
  // A GTK 3 widget holds no reference to its gestures, so without this pair they would be
  // destroyed on return and the action would not run. The widget's data owns the pair and deletes
  // it with the widget. The key is fixed, so a second call on the same widget replaces the first
  // pair and its action.
  g_object_set_data_full(G_OBJECT(w.gobj()), "kv-long-press", new Pair(press, right),
                         [](gpointer p) { delete static_cast<Pair*>(p); });
}

_VoteButton::_VoteButton(const std::string& icon, bool active, const std::string& label, std::function<void()> onTap)
    : KvTap(std::move(onTap)) {
  get_style_context()->add_class("comment-vote");
  if (active) get_style_context()->add_class("active");
  const KvInk ink = active ? KvInk(KvRole::accent) : KvInk(KvRole::tertiary);
  auto* row = page_kit::row(3);
  row->pack_start(*make<KvIcon>(icon, 16, ink, !active), false, false);
  if (!label.empty()) row->pack_start(*make<KvLabel>(label, brand::kvTabular({ink, 11})), false, false);
  add(*row);
}

// Whatever a callback needs later is copied into its lambda, since both the comment reference and
// the options may be gone by the time of a press.
CommentTile::CommentTile(PageContext ctx, const VComment& c, CommentTileOpts o) {
  get_style_context()->add_class(o.nested ? "comment-tile-nested" : "comment-tile");
  if (o.highlight) {
    get_style_context()->add_class("comment-highlight");
    kv_style::setLocalCss(*this, "background-color: " + roleOf(*this, KvRole::accentSoft).withAlpha(0.6).css());
  }
  auto* row = page_kit::row(10);
  row->property_margin_start() = o.nested ? 56 : 18;
  row->property_margin_top() = 10;
  row->property_margin_end() = 18;
  row->property_margin_bottom() = 6;
  add(*row);

  const int64_t uid = c.user.id;
  auto* avatar = make<KvTap>([ctx, uid] { nav::openUpSpace(ctx, uid); });
  avatar->add(*make<chat::ChatAvatar>(c.user.name, c.user.avatar.empty() ? "" : nav::videoResolve(c.user.avatar),
                                o.nested ? 28 : 36));
  avatar->set_valign(Gtk::ALIGN_START);
  row->pack_start(*avatar, false, false);

  auto* col = page_kit::column(4);
  row->pack_start(*col, true, true);
  auto* names = page_kit::row(6);
  auto* name = make<KvLabel>(c.user.name, brand::kvSans(12, {KvRole::secondary}));
  name->oneLine().align(0);
  names->pack_start(*name, false, false);
  if (c.isUp) {
    auto* up = make<KvLabel>("UP 主", brand::kvSans(11, {KvRole::accent}));
    up->get_style_context()->add_class("comment-up-badge");
    kv_style::setLocalCss(*up, "border: 1px solid " + roleOf(*this, KvRole::accent).css() +
                                   "; border-radius: 3px; padding: 0 3px");
    names->pack_start(*up, false, false);
  }
  if (c.pinned) {
    auto* pin = make<KvLabel>("置顶", brand::kvSans(11, {KvColor::hex(0xFFFFFF)}));
    pin->get_style_context()->add_class("comment-pinned-badge");
    kv_style::setLocalCss(*pin, "background-color: " + roleOf(*this, KvRole::accent).css() +
                                    "; border-radius: 3px; padding: 0 3px");
    names->pack_start(*pin, false, false);
  }
  col->pack_start(*names, false, false);

  const KvColor blue = roleOf(*this, KvRole::blue);
  std::string markup;
  // set_markup parses the whole joined string, so each plain piece has to be escaped before it is
  // added; colored() does that for the reply prefix.
  if (c.replyTo) markup += colored("回复 @" + replyToName(c) + ":", blue);
  markup += comments_view::markupOf(comments_view::mentionSpans(c.text, c.mentions, blue));
  auto* text = make<KvLabel>("", brand::kvSans(14, {KvRole::ink, {}, 1.4}));
  text->set_markup(markup);
  text->set_line_wrap(true);
  text->set_line_wrap_mode(Pango::WRAP_WORD_CHAR);
  text->align(0);
  text->get_style_context()->add_class("comment-text");
  // A plain label has no window of its own to receive button events, so the event box around it is
  // what the gesture listens on.
  auto* textBox = make<Gtk::EventBox>();
  textBox->add(*text);
  if (o.onMore) onLongPress(*textBox, o.onMore);
  col->pack_start(*textBox, false, false);

  auto* actions = page_kit::row(12);
  actions->pack_start(*make<KvLabel>(models::vAgo(c.createdAt), brand::kvSans(11, {KvRole::tertiary})), false, false);
  auto vote = o.onVote;
  // The buttons send the raw press, 1 or -1; turning a repeated press into "no vote" is left to
  // voteToSend() in the state. A like count below 1 draws no number.
  actions->pack_start(*make<_VoteButton>("thumb_up", c.myVote == 1, c.likes >= 1 ? models::vCount(c.likes) : "",
                                         [vote] { if (vote) vote(1); }),
                      false, false);
  actions->pack_start(*make<_VoteButton>("thumb_down", c.myVote == -1, "", [vote] { if (vote) vote(-1); }), false,
                      false);
  actions->pack_start(*make<_VoteButton>("chat_bubble_outline", false, "", o.onReply), false, false);
  // An empty box that expands, which pushes the "more" button to the right edge.
  actions->pack_start(*make<Gtk::Box>(), true, true);
  auto* more = make<KvTap>(o.onMore);
  more->add(*make<KvIcon>("more_vert", 18, KvRole::tertiary));
  more->get_style_context()->add_class("comment-more");
  actions->pack_start(*more, false, false);
  col->pack_start(*actions, false, false);

  // The block also appears when no previews came but the count is above zero; it then holds only
  // the link. Nested tiles skip it, whatever their counts.
  if (!o.nested && (!c.replies.empty() || c.replyCount > 0)) {
    auto* box = page_kit::column(4);
    box->get_style_context()->add_class("comment-previews");
    for (const VComment& r : c.replies) {
      // At most three previews are drawn even if the comment carries more, as it can after replies
      // are posted locally.
      if (previews_ == 3) break;
      ++previews_;
      std::string m = colored(r.user.name, blue);
      if (r.isUp) m += colored("(UP 主)", roleOf(*this, KvRole::accent));
      if (r.replyTo) m += colored(" 回复 @" + replyToName(r), blue);
      m += Glib::Markup::escape_text(":") + comments_view::markupOf(comments_view::mentionSpans(r.text, r.mentions, blue));
      auto* line = make<KvLabel>("", brand::kvSans(13, {KvRole::ink}));
      line->set_markup(m);
      line->lines(2).align(0);
      line->get_style_context()->add_class("comment-preview");
      auto* lineBox = make<Gtk::EventBox>();
      lineBox->add(*line);
      if (o.onReplyMore) {
        auto more2 = o.onReplyMore;
        // The reply is captured by value: the loop reference points into the comment's own vector,
        // which may have changed before the press.
        onLongPress(*lineBox, [more2, r] { more2(r); });
      }
      box->pack_start(*lineBox, false, false);
    }
    // The link shows when replies are left over or when the caller can open the thread. With 5
    // replies and 3 previews, 3 < 5 shows it; with 2 replies both previewed, it shows only if
    // onOpenReplies is set.
    if (static_cast<int64_t>(previews_) < c.replyCount || o.onOpenReplies) {
      link_ = true;
      auto open = o.onOpenReplies;
      auto* link = make<KvTap>([open] { if (open) open(); });
      link->get_style_context()->add_class("comment-replies-link");
      auto* l = make<KvLabel>("共 " + std::to_string(c.replyCount) + " 条回复 >", brand::kvSans(12, {KvRole::blue}));
      l->align(0);
      link->add(*l);
      box->pack_start(*link, false, false);
    }
    auto* raised = make<Gtk::EventBox>();
    raised->get_style_context()->add_class("kv-bg-raised");
    kv_style::setLocalCss(*raised, "border-radius: 8px");
    raised->add(*page_kit::padded(*box, 8, 8));
    raised->property_margin_top() = 6;
    col->pack_start(*raised, false, false);
  }
  show_all();
}

// ---- the page of one thread

_RepliesPage::_RepliesPage(PageContext ctx, int64_t rootId, std::string vid, int64_t uploaderId, bool allowComments,
                           std::optional<int64_t> focusId)
    : _RepliesPage(std::move(ctx), *make<Gtk::Box>(Gtk::ORIENTATION_VERTICAL), *page_kit::backBar("评论详情"), rootId,
                   std::move(vid), uploaderId, allowComments, focusId) {}

namespace {
KvPageOpts barOpts(Gtk::Widget& bar) {
  KvPageOpts o;
  o.appBar = &bar;
  return o;
}
}  // namespace

// The public constructor creates the body and the bar first and delegates here, because the
// scaffold base takes both and the page keeps references to them for later redraws.
_RepliesPage::_RepliesPage(PageContext ctx, Gtk::Box& body, Gtk::Widget& bar, int64_t rootId, std::string vid,
                           int64_t uploaderId, bool allowComments, std::optional<int64_t> focusId)
    : KvPageScaffold(body, barOpts(bar)), ctx_(std::move(ctx)), body_(body), bar_(bar), focus_(focusId) {
  get_style_context()->add_class("video-replies-page");
  state_ = RepliesState::create(nav::videoApi(), rootId, CommentsInputs{std::move(vid), uploaderId, allowComments, {}, {}});
  // Copies of this guard go into callbacks that may run after the page is gone; they must test it
  // before using any member.
  const WeakGuard alive = life_.guard();
  state_->hooks = comments_view::viewHooks(ctx_, *this, alive);
  // This is called from inside the state's remove(), which may itself be awaited by more() on this
  // page. Popping at idle lets those coroutines unwind before the page can be destroyed, and the
  // guard covers a page that has gone in the meantime.
  state_->onRootDeleted = [this, alive] {
    Glib::signal_idle().connect_once([this, alive] {
      if (alive) detach(ctx_.navigator().maybePop());
    });
  };
  state_->changed.connect([this] { redraw_.schedule(); });
  // There is no root and no error yet, so this first pass shows the spinner. The hooks and the
  // signal are connected before load(), so its first change is not missed.
  redraw();
  show_all();
  detach(state_->load());
}

// Running coroutines hold the state by shared pointer and can outlast the page, so the state must
// be told that its view has gone.
_RepliesPage::~_RepliesPage() { state_->unmount(); }

void _RepliesPage::redraw() {
  if (auto* title = page_kit::titleOf(bar_))
    title->set_text(state_->root() ? std::to_string(state_->root()->replyCount) + " 条回复" : "评论详情");
  if (!state_->root()) {
    // Replacing the body's child drops the list, so the pointer is cleared and a later redraw that
    // has a root builds a new one.
    list_ = nullptr;
    if (state_->error())
      page_kit::replace(body_, make<KvError>(state_->error()->message, [this] { detach(state_->load()); }));
    else
      page_kit::replace(body_, page_kit::spinner());
    return;
  }
  if (!list_) {
    list_ = make<lazy_list::LazyList>(0, [this](size_t i) { return row(i); }, 90);
    list_->setEndThreshold(200);
    // Reaching the end asks for the next page only while the last reply named one and no load is
    // running.
    list_->moreMayCome = [this] { return state_->hasMore() && !state_->loading(); };
    list_->reachedEnd.connect([this] { detach(state_->load()); });
    page_kit::replace(body_, list_);
  }
  // The order here is the contract with row(): root at 0, divider at 1, reply k at k + 2, and the
  // spinner last. With 3 replies and a load running there are 6 keys, and the spinner sits at 5,
  // which is 3 + 2.
  std::vector<lazy_list::RowKey> keys;
  // The version lets the list tell a changed row from an unchanged one under the same key. It
  // covers the values that votes and replies change; another drawn field that can change in place
  // must be added. The slashes keep 1 and 12 apart from 11 and 2.
  auto version = [](const VComment& c) {
    return std::hash<std::string>{}(std::to_string(c.likes) + "/" + std::to_string(c.myVote) + "/" +
                                    std::to_string(c.replyCount));
  };
  keys.push_back({"root", version(*state_->root())});
  keys.push_back({"divider", 0});
  for (const VComment& c : state_->items()) {
    // A digit follows the "r", so no comment's key can equal "root".
    std::string key = "r";
    key += std::to_string(c.id);
    keys.push_back({std::move(key), version(c)});
  }
  if (state_->loading()) keys.push_back({"spinner", 0});
  list_->setKeyedRows(std::move(keys));
}

Gtk::Widget* _RepliesPage::row(size_t i) {
  if (i == 1) {
    auto* line = make<Gtk::EventBox>();
    line->set_size_request(-1, 1);
    line->get_style_context()->add_class("kv-bg-hairline");
    line->show();
    return line;
  }
  // One past the last reply is the spinner, which redraw() adds only while loading; testing it
  // first keeps the i - 2 below within the items.
  const size_t n = state_->items().size();
  if (i == n + 2) {
    auto* spin = make<Gtk::Spinner>();
    spin->start();
    spin->set_size_request(18, 18);
    auto* padded = page_kit::padded(*spin, 16, 16);
    padded->show_all();
    return padded;
  }
  const VComment& c = i == 0 ? *state_->root() : state_->items()[i - 2];
  const int64_t id = c.id;
  CommentTileOpts o;
  // An empty focus equals no id, so nothing is highlighted without one.
  o.highlight = focus_ == id;
  o.nested = i != 0;
  // The lambdas hold the id or a copy, not the reference: appending a page may move the items in
  // memory.
  o.onVote = [this, id](int64_t v) { detach(state_->vote(id, v)); };
  VComment copy = c;
  o.onReply = [this, copy] { detach(state_->reply(copy)); };
  o.onMore = [this, id] { detach(more(id)); };
  return make<CommentTile>(ctx_, c, std::move(o));
}

// Handles the three actions replyMenu() can offer; a new one there needs a branch here, or picking
// it does nothing. No pick ends the flow.
Task<void> _RepliesPage::more(int64_t commentId) {
  const WeakGuard alive = life_.guard();
  Task<std::optional<comments_view::CommentPick>> picking =
      comments_view::pickCommentAction(ctx_, *this, state_, commentId, &replyMenu, alive);
  const std::optional<comments_view::CommentPick> picked = co_await std::move(picking);
  if (!picked) co_return;
  const auto& [c, pick] = *picked;
  if (pick == "copy") {
    clipboard::setText(c.text);
  } else if (pick == "delete") {
    // If this is the thread's root, the state calls onRootDeleted and the page closes.
    co_await state_->remove(c.id);
  } else if (pick == "report") {
    Task<void> flow = comments_view::reportComment(ctx_, *this, c.id, alive);
    co_await std::move(flow);
  }
}

}  // namespace video
