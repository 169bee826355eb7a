#include "app/forum/pages/profile_page.h"

#include "app/destinations.h"
#include "app/forum/api.h"
#include "app/forum/common.h"
#include "app/forum/nav.h"
#include "app/forum/post_tile.h"
#include "app/session.h"
#include "shared/client/api_client.h"
#include "shared/common/common.h"
#include "shared/common/paged_list_view.h"
#include "shared/kit/brand.h"
#include "shared/kit/kit_bits.h"
#include "shared/kit/kv_controls.h"
#include "shared/kit/kv_parts.h"
#include "shared/kit/page_kit.h"

namespace forum {

const char* const ForumProfilePage::kTabs[4] = {"posts", "replies", "media", "likes"};

namespace {

const char* const kTabLabels[4] = {"帖子", "回复", "媒体", "喜欢"};

KvPageOpts profileOpts() {
  KvPageOpts o;
  o.maxWidth = 1080;
  o.appBar = page_kit::backBar("主页");
  return o;
}

Gtk::Button* iconButton(const std::string& icon, const std::string& label, const std::string& kind,
                        std::function<void()> onTap) {
  Gtk::Button* b = kvButton(label, kind, std::move(onTap));
  if (icon.empty()) return b;
  auto* inside = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 6);
  inside->set_halign(Gtk::ALIGN_CENTER);
  inside->pack_start(*Gtk::make_managed<KvIcon>(icon, 18, KvRole::ink), Gtk::PACK_SHRINK);
  inside->pack_start(*kit_bits::text(label, 14, KvRole::ink, 500, 1), Gtk::PACK_SHRINK);
  if (Gtk::Widget* old = b->get_child()) b->remove(), delete old;
  b->add(*inside);
  return b;
}

}  // namespace

ForumProfilePage::ForumProfilePage(PageContext ctx, int64_t uid)
    : KvPageScaffold(*page_kit::column(), profileOpts()),
      ctx_(std::move(ctx)),
      uid_(uid),
      body_(static_cast<Gtk::Box&>(body())) {
  get_style_context()->add_class("forum-profile");
  ForumApi& api = nav::forumApi();
  for (const char* key : kTabs) {
    const std::string tab = key;
    pagers_[tab] = forumCursorPager<FTimelineItem>(
        [&api, uid, tab](std::optional<std::string> c) { return api.userPosts(uid, c, tab); });
  }
  tabSlot_ = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 0);
  content_ = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 0);
  body_.pack_start(*tabSlot_, Gtk::PACK_SHRINK);
  body_.pack_start(*content_, Gtk::PACK_EXPAND_WIDGET);
  // The profile and the first page of posts together.
  detach(_load());
  detach(pagers_.at("posts")->refresh());
  redraw();
  show_all();
}

ForumProfilePage::~ForumProfilePage() {
  *alive_ = false;
  for (auto& [key, pager] : pagers_) pager->dispose();
}

bool ForumProfilePage::_isMe() const {
  const auto& me = session::rootApi().userId();
  return me && *me == uid_;
}

std::string ForumProfilePage::_emptyOf(const std::string& key) const {
  if (key == "replies") return "还没有回复过别人";
  if (key == "media") return "还没有发过带图的帖子";
  if (key == "likes") return _isMe() ? "你还没有赞过谁" : "他还没有赞过谁";
  return _isMe() ? "你还没有发过帖" : "他还没有发过帖";
}

Task<void> ForumProfilePage::_load() {
  std::shared_ptr<bool> alive = alive_;
  Task<FProfile> loading = nav::forumApi().profile(uid_);
  try {
    FProfile got = co_await std::move(loading);
    if (!*alive) co_return;
    profile_ = std::move(got);
  } catch (...) {
    if (!*alive) co_return;
    error_ = std::current_exception();
  }
  redraw();
}

void ForumProfilePage::_onTab(int i) {
  if (i < 0 || i >= 4) return;
  tab_ = i;
  if (tabs_) tabs_->setSelected(i);
  if (stack_) stack_->set_visible_child(kTabs[i]);
  // The tab bar does not animate: a reported selection has settled.
  const auto& pager = pagers_.at(kTabs[i]);
  if (!pager->loaded() && !pager->loading()) detach(pager->refresh());
}

