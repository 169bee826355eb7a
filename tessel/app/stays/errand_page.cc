/*
 * Builds the errand form once and afterwards changes it in place. Field handlers write into the
 * shared ErrandState, and the budget and door handlers also ask it for a new quote; its changed
 * signal schedules redraw(), which rebuilds the place rows and the quote and updates the button.
 * Texts that depend on the mode are set apart, by redrawMode(). Coroutines hold the state
 * themselves and test mounted() after waiting, since the page may be gone by then.
 */
#include "app/stays/errand_page.h"

#include "app/destinations.h"
#include "runtime/navigator.h"
#include "shared/kit/kv_controls.h"
#include "shared/kit/kv_parts.h"

using namespace page_kit;
using namespace stays_widgets;

namespace {

// Packs a caption and an entry into `into` and returns the entry. `label` may be null when the
// caption never changes; a maxLength of 0 sets no limit.
Gtk::Entry* field(Gtk::Box& into, KvLabel** label, const std::string& labelText, int maxLength) {
  auto* l = small(labelText, 12, KvRole::secondary, 500);
  into.pack_start(*l, false, false);
  if (label) *label = l;
  auto* e = make<Gtk::Entry>();
  if (maxLength > 0) e->set_max_length(maxLength);
  into.pack_start(*e, false, false);
  return e;
}

std::string money(int64_t cents) { return "¥" + stays_text::yuan2(cents); }

// `main` picks the larger row with the money font; the other rows are small, for amounts that
// belong to a bigger one.
Gtk::Widget* feeLine(const std::string& label, int64_t cents, bool main) {
  auto* r = row(8);
  if (main) {
    r->pack_start(*small(label, 14, KvRole::ink, 600), true, true);
    r->pack_start(*text(money(cents), brand::kvMoney(16, {KvRole::ink})), false, false);
  } else {
    r->pack_start(*small(label, 12), true, true);
    r->pack_start(*small(money(cents), 12), false, false);
  }
  return r;
}

}  // namespace

ErrandPage::ErrandPage(const PageContext& ctx, Returns<models::Order> result)
    : KvPageScaffold(*column(), [] {
        KvPageOpts o;
        o.appBar = channelBar("帮我送", "errand");
        return o;
      }()),
      ctx_(ctx),
      result_(result),
      state_(std::make_shared<ErrandState>(ctx.api())) {
  get_style_context()->add_class("errand-page");
  title_ = titleOf(*appBar_);
  auto* col = column(12);
  padded(*col, 16, 12);
  modes_ = make<KvSegmented>(std::vector<std::string>{"帮我送", "帮我买"}, 0, [this](int i) { setMode(i == 1); });
  col->pack_start(*modes_, false, false);

  places_ = column(0);
  col->pack_start(*make<KvCard>(*places_), false, false);

  auto* form = column(6);
  what_ = field(*form, &whatLabel_, "寄什么", 60);
  // The redraw is needed because the button's label and sensitivity are read from the state again
  // there.
  what_->signal_changed().connect([this] {
    state_->what = what_->get_text();
    redraw_.schedule();
  });
  whatHelp_ = small("", 11.5);
  form->pack_start(*whatHelp_, false, false);
  budgetBox_ = column(6);
  budget_ = field(*budgetBox_, nullptr, "大概要花多少钱(元)", 0);
  // Filled in before the handler is connected, so the starting budget does not ask for a quote.
  budget_->set_text(state_->budget);
  budget_->set_input_purpose(Gtk::INPUT_PURPOSE_NUMBER);
  budget_->signal_changed().connect([this] {
    state_->budget = budget_->get_text();
    detach(state_->refreshQuote());
  });
  budgetBox_->pack_start(*small("这笔钱你先付给平台,骑手不用自己垫;按小票实付结算,多退少补", 11.5), false, false);
  form->pack_start(*budgetBox_, false, false);
  remark_ = field(*form, nullptr, "备注(选填)", 60);
  remark_->set_placeholder_text("如:放门口的鞋柜上");
  // The remark is only stored; neither a redraw nor a quote follows.
  remark_->signal_changed().connect([this] { state_->remark = remark_->get_text(); });
  auto* doorRow = row(8);
  auto* doorText = column(2);
  doorText->pack_start(*small("送上门", 14, KvRole::ink), false, false);
  doorNote_ = small("", 12);
  doorText->pack_start(*doorNote_, false, false);
  doorRow->pack_start(*doorText, true, true);
  door_ = make<KvSwitch>(true, nullptr);
  // The state flips first and the switch is set from it, so the two agree. The redraw changes the
  // note under the title, and the quote is asked for again with the new choice.
  door_->setOnTap([this] {
    state_->toDoor = !state_->toDoor;
    door_->setValue(state_->toDoor);
    redraw_.schedule();
    detach(state_->refreshQuote());
  });
  door_->get_style_context()->add_class("errand-door");
  doorRow->pack_start(*door_, false, false);
  form->pack_start(*doorRow, false, false);
  auto* allowedRow = row(8);
  allowed_ = make<Gtk::CheckButton>();
  allowed_->set_valign(Gtk::ALIGN_START);
  allowed_->signal_toggled().connect([this] {
    state_->noForbidden = allowed_->get_active();
    redraw_.schedule();
  });
  allowedRow->pack_start(*allowed_, false, false);
  auto* allowedText = column(2);
  allowedTitle_ = small("", 14, KvRole::ink);
  allowedNote_ = small("", 11.5);
  allowedText->pack_start(*allowedTitle_, false, false);
  allowedText->pack_start(*allowedNote_, false, false);
  allowedRow->pack_start(*allowedText, true, true);
  form->pack_start(*allowedRow, false, false);
  col->pack_start(*make<KvCard>(*form), false, false);

  quoteBox_ = column(6);
  col->pack_start(*quoteBox_, false, false);
  order_ = kvButton("", "filled", [this] { submit(); });
  order_->set_size_request(-1, 48);
  order_->get_style_context()->add_class("errand-order");
  col->pack_start(*order_, false, false);
  closing_ = small("", 11.5);
  col->pack_start(*closing_, false, false);

  static_cast<Gtk::Box&>(body()).pack_start(*scroller(*col), true, true);
  state_->changed.connect([this] { redraw_.schedule(); });
  state_->snack.connect([this](const StaySnack& s) { ctx_.snack(s.text, s.ms); });
  redrawMode();
  redraw();
  body().show_all();
  // show_all() also reveals the budget box that redrawMode() had hidden; the page opens in deliver
  // mode, where it must stay out of sight.
  budgetBox_->set_visible(false);
}

