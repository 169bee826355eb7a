/*
 * Shows what is known about a sign-in request and lets the user approve or decline it. The facts
 * are laid out once in the constructor; only the box at the bottom is rebuilt on a change, showing
 * the two answers, a waiting label or an error with one button. The state sends the answers, and
 * the page closes itself when one is through and it is still mounted.
 */
#include "app/qr_login/qr_confirm_page.h"

#include "runtime/navigator.h"
#include "runtime/overlay.h"
#include "shared/kit/entry_tile.h"
#include "shared/kit/kit_bits.h"
#include "shared/kit/kv_parts.h"
#include "shared/kit/page_kit.h"

using kit_bits::text;
using page_kit::make;

QrConfirmPage::QrConfirmPage(ApiClient& client, QrConfirmState::Json session)
    : KvPageScaffold(*page_kit::column(), KvPageOpts{.appBar = page_kit::backBar("登录确认")}),
      state_(std::make_shared<QrConfirmState>(client, std::move(session))) {
  get_style_context()->add_class("qr-confirm-page");
  const QrConfirmState& s = *state_;
  auto* col = page_kit::column(14);
  page_kit::padded(*col, 20, 24);
  auto* icon = make<KvIcon>(s.desktop() ? "desktop_windows" : "language", 56, KvRole::accent);
  icon->set_halign(Gtk::ALIGN_CENTER);
  col->pack_start(*icon, false, false);
  auto* question = text(s.question(), 18, KvRole::ink, 600);
  question->set_justify(Gtk::JUSTIFY_CENTER);
  question->set_halign(Gtk::ALIGN_CENTER);
  question->get_style_context()->add_class("qr-confirm-question");
  col->pack_start(*question, false, false);
  if (s.oneClick()) {
    auto* line = text("这台设备之前扫码登录过你的账号,现在请求一键登录", 13, KvRole::secondary);
    line->set_halign(Gtk::ALIGN_CENTER);
    col->pack_start(*line, false, false);
  }
  std::vector<Gtk::Widget*> rows = {make<KvEntryTile>("设备", KvEntryTileOpts{.value = s.device()}),
                                    make<KvEntryTile>("IP 地址", KvEntryTileOpts{.value = s.ip()})};
  if (s.sameNetwork()) rows.push_back(make<KvEntryTile>("网络", KvEntryTileOpts{.value = "和这台手机是同一个网络"}));
  rows.push_back(make<KvEntryTile>("发起时间", KvEntryTileOpts{.value = s.requestedAt()}));
  col->pack_start(*make<KvEntryGroup>(rows), false, false);
  auto* warning = text("如果不是你本人正在电脑前操作,请点取消。登录后,那台设备能看到你的订单、消息和收货地址。", 12, KvRole::red);
  col->pack_start(*warning, false, false);
  actions_ = page_kit::column(8);
  col->pack_start(*actions_, false, false);
  static_cast<Gtk::Box&>(body()).pack_start(*page_kit::scroller(*col), true, true);
  body().show_all();
  state_->changed.connect([this] { redraw_.schedule(); });
  redraw();
}

QrConfirmPage::~QrConfirmPage() {
  // Leaving undecided declines; the decline goes out on the run's client, after this
  // page's own calls have ended.
  state_->unmount();
  // This does nothing once the request is decided, so closing after a finished confirm or a cancel
  // sends no further answer.
  state_->leave();
}

void QrConfirmPage::finish(bool) {
  // The page may have no navigator above it or may already be off it, and then there is nothing to
  // remove. Removing this route by identity, and not whichever is on top, leaves a page pushed
  // above it in place.
  if (navigator::Navigator* nav = navigator::of(*this); nav != nullptr && nav->contains(*this)) nav->removeRoute(*this);
}

Task<void> QrConfirmPage::confirm() {
  // The local copy keeps the state alive during the request. Only its mounted() tells whether this
  // page still exists, so no member is touched before that check.
  std::shared_ptr<QrConfirmState> state = state_;
  Task<bool> call = state->confirm();
  // False also covers a press while a request was running or after the decision. A refusal by the
  // server shows itself through changed and redraw(), so nothing more is done here.
  if (!co_await std::move(call) || !state->mounted()) co_return;
  if (overlay::Host* host = overlay::of(*this)) {
    overlay::SnackOptions o;
    o.duration = std::chrono::milliseconds(4000);
    // Shown before finish(), because the host is looked up from this page's place in the widget
    // tree.
    host->showSnackbar(QrConfirmState::kConfirmed, std::move(o));
  }
  finish(true);
}

void QrConfirmPage::redraw() {
  kvClear(*actions_);
  const QrConfirmState& s = *state_;
  // An error is final: the state then counts the request as decided, so there is no retry, only a
  // button that closes the page.
  if (!s.error().empty()) {
    auto* error = text(s.error(), 13, KvRole::ink);
    error->set_justify(Gtk::JUSTIFY_CENTER);
    error->set_halign(Gtk::ALIGN_CENTER);
    error->get_style_context()->add_class("qr-confirm-error");
    actions_->pack_start(*error, false, false);
    auto* ok = kvButton("知道了", "filled", [this] { finish(false); });
    ok->get_style_context()->add_class("qr-confirm-ok");
    actions_->pack_start(*ok, false, false);
  } else {
    auto* yes = kvButton(s.busy() ? "请稍候…" : "登录", "filled", [this] { detach(confirm()); });
    // Both buttons are disabled while a request runs, so a second answer cannot be clicked in the
    // meantime.
    yes->set_sensitive(!s.busy());
    yes->get_style_context()->add_class("qr-confirm-yes");
    actions_->pack_start(*yes, false, false);
    auto* no = kvButton("取消", "text", [this] {
      std::shared_ptr<QrConfirmState> state = state_;
      // State and page are passed as arguments and not captured: a coroutine's parameters live in
      // its frame, while the captures would die with this temporary lambda at the end of the
      // statement. The page pointer is used only after mounted() confirms it.
      detach([](std::shared_ptr<QrConfirmState> st, QrConfirmPage* page) -> Task<void> {
        Task<void> call = st->cancel();
        co_await std::move(call);
        if (st->mounted()) page->finish(false);
      }(state, this));
    });
    no->set_sensitive(!s.busy());
    no->get_style_context()->add_class("qr-confirm-no");
    actions_->pack_start(*no, false, false);
  }
  actions_->show_all();
}