void ForumProfilePage::redraw() {
  if (KvLabel* t = page_kit::titleOf(*this)) t->set_text(profile_ ? profile_->user.name : "主页");
  if (!profile_) {
    kvClear(*content_);
    content_->pack_start(*FPending(error_, [this] {
      redraw();
      detach(_load());
    }),
                   Gtk::PACK_EXPAND_WIDGET);
    content_->show_all();
    return;
  }
  if (stack_) {
    // The header sits in the posts list, which draws it again on its next turn (a tile
    // of the header may be the caller).
    pagers_.at("posts")->touch();
    return;
  }
  kvClear(*content_);
  tabs_ = Gtk::make_managed<KvTabBar>(std::vector<std::string>(std::begin(kTabLabels), std::end(kTabLabels)), tab_,
                                      [this](int i) { _onTab(i); });
  tabSlot_->pack_start(*tabs_, Gtk::PACK_SHRINK);
  tabSlot_->show_all();
  stack_ = Gtk::make_managed<Gtk::Stack>();
  for (const char* key : kTabs) {
    ForumTimelineOpts o;
    o.emptyText = _emptyOf(key);
    if (std::string(key) == "posts") o.header = {[this] { return _header(); }};
    auto* timeline = Gtk::make_managed<ForumTimeline>(ctx_, pagers_.at(key), std::move(o));
    if (std::string(key) == "posts") posts_ = timeline;
    stack_->add(*timeline, key);
  }
  content_->pack_start(*stack_, Gtk::PACK_EXPAND_WIDGET);
  content_->show_all();
  stack_->set_visible_child(kTabs[tab_]);
}

Gtk::Widget* ForumProfilePage::_stat(int64_t count, const std::string& label, std::function<void()> action) {
  auto* pair = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 4);
  pair->get_style_context()->add_class("f-profile-stat");
  auto* n = Gtk::make_managed<KvLabel>(std::to_string(count),
                                       brand::kvTabular({.color = KvRole::ink, .fontSize = 15, .fontWeight = 700}));
  n->get_style_context()->add_class("f-stat-count");
  pair->pack_start(*n, Gtk::PACK_SHRINK);
  pair->pack_start(*kit_bits::text(label, 12.5, KvRole::secondary), Gtk::PACK_SHRINK);
  if (!action) return pair;
  return kit_bits::tap(*pair, std::move(action), "f-stat-" + label);
}

