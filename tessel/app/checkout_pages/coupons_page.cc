/*
 * Shows the coupons as cards in a lazy list with pull-to-refresh. The constructor puts up a
 * spinner, connects redraw() to the state and starts the first load; redraw() replaces the spinner
 * with the list once data is there and from then on feeds it row keys. The list asks row() for a
 * widget by index, and row() reads the coupon from the state at that moment.
 */
#include "app/checkout_pages/coupons_page.h"

#include <set>

#include "runtime/lazy_list.h"
#include "shared/kit/kv_parts.h"
#include "shared/kit/kit_bits.h"
#include "shared/kit/kv_pull_refresh.h"
#include "shared/kit/page_kit.h"

using namespace page_kit;
using namespace kit_bits;
using coupons_state::CouponsState;

namespace {

// Usable coupons get a green amount and state word with an ink title; for the others all three
// turn to the secondary colour.
Gtk::Widget* couponCard(const coupons_state::CouponCard& c) {
  const KvRole tone = c.usable ? KvRole::green : KvRole::secondary;
  auto* r = row(14);
  auto* amount = money(c.amount, 22, tone);
  amount->setStyle(brand::kvMoney(22, {tone, 800, {}}));
  amount->set_valign(Gtk::ALIGN_CENTER);
  r->pack_start(*amount, false, false);
  auto* words = column(4);
  words->pack_start(*text(c.title, 14.5, c.usable ? KvRole::ink : KvRole::secondary, 600), false, false);
  if (!c.subtitle.empty()) words->pack_start(*text(c.subtitle, 12, KvRole::secondary), false, false);
  words->set_valign(Gtk::ALIGN_CENTER);
  r->pack_start(*words, true, true);
  auto* state = text(c.state, 13, tone, 600);
  state->set_valign(Gtk::ALIGN_CENTER);
  r->pack_start(*state, false, false);
  auto* card = make<KvCard>(*r);
  card->get_style_context()->add_class("coupon-card");
  card->set_margin_start(16);
  card->set_margin_end(16);
  card->set_margin_top(6);
  card->set_margin_bottom(6);
  card->show_all();
  return card;
}

}  // namespace

CouponsPage::CouponsPage(const PageContext& ctx)
    : KvPageScaffold(*column(), [] {
        KvPageOpts o;
        o.appBar = backBar("优惠券");
        return o;
      }()),
      ctx_(ctx),
      state_(CouponsState::create(ctx.api())),
      body_(static_cast<Gtk::Box&>(body())) {
  get_style_context()->add_class("coupons-page");
  Gtk::Widget* loading = spinner();
  loading->get_style_context()->add_class("coupons-loading");
  body_.pack_start(*loading, true, true);
  body_.show_all();
  // Connected before load() starts, so that a change emitted in its first steps already reaches
  // redraw().
  state_->changed.connect([this] { redraw(); });
  detach(state_->load());
}

// A running load() holds its own reference to the state, which can therefore outlive the page and
// has to be told that the page is gone.
CouponsPage::~CouponsPage() { state_->unmount(); }

bool CouponsPage::on_key_press_event(GdkEventKey* e) {
  if (pull_ != nullptr && pull_->handleKey(e)) return true;
  return KvPageScaffold::on_key_press_event(e);
}

Gtk::Widget* CouponsPage::row(size_t i) {
  const auto& list = state_->coupons();
  // redraw() gives an empty list one row, so index 0 arrives here with no coupon behind it.
  if (!list || list->empty()) {
    auto* empty = text("还没有券;店铺券、收藏店铺送的券都会放到这里", 13.5, KvRole::secondary);
    empty->set_justify(Gtk::JUSTIFY_CENTER);
    empty->set_halign(Gtk::ALIGN_CENTER);
    empty->set_margin_top(80);
    empty->get_style_context()->add_class("coupons-empty");
    empty->show();
    return empty;
  }
  return couponCard(coupons_state::cardOf((*list)[i]));
}

void CouponsPage::redraw() {
  if (const auto& e = state_->error(); e && !errorShown_) ctx_.snack(e->message);
  // redraw() can run several times for one failure; the flag keeps the snack to one and drops back
  // once the error is cleared, so the next failure is shown again.
  errorShown_ = state_->error().has_value();
  const auto& list = state_->coupons();
  if (!list) return;  // the spinner stays until a load succeeds
  const bool first = list_ == nullptr;
  if (first) {
    kvClear(body_);
    list_ = make<lazy_list::LazyList>(0, [this](size_t i) { return row(i); }, 88);
    pull_ = make<KvPullRefresh>(*list_, [this] { detach(state_->load()); });
    body_.pack_start(*pull_, false, false);
    body_.pack_start(*list_, true, true);
    body_.show_all();
  }
  // During a reload the old coupons are still in place, so the keys wait for its end; the first
  // pass sets them regardless, or the new list would stay at 0 rows.
  if (first || !state_->loading()) {
    // Cards by coupon: a reload keeps the cards it did not change, and the view stays.
    std::vector<lazy_list::RowKey> keys;
    std::set<std::string> seen;
    for (size_t i = 0; i < list->size(); ++i) {
      const coupons_state::Json& c = (*list)[i];
      std::string key = c.is_object() && c.contains("id") ? c["id"].dump() : "";
      // Row keys must be unique, so a missing or repeated id falls back to the position: ids 7, 7
      // and none give "7", "#1" and "#2". No dumped JSON value starts with '#', so the two kinds
      // cannot clash.
      if (key.empty() || !seen.insert(key).second) key = std::to_string(i).insert(0, 1, '#');
      // The hash covers the whole coupon, so a changed field shows up under an unchanged key.
      keys.push_back({std::move(key), std::hash<std::string>{}(c.dump())});
    }
    if (keys.empty()) keys.push_back({"empty", 0});
    list_->setKeyedRows(std::move(keys));
  }
  pull_->setRefreshing(state_->loading());
}
