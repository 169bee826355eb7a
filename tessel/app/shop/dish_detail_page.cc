/*
 * Shows one dish with its options, price breakdown and reviews above a bar for quantity and
 * adding. DishDetailState holds the choices and sums; the page only draws them and passes taps
 * back. The state's changed signal runs redraw(), which rebuilds body and bar from nothing, so
 * whatever must survive a redraw lives in the state or in noteText_. The page ends with a DishPick
 * through result_ when the add button is pressed.
 */
#include "app/shop/dish_detail_page.h"

#include "app/shop/shop_texts.h"
#include "app/shop/shop_ui.h"
#include "runtime/navigator.h"
#include "shared/client/api_client.h"
#include "shared/kit/kv_format.h"
#include "shared/kit/kv_parts.h"

using namespace shop_ui;
using kv_widgets::yuanOf;

namespace {

// Never scrolls sideways, so the content has to fit the width of the page; the vertical bar
// appears only when needed.
Gtk::Widget& scrolled(Gtk::Box& body) {
  auto* s = make<Gtk::ScrolledWindow>();
  s->set_policy(Gtk::POLICY_NEVER, Gtk::POLICY_AUTOMATIC);
  s->add(body);
  return *s;
}

KvPageOpts barOpts(Gtk::Box& bar) {
  KvPageOpts o;
  o.bottomBar = &bar;
  return o;
}

// A round, slightly translucent icon button on the photo.
Gtk::Widget* roundButton(const std::string& icon, const std::string& label, std::function<void()> onTap) {
  auto* i = make<KvIcon>(icon, 20, KvRole::ink);
  i->set_size_request(36, 36);
  auto* t = tap(*i, std::move(onTap), "dish-round-button");
  t->set_tooltip_text(label);
  t->get_accessible()->set_name(label);
  t->override_background_color(Gdk::RGBA("rgba(255,255,255,0.8)"));
  t->set_halign(Gtk::ALIGN_START);
  t->set_valign(Gtk::ALIGN_START);
  return t;
}

}  // namespace

// Delegates so that the state and both boxes exist before the base class is built: KvPageScaffold
// needs the body and the bar in its own constructor, when the members of this class are not yet
// initialised.
DishDetailPage::DishDetailPage(ApiClient& api, const models::Merchant& merchant, const models::Dish& dish,
                               int64_t inCart, std::function<void()> onShare, bool groupMode, Returns<DishPick> result)
    : DishDetailPage(std::make_shared<DishDetailState>(api, merchant, dish, inCart, groupMode),
                     *make<Gtk::Box>(Gtk::ORIENTATION_VERTICAL), *make<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 12),
                     std::move(onShare), std::move(result)) {}

DishDetailPage::DishDetailPage(std::shared_ptr<DishDetailState> state, Gtk::Box& body, Gtk::Box& bar,
                               std::function<void()> onShare, Returns<DishPick> result)
    : KvPageScaffold(scrolled(body), barOpts(bar)), state_(std::move(state)), body_(body), bar_(bar),
      onShare_(std::move(onShare)), result_(std::move(result)) {
  get_style_context()->add_class("dish-detail-page");
  // Connected before start(), so a change reported during start() already reaches the page; the
  // redraw in between gives it content to show until then.
  state_->changed.connect(sigc::mem_fun(*this, &DishDetailPage::redraw));
  redraw();
  state_->start();
}

// Tells the state that its page has gone; the state is shared and may outlive the widget.
DishDetailPage::~DishDetailPage() { state_->unmount(); }

void DishDetailPage::pressAdd() {
  // The button's state is asked again at the press instead of relying on the drawn one. Closing
  // result_ hands the caller the pick together with the note as last typed.
  if (state_->addButton().enabled) result_.close(state_->pick(noteText_));
}

void DishDetailPage::redraw() {
  kvClear(body_);
  // The entry this pointed to was just cleared from the body, and outside group mode no new one
  // takes its place.
  note_ = nullptr;
  body_.pack_start(*hero(), false, false);
  auto* col = column(12);
  padded(*col, 16, 14);
  col->pack_start(*intro(), false, false);
  const auto& d = state_->dish();
  if (d.hasOptions()) {
    col->pack_start(*kvDivider(), false, false);
    for (size_t i = 0; i < d.options.size(); ++i) col->pack_start(*group(i), false, false);
  }
  if (state_->groupMode()) {
    note_ = make<Gtk::Entry>();
    note_->set_max_length(30);
    note_->set_placeholder_text("备注(选填):不要香菜、少放辣…");
    // The saved text goes in before the handler is connected, so restoring it does not count as an
    // edit. From then on each keystroke is copied to noteText_, which is how the note survives the
    // next rebuild.
    note_->set_text(noteText_);
    note_->signal_changed().connect([this] { noteText_ = note_->get_text(); });
    col->pack_start(*note_, false, false);
    col->pack_start(*text("下单时并进订单备注,后厨看得到", 11.5, KvRole::tertiary), false, false);
  }
  if (state_->showBreakdown()) col->pack_start(*breakdownBox(), false, false);
  // Null means there is nothing to show, and the column then gets no empty block.
  if (auto* r = reviewsBlock()) col->pack_start(*r, false, false);
  body_.pack_start(*col, false, false);
  body_.show_all();
  redrawBar();
}