Gtk::Widget* ForumProfilePage::_header() {
  const FProfile& p = *profile_;
  auto* col = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 10);
  col->get_style_context()->add_class("f-profile-header");
  auto* rows = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 10);
  rows->set_margin_start(16);
  rows->set_margin_end(16);
  rows->set_margin_top(16);
  // 1. Who.
  auto* who = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 12);
  KvImageOpts round;
  round.circle = true;
  who->pack_start(*Gtk::make_managed<KvImage>(nav::forumResolve(p.user.avatar), p.user.name, 64, round), Gtk::PACK_SHRINK);
  auto* names = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 4);
  names->set_valign(Gtk::ALIGN_CENTER);
  auto* nameRow = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 8);
  nameRow->pack_start(*kit_bits::text(p.user.name, 18, KvRole::ink, 700, 1), Gtk::PACK_SHRINK);
  if (p.followsYou) {
    auto* badge = Gtk::make_managed<VTag>("关注了你");
    badge->get_style_context()->add_class("f-follows-you");
    badge->set_valign(Gtk::ALIGN_CENTER);
    nameRow->pack_start(*badge, Gtk::PACK_SHRINK);
  }
  names->pack_start(*nameRow, Gtk::PACK_SHRINK);
  if (p.user.username && !p.user.username->empty())
    names->pack_start(*kit_bits::text("@" + *p.user.username, 13, KvRole::secondary, 400, 1), Gtk::PACK_SHRINK);
  who->pack_start(*names, Gtk::PACK_EXPAND_WIDGET);
  rows->pack_start(*who, Gtk::PACK_SHRINK);
  // 2. Bio, 3. join time.
  if (!p.bio.empty()) {
    KvTextOpts bio;
    bio.color = KvRole::ink;
    bio.height = 1.5;
    auto* l = Gtk::make_managed<KvLabel>(p.bio, brand::ui(14, bio));
    l->set_line_wrap(true);
    l->set_xalign(0);
    rows->pack_start(*l, Gtk::PACK_SHRINK);
  }
  if (p.joinedAt) {
    auto* join = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 4);
    join->pack_start(*Gtk::make_managed<KvIcon>("schedule", 14, KvRole::secondary), Gtk::PACK_SHRINK);
    join->pack_start(*kit_bits::text(common::vDateTime(*p.joinedAt) + " 加入", 12.5, KvRole::secondary), Gtk::PACK_SHRINK);
    rows->pack_start(*join, Gtk::PACK_SHRINK);
  }
  // 4. Counts.
  auto* counts = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 20);
  PageContext ctx = ctx_;
  const int64_t uid = uid_;
  counts->pack_start(*_stat(p.following, "关注", [ctx, uid] { nav::unawaitedOpen(nav::openFollowList(ctx, uid, "following")); }),
                     Gtk::PACK_SHRINK);
  counts->pack_start(*_stat(p.fans, "粉丝", [ctx, uid] { nav::unawaitedOpen(nav::openFollowList(ctx, uid, "followers")); }),
                     Gtk::PACK_SHRINK);
  counts->pack_start(*_stat(p.posts, "帖子", {}), Gtk::PACK_SHRINK);
  rows->pack_start(*counts, Gtk::PACK_SHRINK);
  // 5. Actions.
  auto* actions = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 10);
  actions->set_homogeneous(true);
  if (_isMe()) {
    Gtk::Button* settings = iconButton("tune", "论坛设置", "outlined", [ctx] { nav::unawaitedOpen(nav::openForumSettings(ctx)); });
    settings->get_style_context()->add_class("f-profile-settings");
    actions->pack_start(*settings, Gtk::PACK_EXPAND_WIDGET);
  } else {
    Gtk::Button* follow = kvButton(p.followed ? "已关注" : "+ 关注", p.followed ? "outlined" : "filled",
                                   [this] { detach(_toggleFollow()); });
    follow->get_style_context()->add_class("f-profile-follow");
    follow->set_sensitive(!busy_);
    actions->pack_start(*follow, Gtk::PACK_EXPAND_WIDGET);
    Gtk::Button* message = iconButton("chat_bubble_outline", "发消息", "outlined", [this] { detach(_message()); });
    message->get_style_context()->add_class("f-profile-message");
    actions->pack_start(*message, Gtk::PACK_EXPAND_WIDGET);
  }
  rows->pack_start(*actions, Gtk::PACK_SHRINK);
  col->pack_start(*rows, Gtk::PACK_SHRINK);
  // 6. The pinned post.
  if (p.pinned) {
    col->pack_start(*kvDivider(), Gtk::PACK_SHRINK);
    PostTileOpts t;
    t.showActions = true;
    t.onChanged = [this] { redraw(); };
    t.onDeleted = [this](const std::string&) { detach(_load()); };
    if (!p.pinned->unavailable) {
      const std::string pid = p.pinned->pid;
      t.onTap = [ctx, pid] { nav::unawaitedOpen(nav::openPost(ctx, pid)); };
    }
    // The header is built again on each of the list's turns: the tile's busy flag and
    // last vote stay with the page.
    auto* tile = Gtk::make_managed<PostTile>(ctx_, p.pinned, std::move(t), pinnedStates_.of(p.pinned->pid));
    tile->get_style_context()->add_class("f-profile-pinned");
    col->pack_start(*tile, Gtk::PACK_SHRINK);
  }
  col->pack_start(*kvDivider(), Gtk::PACK_SHRINK);
  col->show_all();
  return col;
}

Task<void> ForumProfilePage::_toggleFollow() {
  std::shared_ptr<bool> alive = alive_;
  PageContext ctx = ctx_;
  Task<bool> signing = session::ensureLoggedIn(ctx);
  const bool in = co_await std::move(signing);
  if (!in || !*alive || !profile_ || busy_) co_return;
  const FProfile before = *profile_;
  busy_ = true;
  redraw();
  std::exception_ptr other;
  try {
    Task<Json> call = nav::forumApi().follow(uid_, !before.followed);
    const Json reply = co_await std::move(call);
    if (*alive) {
      const FFollowReply r = FFollowReply::of(reply);
      profile_ = before.copyWith(r.fans, r.followed);
    }
  } catch (const ApiException& e) {
    if (*alive) common::fToast(*this, e.message);
  } catch (...) {
    other = std::current_exception();
  }
  if (*alive) {
    busy_ = false;
    redraw();
  }
  if (other) std::rethrow_exception(other);
}

Task<void> ForumProfilePage::_message() {
  std::shared_ptr<bool> alive = alive_;
  PageContext ctx = ctx_;
  Task<bool> signing = session::ensureLoggedIn(ctx);
  const bool in = co_await std::move(signing);
  if (!in || !*alive) co_return;
  if (!ctx.dest().chat.openPrivateWith) co_return;
  Task<void> opening = ctx.dest().chat.openPrivateWith(ctx, uid_);
  co_await std::move(opening);
}

}  // namespace forum