ErrandPage::~ErrandPage() { state_->unmount(); }

// The state changes first because redrawMode() reads the mode back from it. The call may also come
// from outside the segmented control, which is why redrawMode() moves the control's selection as
// well.
void ErrandPage::setMode(bool buy) {
  state_->setMode(buy);
  redrawMode();
}

// The texts that follow the mode.
void ErrandPage::redrawMode() {
  const bool buy = state_->buy();
  title_->set_text(buy ? "帮我买" : "帮我送");
  modes_->setSelected(buy ? 1 : 0);
  whatLabel_->set_text(buy ? "买什么" : "寄什么");
  whatHelp_->set_text(buy ? "只做包装商品与商超日用;现做的饭菜请走外卖" : "骑手取件时要照着核对,写具体一点");
  what_->set_placeholder_text(buy ? "如:两瓶矿泉水和一包纸巾" : "如:一个文件袋 / 一把钥匙 / 一箱牛奶");
  budgetBox_->set_visible(buy);
  allowedTitle_->set_text(buy ? "我确认不在不支持的范围内" : "我确认不含违禁品");
  allowedNote_->set_text(buy ? "不做即食餐饮、烟、酒、药 —— 代购现做的食品需要食品经营许可,我们不给无证经营导流;想吃现做的走外卖,那边的商家都有证"
                             : "危险化学品、易燃易爆、活体动物、现金与贵重金属、管制刀具、药品都不能寄 —— 这几类平台一律不承运,不是走个流程");
  closing_->set_text(buy ? "买不到的话商品款全额退给你,跑腿费只收到店那一段的距离费 ——骑手确实跑了这一趟,而你也确实没拿到东西。这条我们提前写在这里,不藏在协议里。"
                         : "贵重物品请勿使用本服务 —— 我们不做保价,出了问题赔不了你真实损失,与其事后争执不如提前说清楚。");
}

