/*
 * Shows the call history and lets a row ring the peer back or open the private chat. The page
 * keeps no records of its own: it starts a load on the shared state object, and each change signal
 * leads to redraw(), which picks one of four views and rebuilds the body only when that pick
 * changes. List rows are made on demand from the raw records. A call-back runs as a detached task
 * that asks for permission first and then hands over to the call controller.
 */
#include "app/chat/calls/calls_page.h"

#include "app/chat/calls/call_controller.h"
#include "app/chat/conversation/chat_page.h"
#include "app/chat/store.h"
#include "runtime/lazy_list.h"
#include "shared/kit/chat_avatar.h"
#include "shared/kit/kit_bits.h"
#include "shared/kit/kv_controls.h"
#include "shared/kit/kv_parts.h"
#include "shared/kit/kv_pull_refresh.h"
#include "shared/kit/page_kit.h"
#include "shared/start/permission_helper.h"

namespace chat {

using namespace page_kit;
using kit_bits::text;

namespace {

// One record: avatar, name (red when missed), the arrow and label, and the call-back.
Gtk::Widget* recordRow(const CallRow& r, std::function<void()> callBack, std::function<void()> openChat) {
  const KvInk tone = r.missed ? KvInk(KvRole::red) : KvInk(KvRole::secondary);
  auto* line = page_kit::row(12);
  line->get_style_context()->add_class("call-row");
  line->set_margin_start(16);
  line->set_margin_end(8);
  line->set_margin_top(8);
  line->set_margin_bottom(8);
  auto* avatar = Gtk::make_managed<ChatAvatar>(r.name, r.avatar, 44);
  avatar->set_valign(Gtk::ALIGN_CENTER);
  line->pack_start(*avatar, false, false);
  auto* words = column(3);
  words->set_valign(Gtk::ALIGN_CENTER);
  auto* name = text(r.name, 15, r.missed ? KvInk(KvRole::red) : KvInk(KvRole::ink), 500);
  name->oneLine();
  name->set_halign(Gtk::ALIGN_START);
  words->pack_start(*name, false, false);
  auto* sub = page_kit::row(4);
  sub->pack_start(*Gtk::make_managed<KvIcon>(r.outgoing ? "call_made" : "call_received", 14, tone), false, false);
  auto* label = text(r.subtitle, 12, KvRole::secondary);
  label->oneLine();
  label->set_halign(Gtk::ALIGN_START);
  sub->pack_start(*label, true, true);
  words->pack_start(*sub, false, false);
  line->pack_start(*words, true, true);
  KvIconButtonOpts o;
  o.tooltip = r.video ? "视频回拨" : "回拨";
  o.color = KvRole::accent;
  o.size = 22;
  auto* back = Gtk::make_managed<KvIconButton>(r.video ? "videocam" : "call", std::move(callBack), o);
  // The outlined glyphs of the same names.
  back->icon().get_style_context()->remove_class("kv-icon");
  back->icon().get_style_context()->add_class("kv-icon-outlined");
  back->set_valign(Gtk::ALIGN_CENTER);
  line->pack_start(*back, false, false);
  auto* tapRow = kit_bits::rowTap(*line, std::move(openChat));
  tapRow->show_all();
  return tapRow;
}

}  // namespace

CallsPage::CallsPage(const PageContext& ctx, CallController& calls)
    : KvPageScaffold(*column(), [] {
        KvPageOpts o;
        o.appBar = backBar("通话记录");
        o.maxWidth = 720;
        return o;
      }()),
      ctx_(ctx),
      calls_(calls),
      state_(CallsState::create(ChatStore::instance())),
      body_(static_cast<Gtk::Box&>(body())) {
  get_style_context()->add_class("calls-page");
  state_->changed.connect([this] { redraw(); });
  // Runs before the load so that the body is filled at once: shown_ starts as none, which differs
  // from every view redraw() can pick.
  redraw();
  ::detach(state_->load());
}

// A running load() holds a shared pointer to the state, which can therefore outlive the page,
// while the changed handler holds a bare this.
CallsPage::~CallsPage() { state_->unmount(); }

bool CallsPage::on_key_press_event(GdkEventKey* e) {
  if (pull_ != nullptr && pull_->handleKey(e)) return true;
  return KvPageScaffold::on_key_press_event(e);
}

Task<void> CallsPage::callBack(CallRow r) {
  if (!r.peerId) co_return;
  // The page can be destroyed during either wait below, so the guard is tested before a member is
  // used again.
  const WeakGuard guard = life_.guard();
  const bool agreed = co_await PermissionRationale::ensureCall(*this, r.video);
  if (!agreed || !guard) co_return;
  const bool started = co_await calls_.start(*r.peerId, r.name, r.avatar, r.video);
  if (!started && guard) ctx_.snack("正在通话中,先挂掉这一通", 4000);
}

void CallsPage::redraw() {
  const auto& items = state_->items();
  Shown want = Shown::spinner;
  // Records are looked at before the error, so the error view comes up only while there are none
  // to show.
  if (items) want = items->empty() ? Shown::empty : Shown::list;
  else if (state_->error()) want = Shown::error;
  if (want != shown_) {
    kvClear(body_);
    // Both pointers name children that were just cleared from the body, so they are reset with it;
    // the null checks on pull_ rely on this.
    list_ = nullptr;
    pull_ = nullptr;
    shown_ = want;
    if (want == Shown::spinner) {
      body_.pack_start(*spinner(), true, true);
    } else if (want == Shown::error) {
      body_.pack_start(*Gtk::make_managed<KvError>(state_->error()->message, [this] { ::detach(state_->load()); }), true,
                       true);
    } else if (want == Shown::empty) {
      auto* empty = Gtk::make_managed<KvEmpty>("还没有通话\n在私聊右上角点电话图标就能打");
      body_.pack_start(*Gtk::make_managed<KvRefreshableEmpty>([state = state_] { return state->load(); }, *empty),
                       true, true);
    } else {
      list_ = Gtk::make_managed<lazy_list::LazyList>(0, [this](size_t i) {
        // The row is copied into both handlers, so a click still acts on the record that was
        // drawn, even after a refresh has replaced the records.
        const CallRow r = callRowOf(state_->items()->at(i));
        return recordRow(r, [this, r] { ::detach(callBack(r)); }, [this, r] {
          if (r.peerId) ::detach(chat_page::openPrivateWith(ctx_, *r.peerId));
        });
      }, 64);
      pull_ = Gtk::make_managed<KvPullRefresh>(*list_, [this] { ::detach(state_->load()); });
      body_.pack_start(*pull_, false, false);
      body_.pack_start(*list_, true, true);
    }
    body_.show_all();
  }
  // A new list starts with 0 rows and gets its count here once no load is running; list_ is set
  // whenever the list view is the one wanted.
  if (want == Shown::list && !state_->loading()) list_->setRowCount(items->size());
  if (pull_ != nullptr) pull_->setRefreshing(state_->loading());
}

}  // namespace chat
