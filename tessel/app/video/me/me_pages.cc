// The shared frame of the personal pages, and the coins page.
#include "app/video/me/me_pages.h"

#include "app/session.h"
#include "app/video/me/me_format.h"
#include "app/video/nav.h"
#include "shared/common/common.h"
#include "shared/common/paged_list_view.h"
#include "shared/kit/kit_bits.h"
#include "shared/kit/kv_parts.h"
#include "shared/kit/kv_pull_refresh.h"
#include "shared/kit/page_kit.h"
#include "shared/models/iso_time.h"

namespace video_me {

using chat::lenient::_int;
using chat::lenient::_str;
using chat::lenient::at;
using page_kit::make;

// The scaffold base is built before this class's members, so the lambda works from the
// constructor's parameters. The same action box goes into the bar and into `actions_`, which lets
// setActions() refill it later.
MePage::MePage(const PageContext& ctx, const std::string& title, const std::string& cls, Gtk::Box* actions)
    : KvPageScaffold(*page_kit::column(), [&] {
        KvPageOpts o;
        o.appBar = page_kit::backBar(title, {actions});
        return o;
      }()),
      ctx_(ctx),
      body_(static_cast<Gtk::Box&>(body())),
      actions_(actions) {
  get_style_context()->add_class(cls);
  actions_->get_style_context()->add_class("me-actions");
}

Gtk::Box* MePage::newActions() { return page_kit::row(0); }

// Running tasks hold the state by shared_ptr, so it can outlive the page. Closing it here marks
// the end of the page for them; they ask mounted() after each wait.
MePage::~MePage() {
  if (state_) state_->close();
}

// Meant for the constructor body of the concrete page: start() is pure virtual here and resolves
// to that page's version only from there on. Signed out, nothing is loaded, and members set up by
// start() stay null until the gate reports a sign-in.
void MePage::open(const std::string& message) {
  if (ctx_.api().signedIn()) {
    start();
    return;
  }
  auto* gate = make<VideoLoginGate>(message, [ctx = ctx_] { return session::ensureLoggedIn(ctx); }, [this] { start(); });
  setBody(*gate);
}

void MePage::setTitle(const std::string& title) {
  // A bar without a title label is left as it is.
  if (KvLabel* t = page_kit::titleOf(*appBar_)) t->setText(title);
}

// Replaces the whole set of buttons. A page that keeps a pointer to one of them, as the history
// page does with `clearButton_`, must not use it after a later call, since the box is emptied
// first.
void MePage::setActions(const std::vector<Gtk::Widget*>& actions) {
  kvClear(*actions_);
  for (Gtk::Widget* w : actions) {
    w->set_valign(Gtk::ALIGN_CENTER);
    actions_->pack_start(*w, false, false);
  }
  actions_->show_all();
}

void MePage::setBody(Gtk::Widget& w) {
  page_kit::replace(body_, &w);
  // GTK 3 widgets start hidden, so the new content has to be shown explicitly.
  body_.show_all();
}

void MePage::rebuildList() {
  // There is no list before start() has made one, for example while the sign-in gate is up.
  if (list_) list_->rebuild();
}

void MePage::hook(MeState& state) {
  state.toast = [this](const std::string& text) { common::vToast(*this, text); };
}

bool MePage::on_key_press_event(GdkEventKey* e) {
  // The list gets the key first, and the scaffold sees only what the list didn't handle.
  if (list_ && list_->handleKey(e)) return true;
  return KvPageScaffold::on_key_press_event(e);
}

Task<bool> confirmClearHistory(Gtk::Widget& page) {
  common::ConfirmOpts o;
  o.body = "续播进度也一起清掉,不能恢复。";
  o.ok = "清空";
  o.danger = true;
  // Hands the dialog's task straight to the caller, who awaits it. The history page and the
  // settings page both ask through here, so the warning is the same in both.
  return common::vConfirm(page, "清空全部观看历史?", o);
}

// ---------------------------------------------------------------- coins

CoinsPage::CoinsPage(const PageContext& ctx) : MePage(ctx, "我的硬币", "coins-page") {
  open("登录后领硬币、给喜欢的视频投币");
}

void CoinsPage::start() {
  coins_ = adopt(CoinsState::create(ctx_.api()));
  PagedListOpts o;
  o.header = {[this] { return head(); }, [] { return static_cast<Gtk::Widget*>(make<VSection>("明细")); }};
  o.itemBuilder = [this](size_t i) { return row(i); };
  // An entry without an id is keyed by its position, "#4" for the fifth. The hash covers the
  // entry's whole JSON, so a change in any field changes the key.
  o.itemKey = [this](size_t i) {
    const Json& e = coins_->pager()->items()[i];
    return lazy_list::RowKey{_str(at(e, "id"), "#" + std::to_string(i)), std::hash<std::string>{}(e.dump())};
  };
  o.emptyText = "还没有硬币流水";
  o.dividers = true;
  list_ = make<PagedListView>(coins_->pager(), o);
  // Balance and claim button sit in the list's header, so rebuilding the list is enough to refresh
  // them too.
  coins_->changed.connect([this] { list_->rebuild(); });
  setBody(*list_);
  detach(coins_->pager()->refresh());
}

// Shows one of three situations: a dash alone while the balance is unknown, the balance with its
// status once today's coin is claimed, or both with the claim button.
Gtk::Widget* CoinsPage::head() {
  auto* box = page_kit::column(12);
  box->set_margin_start(16);
  box->set_margin_end(16);
  box->set_margin_top(12);
  box->pack_start(*make<PledgeCard>("硬币只能投给视频,不能充值、提现、兑换",
                                    "它买不了任何东西,也换不成钱。来源只有两个:每天第一次打开视频 +1;投稿审核通过 +2(每天最多 "
                                    "10 枚)。投出去的硬币归那个视频的 UP 主;自制视频每人最多投 2 枚、转载 1 枚。"),
                  false, false);
  auto* r = page_kit::row(12);
  auto* words = page_kit::column(4);
  words->pack_start(*kit_bits::text("余额", 13, KvRole::secondary), false, false);
  const auto balance = coins_->balance();
  auto* figure = make<KvLabel>(balance ? std::to_string(*balance) : "\u2014", brand::kvFigure(24, {KvRole::ink, 600, {}}));
  figure->set_xalign(0);
  figure->get_style_context()->add_class("coins-balance");
  words->pack_start(*figure, false, false);
  if (balance) {
    auto* status = kit_bits::text(coins_->claimed() ? "今天的 1 枚已经领了" : "今天的 1 枚还没领", 12, KvRole::secondary);
    status->set_xalign(0);
    status->get_style_context()->add_class("coins-status");
    words->pack_start(*status, false, false);
  }
  r->pack_start(*words, true, true);
  if (balance && !coins_->claimed()) {
    auto* claim = kvButton(coins_->claiming() ? "领取中…" : "领今天的", "filled", [this] { detach(coins_->claim()); });
    // Off while a claim is running, so a second click can't send another.
    claim->set_sensitive(!coins_->claiming());
    claim->set_valign(Gtk::ALIGN_CENTER);
    claim->get_style_context()->add_class("coins-claim");
    r->pack_end(*claim, false, false);
  }
  box->pack_start(*make<KvCard>(*r), false, false);
  box->show_all();
  return box;
}

Gtk::Widget* CoinsPage::row(size_t i) {
  const Json e = coins_->pager()->items()[i];
  std::vector<std::string> parts;
  const Json& v = at(e, "video");
  std::string vid;
  // Some entries may carry no video object. `vid` then stays empty, and the row gets no title part
  // and no tap action.
  if (v.is_object()) {
    parts.push_back("《" + _str(at(v, "title")) + "》");
    vid = _str(at(v, "vid"));
  }
  const Json& created = at(e, "created_at");
  if (created.is_string())
    if (auto t = iso_time::parse(created.get<std::string>())) parts.push_back(common::vDateTime(*t));
  std::string subtitle;
  // Puts " · " only between parts, so a title or a time alone has no stray separator.
  for (const std::string& p : parts) subtitle += (subtitle.empty() ? "" : " · ") + p;
  auto* r = page_kit::row(12);
  page_kit::padded(*r, 18, 10);
  auto* words = page_kit::column(3);
  auto* title = kit_bits::text(me_format::coinReason(e), 14.5, KvRole::ink, 500, 1);
  title->set_xalign(0);
  words->pack_start(*title, false, false);
  if (!subtitle.empty()) {
    auto* sub = kit_bits::text(subtitle, 12, KvRole::secondary, 400, 1);
    sub->set_xalign(0);
    sub->get_style_context()->add_class("coins-row-subtitle");
    words->pack_start(*sub, false, false);
  }
  r->pack_start(*words, true, true);
  auto* amounts = page_kit::column(2);
  const int64_t delta = _int(at(e, "delta"));
  // Only gains are green; zero and spent coins use the normal ink.
  auto* amount = make<KvLabel>(me_format::coinDelta(delta), brand::kvMoney(15, {delta >= 1 ? KvRole::green : KvRole::ink, 600, {}}));
  amount->set_xalign(1);
  amounts->pack_start(*amount, false, false);
  auto* after = kit_bits::text("余 " + std::to_string(_int(at(e, "balance"))), 11, KvRole::secondary);
  after->set_xalign(1);
  amounts->pack_start(*after, false, false);
  amounts->set_valign(Gtk::ALIGN_CENTER);
  r->pack_end(*amounts, false, false);
  Gtk::Widget* out = r;
  // rowTap() returns the widget to use in place of the bare row, so `out` is what gets shown and
  // returned. Either way the outcome carries the "coins-row" class.
  if (!vid.empty()) out = kit_bits::rowTap(*r, [ctx = ctx_, vid] { detach(nav::openVideo(ctx, vid)); }, "coins-row");
  else r->get_style_context()->add_class("coins-row");
  out->show_all();
  return out;
}

}  // namespace video_me
