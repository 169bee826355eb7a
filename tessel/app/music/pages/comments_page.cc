/*
 * Shows the comments of one track as two lists, hot and new, over a composer that both share. Each
 * CommentList joins a pager with the page's own notes on its comments: row versions, loaded
 * replies and replies being loaded. commentLoader feeds the pagers, and tile builds a row from a
 * pager item. Row actions are coroutines that look the comment up by id, change it and call
 * changed, which gives the row a new key. The page may close while such a coroutine waits, so each
 * holds a WidgetWatch and asks it before touching the page again.
 */
#include "app/music/pages/comments_page.h"

#include "app/music/api.h"
#include "app/music/common.h"
#include "app/music/nav.h"
#include "app/music/pages/browse_state.h"
#include "app/music/pages/page_frame.h"
#include "app/session.h"
#include "runtime/widget_watch.h"
#include "shared/common/common.h"
#include "shared/common/paged_list_view.h"
#include "shared/kit/brand.h"
#include "shared/kit/chat_avatar.h"
#include "shared/kit/kv_controls.h"
#include "shared/kit/kv_parts.h"
#include "shared/kit/kv_style.h"
#include "shared/kit/kv_text_area.h"
#include "shared/models/media_records.h"

namespace music {

// Searches the loaded items only, so null means the comment is not loaded or has been removed. The
// pointer leads into the pager's items: look it up again after a co_await, since a refresh may
// have replaced them.
MComment* CommentList::find(int64_t id) {
  for (MComment& c : pager->mutableItems())
    if (c.id == id) return &c;
  return nullptr;
}

// An edit in place leaves the id as it was, so the version is what makes the row key differ: the
// first change to comment 42 turns {"42", 0} into {"42", 1}. It rises before the touch, so a list
// redrawn by the touch already reads the new key.
void CommentList::changed(int64_t id) {
  ++versions[id];
  pager->touch();
}

namespace {
// pageNumberLoader wants a converter from the reply's item type to the pager's; here both are
// MComment.
MComment sameComment(const MComment& c) { return c; }

// A text with a coloured lead-in before it (none when empty).
Gtk::Widget* lead(const std::string& head, KvRole color, const std::string& text, double size) {
  auto* row = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 2);
  if (!head.empty()) {
    auto* h = Gtk::make_managed<KvLabel>(head, brand::kvSans(size, {color}));
    // Keeps the lead-in beside the first line when the text wraps.
    h->set_valign(Gtk::ALIGN_START);
    h->get_style_context()->add_class("music-comment-lead");
    row->pack_start(*h, false, false);
  }
  auto* t = Gtk::make_managed<KvLabel>(text, brand::kvSans(size, {KvRole::ink, 400, 1.5}));
  t->set_line_wrap(true);
  t->align(0);
  t->get_style_context()->add_class("music-comment-text");
  row->pack_start(*t, true, true);
  return row;
}
}  // namespace

// The two sorts page differently. "hot" counts pages and goes on while the reply says has_more;
// any other value is loaded as "new", which follows the cursor given in the reply. The loaders
// keep a bare pointer to the client, which is sound because nav keeps it for the whole run.
CursorPager<MComment>::Loader commentLoader(std::string tid, std::string sort) {
  MusicApi* api = &nav::musicApi();
  if (sort == "hot")
    return pageNumberLoader<MComment, MComment>(
        [api, tid](int64_t page) { return api->comments(tid, "hot", std::nullopt, page); }, &sameComment);
  return [api, tid](std::optional<std::string> cursor) -> Task<CursorPager<MComment>::Reply> {
    Task<VPage<MComment>> loading = api->comments(tid, "new", cursor);
    VPage<MComment> got = co_await std::move(loading);
    CursorPager<MComment>::Reply out;
    out.extra = got.raw;
    out.items = std::move(got.items);
    out.next = got.nextCursor;
    co_return out;
  };
}

