/*
 * Draws the page that adds dishes to an existing order and submits them. The shared state object
 * holds the counts, the totals and the rules; the page forwards taps to it and redraws whenever it
 * signals a change. The dish list is built once, when the dishes first arrive, and later redraws
 * only update the widgets remembered in rows_. Submitting runs as a detached coroutine that can
 * outlast the page, so it works on its own copies and checks that the page is still mounted before
 * touching it.
 */
#include "app/checkout_pages/append_order_page.h"

#include "app/destinations.h"
#include "runtime/navigator.h"
#include "shared/kit/kit_bits.h"
#include "shared/kit/kv_format.h"
#include "shared/kit/page_kit.h"

using namespace page_kit;
using namespace kit_bits;
using append_order::AppendOrderState;

namespace {

// The click handler is handed in, and the icon becomes the button's child, where tone() later
// finds it to recolour it.
Gtk::Button* stepButton(const char* icon, const char* tooltip, const char* cls, std::function<void()> onTap) {
  auto* b = make<Gtk::Button>();
  b->set_relief(Gtk::RELIEF_NONE);
  b->set_tooltip_text(tooltip);
  b->get_style_context()->add_class(cls);
  b->add(*make<KvIcon>(icon, 20, KvRole::accent));
  b->set_valign(Gtk::ALIGN_CENTER);
  b->signal_clicked().connect(std::move(onTap));
  return b;
}

Gtk::Button* submitButton() {
  // No click handler yet: the button is made before the page exists, and the constructor connects
  // it. It starts disabled with a zero total until a redraw finds something to submit.
  auto* b = kvButton(append_order::submitLabel(0, false), "filled", nullptr);
  b->get_style_context()->add_class("append-submit");
  b->set_margin_start(16);
  b->set_margin_end(16);
  b->set_margin_top(10);
  b->set_margin_bottom(16);
  b->set_sensitive(false);
  return b;
}

// Enables a step button and gives its icon the matching tone.
void tone(Gtk::Button& b, bool on) {
  b.set_sensitive(on);
  // The cast guards against a button whose child is not an icon; such a button changes only its
  // sensitivity.
  if (auto* icon = dynamic_cast<KvIcon*>(b.get_child())) icon->setColor(on ? KvRole::accent : KvRole::tertiary);
}

}  // namespace

// Delegates so that one button can be created before the base class is built and then be used
// twice: as the scaffold's bottom bar and as submit_.
AppendOrderPage::AppendOrderPage(const PageContext& ctx, const models::Order& order)
    : AppendOrderPage(ctx, order, submitButton()) {}

AppendOrderPage::AppendOrderPage(const PageContext& ctx, const models::Order& order, Gtk::Button* button)
    : KvPageScaffold(*column(), [&order, button] {
        KvPageOpts o;
        o.appBar = backBar(append_order::title(order.orderNo));
        o.bottomBar = button;
        return o;
      }()),
      state_(AppendOrderState::create(ctx.api(), order)),
      ctx_(ctx),
      body_(static_cast<Gtk::Box&>(body())),
      submit_(button) {
  get_style_context()->add_class("append-order");
  submit_->signal_clicked().connect([this] { detach(submit()); });
  body_.pack_start(*spinner(), true, true);
  body_.show_all();
  // Connected before load() starts, so a change signalled during loading is not missed.
  state_->changed.connect([this] { redraw(); });
  detach(state_->load());
}

// After this, mounted() tells a submission still running that the page is gone; the coroutine's
// own reference keeps the state alive.
AppendOrderPage::~AppendOrderPage() { state_->unmount(); }