Gtk::Widget* DishDetailPage::hero() {
  const auto& d = state_->dish();
  auto* over = make<Gtk::Overlay>();
  // An empty image path stays empty instead of being resolved against the server; the cover also
  // gets the dish name.
  const std::string url = d.imageUrl.empty() ? "" : state_->api().resolveUrl(d.imageUrl);
  over->add(*make<KvCover>(url, d.name, 240));
  auto* back = roundButton("chevron_left", "返回", [this] {
    // The navigator is looked up at the tap, from the page's place in the widget tree, and may be
    // absent.
    if (auto* nav = navigator::of(*this)) detach(nav->maybePop());
  });
  back->set_margin_start(12);
  back->set_margin_top(12);
  over->add_overlay(*back);
  // Without a share callback there is no button, as tapping it would call an empty function.
  if (onShare_) {
    auto* share = roundButton("share", "分享", onShare_);
    share->set_halign(Gtk::ALIGN_END);
    share->set_margin_end(12);
    share->set_margin_top(12);
    over->add_overlay(*share);
  }
  // The note about the merchant's photo makes sense only when there is a photo.
  if (!d.imageUrl.empty()) {
    auto* pill = tag("商家上传 · 平台不修图", KvRole::page, true);
    pill->set_valign(Gtk::ALIGN_END);
    pill->set_margin_start(12);
    pill->set_margin_bottom(10);
    over->add_overlay(*pill);
  }
  return over;
}

Gtk::Widget* DishDetailPage::intro() {
  const auto& d = state_->dish();
  auto* col = column(6);
  col->pack_start(*text(d.name, 20, KvRole::ink, 700), false, false);
  if (!d.description.empty()) col->pack_start(*text(d.description, 13, KvRole::secondary), false, false);
  const std::string combo = shop_texts::comboLine(d);
  if (!combo.empty()) col->pack_start(*text(combo, 13, KvRole::secondary), false, false);
  // The second argument says whether the dish can be ordered at present, the opposite of
  // unavailable().
  const auto chips = dish_texts::introChips(d, !state_->unavailable());
  if (!chips.empty()) {
    auto* wrap = make<Gtk::FlowBox>();
    wrap->set_selection_mode(Gtk::SELECTION_NONE);
    wrap->set_max_children_per_line(12);
    for (const auto& [label, tone] : chips) {
      // Tones other than "red" and "amber" fall back to the secondary ink.
      KvInk ink = tone == "red" ? KvInk(KvRole::red) : tone == "amber" ? KvInk(KvRole::amber) : KvInk(KvRole::secondary);
      wrap->add(*tag(label, ink));
    }
    col->pack_start(*wrap, false, false);
  }
  if (d.isAlcohol) col->pack_start(*text("酒类商品:未成年人禁止购买,下单需完成实名认证", 12, KvRole::amber), false, false);
  auto* price = row(8);
  price->pack_start(*money(yuanOf(d.effectivePriceCents()), 22, KvRole::accent), false, false);
  // During a flash price the effective price stands first and the regular one is struck through
  // beside it.
  if (d.flashActive()) price->pack_start(*struck(yuanOf(d.priceCents), 12.5), false, false);
  const std::string saving = dish_texts::comboSaving(d);
  if (!saving.empty()) price->pack_start(*text(saving, 12, KvRole::green, 400, 1), false, false);
  // With options the price above is only a starting point; the bar shows the total for the current
  // choices.
  if (d.hasOptions()) price->pack_start(*text("起 · 按所选规格计价", 12, KvRole::secondary, 400, 1), false, false);
  col->pack_start(*price, false, false);
  return col;
}

