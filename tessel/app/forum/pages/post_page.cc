#include "app/forum/pages/post_page.h"

#include "app/forum/api.h"
#include "app/forum/nav.h"
#include "app/forum/pages/post_list.h"
#include "app/forum/post_tile.h"
#include "app/forum/view_reporter.h"
#include "runtime/navigator.h"
#include "shared/client/api_client.h"
#include "shared/common/common.h"
#include "shared/common/paged_list_view.h"
#include "shared/kit/kit_bits.h"
#include "shared/kit/kv_controls.h"
#include "shared/kit/page_kit.h"

namespace forum {

using page_kit::make;

PostPage::PostPage(PageContext ctx, std::string pid)
    : KvPageScaffold(*page_kit::column(), [] {
        KvPageOpts o;
        o.maxWidth = 1080;
        o.appBar = page_kit::backBar("帖子");
        return o;
      }()),
      ctx_(std::move(ctx)),
      body_(static_cast<Gtk::Box&>(body())) {
  get_style_context()->add_class("f-post-page");
  PostState::Hooks hooks;
  ApiClient* client = &ctx_.api();
  hooks.signedIn = [client] { return client->signedIn(); };
  hooks.deviceId = [] { return forumDeviceId(); };
  const WeakGuard alive = life_.guard();
  hooks.changed = [this, alive] {
    if (alive) redraw_.schedule();
  };
  state_ = PostState::create(nav::forumApi(), std::move(pid), std::move(hooks));
  redraw();
  show_all();
  detach(state_->load());
}

PostPage::~PostPage() { state_->close(); }

void PostPage::redraw() {
  const PostState& s = *state_;
  if (s.post()) {
    // The list stays while its pager does: it redraws itself on the pager's news.
    if (list_ && shownPager_ == s.pager().get()) {
      list_->view().rebuild();
      return;
    }
    page_kit::replace(body_, loaded());
    shownPager_ = s.pager().get();
    shownError_ = false;
    return;
  }
  list_ = nullptr;
  shownPager_ = nullptr;
  if (s.error()) {
    if (shownError_) return;
    shownError_ = true;
    std::weak_ptr<PostState> weak = state_;
    page_kit::replace(body_, common::videoErrorView(s.error(), [weak] {
                        if (auto st = weak.lock()) detach(st->retry());
                      }));
  } else {
    shownError_ = false;
    page_kit::replace(body_, page_kit::spinner());
  }
  body_.show_all();
}

Gtk::Widget* PostPage::loaded() {
  const PostState& s = *state_;
  std::vector<std::function<Gtk::Widget*()>> header;
  for (const FPostPtr& up : s.ancestors()) {
    header.push_back([this, up]() -> Gtk::Widget* {
      PostTileOpts o;
      o.threadLine = true;
      if (!up->unavailable) {
        PageContext ctx = ctx_;
        const std::string pid = up->pid;
        o.onTap = [ctx, pid] { nav::unawaitedOpen(nav::openPost(ctx, pid)); };
      }
      auto* tile = make<PostTile>(ctx_, up, o, states_.of(up->pid));
      tile->get_style_context()->add_class("f-post-ancestor");
      tile->show_all();
      return tile;
    });
  }
  header.push_back([this]() -> Gtk::Widget* {
    PostTileOpts o;
    o.detail = true;
    const WeakGuard alive = life_.guard();
    o.onChanged = [this, alive] {
      if (alive) redraw_.schedule();
    };
    o.onDeleted = [this, alive](const std::string&) {
      if (alive) closeRoute();
    };
    const FPostPtr& post = state_->post();
    auto* tile = make<PostTile>(ctx_, post, o, states_.of(post->pid));
    tile->get_style_context()->add_class("f-post-detail");
    tile->show_all();
    return tile;
  });
  header.push_back([this]() -> Gtk::Widget* {
    auto* col = page_kit::column(0);
    col->pack_start(*kvDivider(), Gtk::PACK_SHRINK);
    col->pack_start(*_sortRow(), Gtk::PACK_SHRINK);
    col->pack_start(*kvDivider(), Gtk::PACK_SHRINK);
    col->show_all();
    return col;
  });
  const std::string empty = s.post()->canReply ? "还没有人回复,来说第一句" : "还没有人回复";
  list_ = make<ForumPostList>(ctx_, s.pager(), std::move(header), empty);
  auto* col = page_kit::column(0);
  col->pack_start(*list_, Gtk::PACK_EXPAND_WIDGET);
  col->pack_start(*kvDivider(), Gtk::PACK_SHRINK);
  col->pack_start(*_replyBar(), Gtk::PACK_SHRINK);
  col->show_all();
  return col;
}

Gtk::Widget* PostPage::_sortRow() {
  auto* row = page_kit::row(4);
  row->set_margin_start(16);
  row->set_margin_end(8);
  auto* label = kit_bits::text("回复", 14, KvRole::secondary);
  row->pack_start(*label, Gtk::PACK_SHRINK);
  row->pack_start(*make<Gtk::Box>(), Gtk::PACK_EXPAND_WIDGET);
  for (const PostSort& sort : kPostSorts) {
    const bool on = state_->sort() == sort.value;
    auto* text = kit_bits::text(sort.label, 13.5, on ? KvRole::accent : KvRole::secondary, on ? 700 : 400, 1);
    text->set_margin_start(8);
    text->set_margin_end(8);
    text->set_margin_top(8);
    text->set_margin_bottom(8);
    const std::string value = sort.value;
    KvTap* tap = kit_bits::tap(*text, [this, value] { _setSort(value); }, on ? "f-sort-on" : "f-sort");
    row->pack_start(*tap, Gtk::PACK_SHRINK);
  }
  return row;
}

Gtk::Widget* PostPage::_replyBar() {
  const FPostPtr post = state_->post();
  const bool may = post->canReply;
  auto* row = page_kit::row(8);
  row->set_margin_start(16);
  row->set_margin_end(8);
  row->set_margin_top(8);
  row->set_margin_bottom(8);
  const std::string only = onlyMayReplyText(*post);
  auto* label = kit_bits::text(may ? "说点什么…" : only, 14, may ? KvRole::secondary : KvRole::tertiary, 400, 1);
  label->align(0);
  label->set_margin_start(14);
  label->set_margin_end(14);
  label->set_margin_top(10);
  label->set_margin_bottom(10);
  kit_bits::Framed::Look look;
  look.fill = KvRole::raised;
  look.line = KvRole::hairline;
  look.radius = 20;
  auto* field = make<kit_bits::Framed>(*label, look);
  const WeakGuard alive = life_.guard();
  PageContext ctx = ctx_;
  auto* tap = kit_bits::tap(*field, [this, alive, may, post, ctx, only] {
    if (!alive) return;
    if (may) detach(_reply(post));
    else ctx.snack("这条帖子" + only);
  }, "f-reply-field");
  row->pack_start(*tap, Gtk::PACK_EXPAND_WIDGET);
  KvIconButtonOpts o;
  o.tooltip = may ? "回复" : only;
  o.color = may ? KvInk(KvRole::accent) : KvInk(KvRole::tertiary);
  auto* send = make<KvIconButton>("send", [this, alive, post] {
    if (alive) detach(_reply(post));
  }, o);
  send->set_sensitive(may);
  send->get_style_context()->add_class("f-reply-send");
  row->pack_start(*send, Gtk::PACK_SHRINK);
  row->get_style_context()->add_class("f-reply-bar");
  return row;
}

void PostPage::_setSort(const std::string& sort) { state_->setSort(sort); }

Task<void> PostPage::_reply(FPostPtr post) {
  const WeakGuard alive = life_.guard();
  std::shared_ptr<PostState> state = state_;
  nav::ComposeArgs args;
  args.origin = post;
  args.replyToPid = post->pid;
  Task<FPostPtr> composing = nav::openCompose(ctx_, std::move(args));
  FPostPtr reply = co_await std::move(composing);
  if (!reply || !alive) co_return;
  state->addReply(std::move(reply));
}

void PostPage::closeRoute() {
  navigator::Navigator& nav = ctx_.navigator();
  if (nav.currentPage() == this) detach(nav.maybePop());
  else nav.removeRoute(*this);
}

}  // namespace forum