MusicCommentsPage::MusicCommentsPage(const PageContext& ctx, TrackRef track)
    : Gtk::Box(Gtk::ORIENTATION_VERTICAL), ctx_(ctx), track_(std::move(track)) {
  get_style_context()->add_class("music-comments-page");
  // An empty record stands in for a null track, so the code below can read the id, title and
  // comment count without testing for null.
  if (!track_) track_ = std::make_shared<MTrack>();
  hot_ = std::make_shared<CommentList>();
  new_ = std::make_shared<CommentList>();
  hot_->pager = CursorPager<MComment>::create(commentLoader(track_->tid, "hot"));
  new_->pager = CursorPager<MComment>::create(commentLoader(track_->tid, "new"));
  auto* body = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL);
  tabs_ = Gtk::make_managed<KvTabBar>(std::vector<std::string>{"热评", "最新"}, 0, [this](int i) { selectTab(i); });
  body->pack_start(*tabs_, false, false);
  stack_ = Gtk::make_managed<Gtk::Stack>();
  stack_->add(*listView(hot_), "hot");
  stack_->add(*listView(new_), "new");
  body->pack_start(*stack_, true, true);
  // The composer at the page's foot.
  auto* composer = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 4);
  composer->get_style_context()->add_class("music-comment-composer");
  composer->get_style_context()->add_class("kv-bg-surface");
  composer->pack_start(*kvDivider(), false, false);
  // Left empty here, like sendSlot_ below: drawComposer fills both.
  replyLine_ = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 4);
  replyLine_->set_margin_start(14);
  composer->pack_start(*replyLine_, false, false);
  auto* row = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 8);
  row->set_margin_start(14);
  row->set_margin_end(8);
  row->set_margin_bottom(8);
  input_ = Gtk::make_managed<KvTextArea>("说点什么", KvTextAreaOpts{.lines = 1, .maxLines = 4, .maxChars = 300});
  input_->get_style_context()->add_class("music-comment-input");
  row->pack_start(*input_, true, true);
  sendSlot_ = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL);
  // Holds the send button at the bottom while the input grows to its four lines.
  sendSlot_->set_valign(Gtk::ALIGN_END);
  row->pack_start(*sendSlot_, false, false);
  composer->pack_start(*row, false, false);
  body->pack_start(*composer, false, false);
  Gtk::Widget* bar = mFrame(*this, "评论", {}, *body);
  // The track under the title, in the bar.
  KvLabel* sub = mText(track_->title, 11, true, 1);
  sub->get_style_context()->add_class("music-comments-track");
  mUnderTitle(*bar, *sub);
  // Has to follow the creation of replyLine_, input_ and sendSlot_, since it uses all three.
  drawComposer();
  // Both lists start loading now, so changing tabs only has to switch the stack.
  detach(hot_->pager->refresh());
  detach(new_->pager->refresh());
}

// Row handlers and running coroutines can hold a list beyond the page's life, so the pagers are
// disposed here and not left to the last reference.
MusicCommentsPage::~MusicCommentsPage() {
  hot_->pager->dispose();
  new_->pager->dispose();
}

void MusicCommentsPage::selectTab(int i) {
  tab_ = i;
  // send also calls this, not just the tab bar, so the bar has to be brought along. The names
  // below must match those given to the stack in the constructor.
  tabs_->setSelected(i);
  stack_->set_visible_child(i == 0 ? "hot" : "new");
}

void MusicCommentsPage::startReply(const MComment& c) {
  // Kept as a copy: the composer needs the name and send needs the id, even if a refresh has
  // dropped the comment from its list.
  replyTo_ = c;
  drawComposer();
}

void MusicCommentsPage::stopReply() {
  replyTo_.reset();
  drawComposer();
}