Gtk::Widget* DishDetailPage::group(size_t i) {
  const auto& g = state_->dish().options[i];
  auto* col = column(8);
  auto* head = row(8);
  head->pack_start(*text(g.name, 14.5, KvRole::ink, 600, 1), false, false);
  const auto [rule, accent] = dish_texts::ruleText(g);
  head->pack_start(*text(rule, 12, accent ? KvRole::accent : KvRole::secondary, 400, 1), false, false);
  col->pack_start(*head, false, false);
  auto* wrap = make<Gtk::FlowBox>();
  wrap->set_selection_mode(Gtk::SELECTION_NONE);
  wrap->set_max_children_per_line(8);
  for (const auto& c : g.choices) {
    KvChipOpts o;
    o.selected = state_->isPicked(i, c.name);
    // Copied because the handler runs after this loop has ended; a choice is identified by its
    // group index and its name.
    const std::string name = c.name;
    o.onTap = [this, i, name] { state_->tap(i, name); };
    auto* chip = make<KvChip>(dish_texts::choiceLabel(c), o);
    chip->get_style_context()->add_class("dish-choice");
    wrap->add(*chip);
  }
  col->pack_start(*wrap, false, false);
  return col;
}

Gtk::Widget* DishDetailPage::breakdownBox() {
  auto* col = column(6);
  padded(*col, 12, 10);
  // Only the first line is emphasised: it gets weight 600 and size 14, the lines after it 400 and
  // 12.5.
  bool first = true;
  for (const auto& l : state_->breakdown()) {
    auto* r = row(8);
    r->pack_start(*text(l.label, 13, KvRole::ink, first ? 600 : 400, 1), true, true);
    r->pack_end(*money(yuanOf(l.cents), first ? 14 : 12.5), false, false);
    col->pack_start(*r, false, false);
    first = false;
  }
  const auto notes = state_->breakdownNotes();
  if (!notes.empty()) {
    col->pack_start(*kvDivider(), false, false);
    for (const auto& n : notes) col->pack_start(*text(n, 11.5, KvRole::secondary), false, false);
  }
  auto* box = make<KvCard>(*col, nullptr, 0);
  box->get_style_context()->add_class("dish-breakdown");
  return box;
}

Gtk::Widget* DishDetailPage::reviewsBlock() {
  const auto& r = state_->orderReviews();
  // Covers both reviews that are not there and a count of zero, so the heading never stands over
  // an empty list.
  if (!r || r->count <= 0) return nullptr;
  auto* col = column(6);
  col->get_style_context()->add_class("dish-order-reviews");
  auto* head = row(8);
  head->pack_start(*text("点过这道菜的订单", 14, KvRole::ink, 600, 1), false, false);
  head->pack_end(*text(state_->reviewsSummary(), 12, KvRole::secondary, 400, 1), false, false);
  col->pack_start(*head, false, false);
  for (const auto& rev : r->recent)
    col->pack_start(*text("「" + rev.comment + "」— " + rev.customerName, 12.5, KvRole::ink, 400, 2), false, false);
  col->pack_start(*text("评价是给整单打的,不一定只在说这道菜", 11, KvRole::tertiary), false, false);
  return col;
}

// Rebuilds the bar in one of two forms: a single centred text when the dish is unavailable, which
// returns early so that neither stepper nor add button exists, or stepper, total and add button.
void DishDetailPage::redrawBar() {
  kvClear(bar_);
  padded(bar_, 16, 10);
  bar_.get_style_context()->add_class("dish-bottom-bar");
  if (state_->unavailable()) {
    bar_.override_background_color(Gdk::RGBA(kv_style::paletteOf(*this).raised.css()));
    auto* l = text(shop_texts::unavailableText(state_->dish()), 14, KvRole::secondary, 500, 1);
    l->align(0.5);
    l->get_style_context()->add_class("dish-unavailable");
    bar_.pack_start(*l, true, true);
    bar_.show_all();
    return;
  }
  auto* stepper = make<KvStepper>(static_cast<int>(state_->qty()), [this] { state_->plus(); },
                                  [this] { state_->minus(); });
  stepper->set_valign(Gtk::ALIGN_CENTER);
  bar_.pack_start(*stepper, false, false);
  // The total is the price of one portion as chosen times the quantity, multiplied in whole cents
  // before formatting: 1850 cents at quantity 3 gives 5550.
  auto* total = money(yuanOf(state_->unitCents() * state_->qty()), 18);
  total->align(1);
  total->get_style_context()->add_class("dish-total");
  bar_.pack_start(*total, true, true);
  const auto button = state_->addButton();
  auto* add = kvButton(button.text, "filled", [this] { pressAdd(); });
  // Greys the button out by the same flag that pressAdd() checks, while its text, also from the
  // state, can tell why.
  add->set_sensitive(button.enabled);
  add->get_style_context()->add_class("dish-add");
  bar_.pack_start(*add, false, false);
  bar_.show_all();
}