// Builds one of the two address rows: a prompt while no place is chosen, its label and contact
// afterwards. Each redraw() makes the rows anew, so the tap handler keeps only `pickup` and
// nothing of the place shown.
Gtk::Widget* ErrandPage::placeRow(bool pickup) {
  const auto& place = pickup ? state_->pickup() : state_->dropoff();
  auto* r = row(10);
  padded(*r, 4, 8);
  r->pack_start(*make<KvIcon>(pickup ? "radio_button_unchecked" : "place", 18, pickup ? KvRole::green : KvRole::accent),
                false, false);
  auto* info = column(2);
  if (!place) {
    info->pack_start(*small(pickup ? (state_->buy() ? "去哪买" : "从哪取") : "送到哪", 14, KvRole::secondary), false, false);
  } else {
    info->pack_start(small(place->label, 14, KvRole::ink, 600)->lines(2), false, false);
    if (!place->contactName.empty() || !place->contactPhone.empty())
      info->pack_start(*small(place->contactName + " " + place->contactPhone, 12), false, false);
  }
  r->pack_start(*info, true, true);
  r->pack_start(*make<KvIcon>("chevron_right", 18, KvRole::tertiary), false, false);
  auto* tap = make<KvTap>([this, pickup] { detach(pick(pickup)); });
  tap->add(*r);
  tap->get_style_context()->add_class(pickup ? "errand-pickup" : "errand-dropoff");
  return tap;
}

// Copies the state and context into locals before waiting, because the page may be destroyed while
// the picker is open; after the wait only these are used. A cancelled choice or an unmounted state
// leaves the places as they were.
Task<void> ErrandPage::pick(bool pickup) {
  auto s = state_;
  const PageContext ctx = ctx_;
  auto picked = ctx.dest().profile.pickAddress(ctx);
  auto address = co_await std::move(picked);
  if (!address || !s->mounted()) co_return;
  s->setPlace(pickup, *address);
}

// Stacks the prepaid goods budget (buy mode only), then the errand fee with its distance and
// parts. The service fee comes below the divider because it is a share of what stands above, not a
// further charge.
Gtk::Widget* ErrandPage::quoteCard(const stays_text::ErrandQuote& q) {
  auto* col = column(4);
  if (state_->buy()) {
    col->pack_start(*feeLine("商品款(预付)", q.goodsBudgetCents, true), false, false);
    col->pack_start(*small("平台一分不抽,按小票实付结给骑手", 11.5), false, false);
  }
  col->pack_start(*feeLine("跑腿费", q.feeCents, true), false, false);
  col->pack_start(*small(stays_text::distanceText(q.distanceM), 11.5), false, false);
  for (const auto& [label, cents] : q.shownParts()) col->pack_start(*feeLine(label, cents, false), false, false);
  col->pack_start(*kvDivider(), false, false);
  col->pack_start(*feeLine("其中平台服务费", q.serviceFeeCents, false), false, false);
  auto* note = small(q.note, 11.5);
  col->pack_start(*note, false, false);
  auto* card = make<KvCard>(*col);
  card->get_style_context()->add_class("errand-quote");
  return card;
}

void ErrandPage::redraw() {
  const auto& s = *state_;
  kvClear(*places_);
  places_->pack_start(*placeRow(true), false, false);
  places_->pack_start(*kvDivider(), false, false);
  places_->pack_start(*placeRow(false), false, false);
  places_->show_all();
  doorNote_->set_text(s.toDoor ? "高楼层无电梯会收上门难度费,下面明细里看得到" : "选了送到楼下就不收上门难度费,骑手也不上楼");
  kvClear(*quoteBox_);
  // The two tests are independent, so a spinner can stand above an earlier quote if the state
  // still holds one while it fetches the next.
  if (s.quoting()) quoteBox_->pack_start(*spinner(), false, false);
  if (s.quote()) quoteBox_->pack_start(*quoteCard(*s.quote()), false, false);
  quoteBox_->show_all();
  order_->set_label(s.buttonText());
  order_->set_sensitive(s.canSubmit());
}

// The coroutine lambda captures nothing and takes its values as parameters, which are copied into
// the coroutine's frame; captures would die with the lambda object at the end of this statement.
void ErrandPage::submit() {
  detach([](ErrandPage* page, std::shared_ptr<ErrandState> s, Returns<models::Order> result) -> Task<void> {
    // Looked up before the wait, while the page still exists.
    auto* nav = navigator::of(*page);
    auto order = co_await s->submit();
    if (!order || !s->mounted()) co_return;
    // An open result gets the order; otherwise the page pops itself. Without an order, or once the
    // page has closed, neither happens.
    if (result.open()) {
      result.close(*order);
    } else if (nav) {
      nav->pop();
    }
  }(this, state_, result_));
}