// Rebuilds the reply line and the send slot from replyTo_ and sending_, so call it after changing
// either. Of the input only the hint is set, which leaves a draft in place.
void MusicCommentsPage::drawComposer() {
  kvClear(*replyLine_);
  if (replyTo_) {
    auto* who = mText("回复 " + replyTo_->user.name, 12, true, 1);
    who->get_style_context()->add_class("music-reply-line");
    replyLine_->pack_start(*who, false, true);
    auto* close = Gtk::make_managed<KvIconButton>("close", [this] { stopReply(); },
                                                  KvIconButtonOpts{.tooltip = "不回复了", .size = 16});
    close->get_style_context()->add_class("music-reply-stop");
    replyLine_->pack_start(*close, false, false);
  }
  input_->setHint(replyTo_ ? "回复 " + replyTo_->user.name : "说点什么");
  kvClear(*sendSlot_);
  // The spinner takes the button's place, so there is nothing to press while a comment is on its
  // way.
  if (sending_) {
    auto* spin = Gtk::make_managed<Gtk::Spinner>();
    spin->start();
    spin->set_size_request(20, 20);
    sendSlot_->pack_start(*spin, false, false);
  } else {
    auto* go = Gtk::make_managed<KvIconButton>("send", [this] { detach(send()); },
                                               KvIconButtonOpts{.tooltip = "发送", .color = KvRole::accent});
    go->get_style_context()->add_class("music-comment-send");
    sendSlot_->pack_start(*go, false, false);
  }
  // GTK widgets start hidden, and these are often added after the page itself has been shown.
  replyLine_->show_all();
  sendSlot_->show_all();
}

Task<void> MusicCommentsPage::send() {
  const std::string text = trimmed(input_->text());
  if (text.empty() || sending_) co_return;
  // Created before the first co_await, because the page may be destroyed during any of them.
  const WidgetWatch watch(*this);
  Task<bool> signing = session::ensureLoggedIn(ctx_);
  if (!co_await std::move(signing) || !watch.shown()) co_return;
  // Set after the sign-in, so that a refused one leaves the send button as it was.
  sending_ = true;
  drawComposer();
  try {
    // With no reply target the parent stays empty and the comment is posted to the track itself.
    const std::optional<int64_t> parent = replyTo_ ? std::optional<int64_t>(replyTo_->id) : std::nullopt;
    Task<MComment> call = nav::musicApi().comment(track_->tid, text, parent);
    co_await std::move(call);
    if (!watch.shown()) co_return;
    input_->setText("");
    replyTo_.reset();
    // The record is shared, so others holding the same TrackRef see the raised count too, such as
    // 12 becoming 13.
    track_->comments += 1;
    // Local copies keep both pagers alive through the two refreshes, even if the page and its
    // members go away in between.
    auto latest = new_->pager, popular = hot_->pager;
    Task<void> a = latest->refresh();
    co_await std::move(a);
    Task<void> b = popular->refresh();
    co_await std::move(b);
    if (watch.shown()) selectTab(1);
  } catch (...) {
    // A failed post lands here before the input is cleared, so the text and the reply target
    // remain for another try.
    if (Gtk::Widget* w = watch.shown()) common::vToast(*w, std::current_exception());
  }
  // Success and failure both pass through here to bring the send button back; the early return
  // above is taken only when the page is gone.
  if (watch.shown()) {
    sending_ = false;
    drawComposer();
  }
}

Gtk::Widget* MusicCommentsPage::listView(std::shared_ptr<CommentList> list) {
  PagedListOpts o;
  o.emptyText = "还没有人评论,来说第一句";
  // The view's callbacks do not keep the list alive; hot_ and new_ own it.
  std::weak_ptr<CommentList> weak = list;
  // Keyed by id and not by index, so a row stays itself when a deletion moves it up.
  o.itemKey = [weak](size_t i) {
    auto l = weak.lock();
    const int64_t id = l->pager->items().at(i).id;
    return lazy_list::RowKey{std::to_string(id), l->versions[id]};
  };
  o.itemBuilder = [this, weak](size_t i) -> Gtk::Widget* {
    auto l = weak.lock();
    return tile(l, l->pager->items().at(i));
  };
  return Gtk::make_managed<PagedListView>(list->pager, o);
}