Gtk::Widget* AppendOrderPage::dishRow(const models::Dish& d) {
  auto* r = row(6);
  r->get_style_context()->add_class("append-dish");
  auto* words = column(2);
  words->pack_start(*text(d.name, 14.5, KvRole::ink, 500, 1), false, false);
  words->pack_start(*money(kv_widgets::yuanOf(d.priceCents), 13, KvRole::secondary), false, false);
  r->pack_start(*words, true, true);
  // The handlers hold their own copy of the dish, so they do not depend on the loaded list staying
  // in place.
  auto* minus = stepButton("remove", "减少", "append-minus", [this, d] { state_->remove(d); });
  auto* count = text("0", 14, KvRole::ink, 600, 1);
  count->set_size_request(28, -1);
  count->set_justify(Gtk::JUSTIFY_CENTER);
  auto* plus = stepButton("add", "增加", "append-plus", [this, d] { state_->add(d); });
  r->pack_start(*minus, false, false);
  r->pack_start(*count, false, false);
  r->pack_start(*plus, false, false);
  padded(*r, 16, 8);
  // Remembers the widgets with their dish for redraw(), which replaces the initial "0" and sets
  // the buttons.
  rows_.push_back({d, minus, count, plus});
  return r;
}

// Must run only once the dishes are loaded, because it dereferences them, and only once per page,
// because a second run would append to rows_ again. Clearing the body takes the spinner away.
void AppendOrderPage::buildList() {
  built_ = true;
  kvClear(body_);
  auto* col = column(0);
  auto* note = text("免配送费、免起送价,商家会和原单一起打包;带规格的菜请重新下单选择", 12, KvRole::secondary);
  padded(*note, 16, 12);
  col->pack_start(*note, false, false);
  const auto& dishes = *state_->dishes();
  if (dishes.empty()) {
    auto* none = text("暂无可快捷加购的菜品", 13.5, KvRole::secondary);
    none->set_halign(Gtk::ALIGN_CENTER);
    none->set_valign(Gtk::ALIGN_CENTER);
    none->get_style_context()->add_class("append-none");
    col->pack_start(*none, true, true);
  }
  for (const auto& d : dishes) col->pack_start(*dishRow(d), false, false);
  auto* scroll = make<Gtk::ScrolledWindow>();
  scroll->set_policy(Gtk::POLICY_NEVER, Gtk::POLICY_AUTOMATIC);
  scroll->add(*col);
  body_.pack_start(*scroll, true, true);
  body_.show_all();
}

void AppendOrderPage::redraw() {
  // The state can signal many times while the error stands; the flag limits it to one snackbar.
  if (const auto& e = state_->loadError(); e && !errorShown_) {
    errorShown_ = true;
    ctx_.snack(e->message);  // the spinner stays: the user goes back
  }
  // Until the dishes arrive there is nothing to update, and the spinner and the disabled button
  // stay.
  if (!state_->dishes()) return;
  if (!built_) buildList();
  for (const auto& r : rows_) {
    r.count->set_text(std::to_string(state_->count(r.dish.id)));
    // Both step buttons are locked while submitting, so the counts on screen cannot be changed
    // under a running request.
    tone(*r.minus, state_->canRemove(r.dish) && !state_->submitting());
    tone(*r.plus, state_->canAdd(r.dish) && !state_->submitting());
  }
  submit_->set_label(append_order::submitLabel(state_->totalCents(), state_->submitting()));
  submit_->set_sensitive(state_->canSubmit());
}

Task<void> AppendOrderPage::submit() {
  // Copies taken before the first co_await: the page may be destroyed while the submission runs,
  // and then state_ and ctx_ would be gone with it.
  auto state = state_;
  const PageContext ctx = ctx_;
  // The payment's messages go to the context's snackbar host, which outlives this page.
  append_order::Pay pay = [ctx](models::Order o) { return ctx.dest().checkout.payOrder(ctx, std::move(o)); };
  Task<std::optional<append_order::Outcome>> running = state->submit(std::move(pay));
  std::optional<append_order::Outcome> outcome = co_await running;
  // Nothing above this line after the wait touches the page. Once it is unmounted, neither the
  // message nor the navigation below may happen.
  if (!outcome || !state->mounted()) co_return;
  if (outcome->message) ctx.snack(*outcome->message);
  // Without an order number the page stays open, so the user can read the message and try again.
  if (!outcome->openOrderNo) co_return;
  // The new order's page takes this one's place.
  ctx.dest().orders.open(ctx, *outcome->openOrderNo);
  // Comes last, after the new page is open, because this page may not be used once its route is
  // removed.
  ctx.navigator().removeRoute(*this);
}