// Builds one row from the comment's present state. The handlers capture the list and the id, or a
// copy, but never `c` itself, which lies in the pager and may have moved by the time of a tap.
Gtk::Widget* MusicCommentsPage::tile(std::shared_ptr<CommentList> list, const MComment& c) {
  auto* row = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 10);
  row->get_style_context()->add_class("music-comment-tile");
  row->set_margin_start(16);
  row->set_margin_end(16);
  row->set_margin_top(10);
  row->set_margin_bottom(6);
  auto* avatar = Gtk::make_managed<chat::ChatAvatar>(c.user.name, nav::musicResolve(c.user.avatar), 34);
  avatar->set_valign(Gtk::ALIGN_START);
  row->pack_start(*avatar, false, false);
  auto* col = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 4);
  col->pack_start(*mText(c.user.name, 12, true, 1), false, false);
  col->pack_start(*lead(c.replyTo ? "回复 @" + c.replyTo->name + ":" : "", KvRole::blue, c.text, 14), false, false);
  // Meta row: time, reply, like, more.
  auto* meta = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 12);
  meta->pack_start(*Gtk::make_managed<KvLabel>(models::vAgo(c.createdAt), brand::kvSans(11, {KvRole::tertiary})), false, false);
  const MComment copy = c;
  auto* reply = Gtk::make_managed<KvTap>([this, copy] { startReply(copy); });
  reply->add(*Gtk::make_managed<KvLabel>("回复", brand::kvSans(11, {KvRole::secondary})));
  reply->get_style_context()->add_class("music-comment-reply");
  meta->pack_start(*reply, false, false);
  const int64_t id = c.id;
  auto* like = Gtk::make_managed<KvTap>([this, list, id] { detach(this->like(list, id)); });
  like->get_style_context()->add_class("music-comment-like");
  auto* likeRow = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 3);
  likeRow->pack_start(*Gtk::make_managed<KvIcon>(c.liked ? "favorite" : "favorite_border", 14,
                                                 c.liked ? KvInk(KvRole::accent) : KvInk(KvRole::secondary)),
                      false, false);
  // Below one like the label is a word instead of a number.
  auto* count = Gtk::make_managed<KvLabel>(c.likes < 1 ? "赞" : models::vCount(c.likes),
                                           brand::kvSans(11, {c.liked ? KvInk(KvRole::accent) : KvInk(KvRole::secondary)}));
  count->get_style_context()->add_class("music-comment-likes");
  likeRow->pack_start(*count, false, false);
  like->add(*likeRow);
  meta->pack_start(*like, false, false);
  auto* more = Gtk::make_managed<KvIconButton>("more_horiz", [this, list, id] { detach(commentMenu(list, id)); },
                                               KvIconButtonOpts{.tooltip = "更多", .color = KvRole::tertiary, .size = 16});
  more->get_style_context()->add_class("music-comment-more");
  meta->pack_end(*more, false, false);
  col->pack_start(*meta, false, false);
  // Replies: the loaded ones once loaded, else those the comment carries.
  auto loaded = list->loadedReplies.find(id);
  // A reference to whichever vector applies, without copying; it is used only while the row is
  // being built.
  const std::vector<MComment>& shown = loaded != list->loadedReplies.end() ? loaded->second : c.replies;
  if (!shown.empty()) {
    auto* box = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 4);
    box->get_style_context()->add_class("music-comment-replies");
    box->get_style_context()->add_class("kv-bg-raised");
    kv_style::setLocalCss(*box, "border-radius: 8px; padding: 8px;");
    for (const MComment& r : shown) {
      Gtk::Widget* l = lead(r.user.name + ":", KvRole::secondary, r.text, 13);
      box->pack_start(*l, false, false);
    }
    col->pack_start(*box, false, false);
  }
  // With 5 replies in all and 2 carried by the comment, the row offers the rest; once 5 are loaded
  // the link goes. The label gives the total, 5, not the 3 still hidden.
  if (static_cast<int64_t>(shown.size()) < c.replyCount) {
    // While replies load, the spinner replaces the link, so a second tap cannot start the same
    // load.
    if (list->loadingReplies.contains(id)) {
      auto* spin = Gtk::make_managed<Gtk::Spinner>();
      spin->start();
      spin->set_size_request(14, 14);
      spin->set_halign(Gtk::ALIGN_START);
      col->pack_start(*spin, false, false);
    } else {
      auto* expand = Gtk::make_managed<KvTap>([this, list, id] { detach(loadReplies(list, id)); });
      expand->add(*Gtk::make_managed<KvLabel>("展开 " + std::to_string(c.replyCount) + " 条回复",
                                              brand::kvSans(11, {KvRole::blue})));
      expand->get_style_context()->add_class("music-comment-expand");
      expand->set_halign(Gtk::ALIGN_START);
      col->pack_start(*expand, false, false);
    }
  }
  row->pack_start(*col, true, true);
  row->show_all();
  return row;
}

Task<void> MusicCommentsPage::like(std::shared_ptr<CommentList> list, int64_t id) {
  const WidgetWatch watch(*this);
  Task<bool> signing = session::ensureLoggedIn(ctx_);
  // The comment is looked up again because the list may have changed during the sign-in.
  if (!co_await std::move(signing) || !watch.shown() || !list->find(id)) co_return;
  try {
    // Asks for the opposite of the state held now, read after the sign-in and not at the tap.
    Task<MLiked> call = nav::musicApi().likeComment(id, !list->find(id)->liked);
    const MLiked got = co_await std::move(call);
    MComment* c = list->find(id);
    if (!watch.shown() || !c) co_return;
    // Both values come from the reply instead of being counted up here, so likes by others are
    // taken in as well.
    c->liked = got.liked;
    c->likes = got.likes;
    list->changed(id);
  } catch (...) {
    if (Gtk::Widget* w = watch.shown()) common::vToast(*w, std::current_exception());
  }
}

Task<void> MusicCommentsPage::loadReplies(std::shared_ptr<CommentList> list, int64_t id) {
  const WidgetWatch watch(*this);
  // Marked before changed is called, so that the rebuilt row finds the mark and shows the spinner.
  list->loadingReplies.insert(id);
  list->changed(id);
  try {
    Task<VPage<MComment>> call = nav::musicApi().commentReplies(id);
    VPage<MComment> got = co_await std::move(call);
    // From here on tile shows these in place of the replies the comment carried.
    if (watch.shown()) list->loadedReplies[id] = std::move(got.items);
  } catch (...) {
    if (Gtk::Widget* w = watch.shown()) common::vToast(*w, std::current_exception());
  }
  // Cleared after success and failure alike, or the spinner would stay; after a failure the link
  // returns. The list is held by the parameter, so this works even when the page is gone.
  list->loadingReplies.erase(id);
  if (watch.shown()) list->changed(id);
}

Task<void> MusicCommentsPage::commentMenu(std::shared_ptr<CommentList> list, int64_t id) {
  const WidgetWatch watch(*this);
  const MComment* c = list->find(id);
  if (!c) co_return;
  // Read out before the menu is awaited, since `c` may not survive the wait.
  const bool mine = c->mine;
  Task<std::optional<std::string>> sheet =
      mMenu(*this, {mine ? MMenuRow{"delete", "删除", "delete"} : MMenuRow{"report", "举报", "flag"}});
  const std::optional<std::string> key = co_await std::move(sheet);
  Gtk::Widget* shown = watch.shown();
  // No key means the menu was closed without a choice.
  if (!key || !shown) co_return;
  if (*key == "report") {
    detach(common::reportSheet(*shown, std::to_string(id), "comment"));
    co_return;
  }
  common::ConfirmOpts o;
  o.ok = "删除";
  o.danger = true;
  Task<bool> asking = common::vConfirm(*shown, "删除这条评论?", o);
  if (!co_await std::move(asking) || !watch.shown()) co_return;
  try {
    Task<Json> call = nav::musicApi().deleteComment(id);
    co_await std::move(call);
    // The row goes only after the call has succeeded, and by id, since its index may have shifted
    // while the dialog was open.
    if (watch.shown()) list->pager->removeWhere([id](const MComment& m) { return m.id == id; });
  } catch (...) {
    if (Gtk::Widget* w = watch.shown()) common::vToast(*w, std::current_exception());
  }
}

}  // namespace music
