/*
 * Draws one group cart from a shared state object and passes button presses back to it. A change
 * signal schedules redraw(), which describes the screen as parts with a key, a print of the values
 * shown and a builder, so rows whose key and print stay the same survive. The parts nest: the body
 * holds a column, the column holds containers for people and dishes, and those hold rows, so an
 * outer level has to be shown before the inner one is filled. Dish picking and checkout run as
 * coroutines that hold the state themselves and check that the page still lives before they go on.
 */
#include "app/group_cart/group_cart_page.h"

#include <set>

#include "app/destinations.h"
#include "shared/models/dish_pick.h"
#include "runtime/navigator.h"
#include "shared/kit/brand_paint.h"
#include "shared/kit/kv_format.h"
#include "shared/kit/kv_parts.h"
#include "shared/kit/kit_bits.h"
#include "shared/kit/motion.h"
#include "shared/kit/page_kit.h"
#include "shared/models/lenient.h"

using namespace page_kit;
using namespace kit_bits;
using namespace group_cart;
using keyed::Print;
using kv_widgets::yuanOf;

namespace {

// A rounded box painted behind its child: a tint of a palette role, and a border.
class Painted : public Gtk::Box {
 public:
  // Either role may be nullopt, which skips that paint step; fillOpacity matters only with a fill,
  // so callers that want a bare border pass 0.
  Painted(Gtk::Widget& child, std::optional<KvRole> fill, double fillOpacity, std::optional<KvRole> border,
          double radius = 12)
      : fill_(fill), border_(border), fillOpacity_(fillOpacity), radius_(radius) {
    pack_start(child, true, true);
    set_app_paintable(true);
  }

 protected:
  // Paints the fill, then the border, then hands over to Gtk::Box, so the child is drawn on top of
  // both. The palette is looked up at each draw and not stored, so a repaint uses the one then in
  // force.
  bool on_draw(const Cairo::RefPtr<Cairo::Context>& cr) override {
    const auto& p = kv_style::paletteOf(*this);
    cairo_t* c = cr->cobj();
    const double w = get_allocated_width(), h = get_allocated_height();
    if (fill_) {
      brand_paint::roundedRect(c, 0, 0, w, h, radius_);
      brand_paint::setColor(c, brand::resolve(KvInk(*fill_), p), fillOpacity_);
      cairo_fill(c);
    }
    if (border_) {
      // A 1 px stroke is centred on its path, hence the half pixel inset: with w = 100 the path
      // runs from 0.5 to 99.5 and the line covers whole pixels from 0 to 100. A path on the edge
      // itself would lose half its width outside the box.
      brand_paint::roundedRect(c, 0.5, 0.5, w - 1, h - 1, radius_);
      brand_paint::setColor(c, brand::resolve(KvInk(*border_), p), 1);
      cairo_set_line_width(c, 1);
      cairo_stroke(c);
    }
    return Gtk::Box::on_draw(cr);
  }

 private:
  std::optional<KvRole> fill_, border_;
  double fillOpacity_, radius_;
};

Gtk::Widget& scrolled(Gtk::Box& body) {
  auto* s = make<Gtk::ScrolledWindow>();
  // With no horizontal scrolling the content has to fit the page width; only the height scrolls.
  s->set_policy(Gtk::POLICY_NEVER, Gtk::POLICY_AUTOMATIC);
  s->add(body);
  return *s;
}

KvPageOpts pageOpts(const std::string& shopName, Gtk::Box& bar) {
  KvPageOpts o;
  o.appBar = backBar("拼单 · " + shopName);
  o.bottomBar = &bar;
  return o;
}

Gtk::Widget* tinted(Gtk::Widget& child, KvRole tint, const std::string& cls) {
  padded(child, 16, 14);
  auto* card = make<Painted>(child, tint, 0.1, std::nullopt);
  card->get_style_context()->add_class(cls);
  return card;
}

// A label on the left, an amount on the right; a header row is tinted and smaller.
Gtk::Widget* moneyRow(const std::string& label, int64_t cents, bool header) {
  // The two styles share one layout: a header row gets less padding, secondary ink and a
  // square-cornered tint, as it sits flush inside a box that already has the border.
  auto* r = row(8);
  r->pack_start(*text(label, header ? 12.5 : 14, header ? KvRole::secondary : KvRole::ink, 400, 1), true, true);
  r->pack_end(*money(yuanOf(cents), header ? 12.5 : 14, header ? KvRole::secondary : KvRole::ink), false, false);
  padded(*r, 14, header ? 7 : 10);
  if (!header) return r;
  return make<Painted>(*r, KvRole::ink, 0.04, std::nullopt, 0);
}

// A bordered, rounded card around a column of rows.
Gtk::Widget* boxOf(Gtk::Box& col) {
  // The border is painted behind the column, so one pixel is kept free above and below; otherwise
  // a tinted first or last row would cover the line.
  col.set_margin_top(1);
  col.set_margin_bottom(1);
  auto* card = make<Painted>(col, std::nullopt, 0, KvRole::hairline, 10);
  card->get_style_context()->add_class("group-box");
  return card;
}

// Rows one under the other with a hairline between consecutive ones.
void stack(Gtk::Box& col, const std::vector<Gtk::Widget*>& rows, bool hairlineFirst = false) {
  for (size_t i = 0; i < rows.size(); ++i) {
    // Three rows get two hairlines, or three with hairlineFirst, which serves lists that continue
    // below something already drawn.
    if (i || hairlineFirst) col.pack_start(*kvDivider(), false, false);
    col.pack_start(*rows[i], false, false);
  }
}

Gtk::Widget* box(const std::vector<Gtk::Widget*>& rows) {
  auto* col = column(0);
  stack(*col, rows);
  return boxOf(*col);
}

// What a line shows, for the print of the part that holds it.
void printLines(Print& p, const std::vector<const Json*>& lines) {
  // The whole line is dumped, so a change in any of its fields changes the print and rebuilds the
  // part.
  for (const Json* l : lines) p << l->dump();
}

// Title in bold, an optional middle right after it, an optional trailing part at the end.
Gtk::Widget* sectionHead(const std::string& title, Gtk::Widget* middle = nullptr, Gtk::Widget* trailing = nullptr) {
  auto* r = row(8);
  auto* t = text(title, 15, KvRole::ink, 700, 1);
  // Title, middle and trailing text differ in size; baseline alignment makes them stand on one
  // line of writing.
  t->set_valign(Gtk::ALIGN_BASELINE);
  r->pack_start(*t, false, false);
  if (middle) {
    middle->set_valign(Gtk::ALIGN_BASELINE);
    r->pack_start(*middle, false, false);
  }
  if (trailing) {
    trailing->set_valign(Gtk::ALIGN_BASELINE);
    r->pack_end(*trailing, false, false);
  }
  r->set_margin_top(18);
  r->set_margin_bottom(8);
  r->get_style_context()->add_class("group-section-head");
  return r;
}

// Faded and deaf to the pointer while the cart is locked.
Gtk::Widget* frozen(Gtk::Widget* w, bool locked) {
  if (!locked) return w;
  w->set_opacity(0.4);
  w->set_sensitive(false);
  return w;
}

}  // namespace

// The body and bar boxes are made here because two places need the same objects: the base class,
// which takes them while it is constructed, and the references this page keeps to fill them later.
GroupCartPage::GroupCartPage(const PageContext& ctx, const models::Merchant& merchant, const std::string& code)
    : GroupCartPage(ctx, GroupCartState::create(ctx.api(), merchant, code), *make<Gtk::Box>(Gtk::ORIENTATION_VERTICAL),
                    *make<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 10)) {}

// The base class is initialized before the members, so reading state->merchant() there is fine
// although state is moved into state_ afterwards. Below that point the constructor has to use
// state_.
GroupCartPage::GroupCartPage(const PageContext& ctx, std::shared_ptr<GroupCartState> state, Gtk::Box& body,
                             Gtk::Box& bar)
    : KvPageScaffold(scrolled(body), pageOpts(state->merchant().name, bar)), ctx_(ctx), api_(ctx.api()),
      state_(std::move(state)),
      body_(body), bar_(bar) {
  get_style_context()->add_class("group-cart-page");
  bodyParts_.attach(body_);
  barParts_.attach(bar_);
  state_->changed.connect([this] { redraw_.schedule(); });
  state_->snack.connect([this](const std::string& s) { ctx_.snack(s); });
  // When the state reports the end of the cart, the page takes its own route off the navigator.
  // Nothing may touch the page after that call, and a page outside a navigator skips it.
  state_->endedSignal.connect([this] {
    if (navigator::Navigator* nav = navigator::of(*this)) nav->removeRoute(*this);
  });
  // The first draw comes before start(), so the page has content while the state begins its work.
  redraw();
  state_->start();
}

// Button handlers and running coroutines share ownership of the state, so it can outlive the page.
// It is therefore closed explicitly and not left to its last reference.
GroupCartPage::~GroupCartPage() {
  state_->close();
}

// The guard and a copy of the state pointer are taken before the wait, since the page may be
// destroyed while the dish page is open. The dish comes by value, so the coroutine owns it for its
// whole run. A dish page that returns no pick changes nothing.
Task<void> GroupCartPage::openDish(models::Dish dish) {
  const WeakGuard alive = life_.guard();
  auto state = state_;
  Task<std::optional<DishPick>> pushed = ctx_.dest().shop.pickDish(ctx_, state->merchant(), dish, state->_cartQtyOf(dish.id));
  auto pick = co_await pushed;
  if (!pick || !alive) co_return;
  state->addPick(dish.id, *pick);
}

// Waits for the state to hand over the lines to pay for, then opens the checkout page with them
// and the cart's code. No result means that nothing opens.
Task<void> GroupCartPage::checkout() {
  const WeakGuard alive = life_.guard();
  auto state = state_;
  Task<std::optional<std::vector<models::CartLine>>> call = state->_checkout();
  auto lines = co_await call;
  // This check has to stay ahead of the next line: ctx_ belongs to the page, while state and lines
  // belong to the coroutine.
  if (!lines || !alive) co_return;
  ctx_.dest().checkout.open(ctx_, state->merchant(), std::move(*lines), state->code());
}

// Picks one of three bodies: error, spinner or cart. Without a cart it clears the bar and stops.
// With one it lists the column's parts, shows them, and only then fills the containers they
// created.
void GroupCartPage::redraw() {
  const auto& s = *state_;
  if (!s.cart()) {
    if (s.error()) {
      // The message serves as the print, so a second, different error replaces the first one on
      // screen.
      bodyParts_.show({{"error", *s.error(), [this] {
                          const std::string message = *state_->error();
                          return make<KvError>(message, [state = state_] { state->retry(); });
                        }, true}});
    } else {
      bodyParts_.show({{"loading", "", [] { return spinner(); }, true}});
    }
    // The column goes when the error or spinner takes its place, so the record of its parts is
    // dropped too. The next cart builds a new column and attaches to it.
    columnParts_.forget();
    barParts_.show({});
    bar_.hide();
    return;
  }
  // The print is empty on purpose: the column itself stays across redraws, with its contents
  // tracked by columnParts_. The builder attaches that tracker whenever a new column is made.
  bodyParts_.show({{"cart", "", [this] {
                      auto* col = column(0);
                      padded(*col, 16, 14);
                      columnParts_.attach(*col);
                      return col;
                    }}});
  const bool locked = s.locked();
  std::vector<keyed::Parts::Part> parts;
  // The key changes with the lock, so locking swaps one card for the other; cardPrint() covers
  // changes within the same card.
  parts.push_back({locked ? "locked-card" : "code-card", cardPrint(),
                   [this, locked] { return locked ? lockedCard() : codeCard(); }});
  // Reset on each pass and set again by editableParts(). They record whether the containers for
  // people and dishes belong to this draw, so that the fill steps below don't run without them.
  blocksShown_ = dishesShown_ = false;
  // The owner keeps the editable layout under a lock, with its controls frozen. A member has it
  // while the cart is open and gets the read-only summary once it is locked.
  if (s.isOwner() || !locked) {
    editableParts(parts, locked);
  } else {
    Print p;
    // The summary is a single part, so its print has to gather what it shows: the caller, the
    // lines, and the names used for the totals by person.
    p << s.me() << s.isOwner() << s.merchant().minOrderCents;
    printLines(p, s._items());
    for (const auto& [uid, name] : s.members()) p << uid << name;
    parts.push_back({"companion", p.str(), [this] { return companionLocked(); }});
  }
  columnParts_.show(std::move(parts));
  // Has to follow columnParts_.show(), whose builders attach personParts_ and dishParts_ to their
  // boxes.
  if (blocksShown_) showPersonBlocks(locked);
  if (dishesShown_) showDishRows(locked);
  Print bar;
  // Both texts and buttons depend on these values. The sum alone would not tell an empty cart from
  // one whose lines cost nothing, so emptiness is printed as well.
  bar << s.isOwner() << locked << s.busy() << GroupCartState::_sum(s._items()) << s._items().empty();
  barParts_.show({{"bar", bar.str(), [this] { return bottomBar(); }, true}});
  bar_.show();
}

// Gathers the changing values that the code card and the lock card read. A member who joins adds a
// uid and a name, which rebuilds the chips; a changed dish quantity leaves the code card alone.
// Whatever a card newly reads has to be added here, or it will show old values.
std::string GroupCartPage::cardPrint() const {
  const auto& s = *state_;
  Print p;
  p << s.locked() << s.isOwner() << s.me() << cart_map::idText(*s.cart(), "owner_id");
  for (const auto& [uid, name] : s.members()) p << uid << name;
  // The member's locked card says the totals.
  if (s.locked() && !s.isOwner()) p << s.totalCents() << GroupCartState::_sum(s._mine());
  return p.str();
}

// The buttons capture the shared state and not the page, as copying and sending need nothing else
// from here.
Gtk::Widget* GroupCartPage::codeCard() {
  auto* col = column(8);
  col->pack_start(*text("拼单码 · 2 小时有效", 12, KvRole::secondary, 400, 1), false, false);
  auto* r = row(10);
  auto style = brand::kvMoney(30, {KvRole::ink});
  style.letterSpacing = 6;
  auto* code = make<KvLabel>(state_->code(), style);
  // Lets the code be marked and copied by hand as well as with the button.
  code->set_selectable(true);
  code->get_style_context()->add_class("group-code");
  r->pack_start(*code, false, false);
  auto* buttons = row(8);
  auto* copyLabel = row(4);
  copyLabel->pack_start(*make<KvIcon>("content_copy", 15, KvRole::ink), false, false);
  copyLabel->pack_start(*text("复制", 13.5, KvRole::ink, 500, 1), false, false);
  auto* copy = make<Painted>(*padded(*copyLabel, 12, 6), std::nullopt, 0, KvRole::hairline, 16);
  auto* copyTap = tap(*copy, [state = state_] { state->_copy(); }, "group-copy");
  copyTap->get_accessible()->set_name("复制");
  buttons->pack_start(*copyTap, false, false);
  auto* send = kvButton("发给朋友", "filled", [state = state_] { state->_sendToFriends(); });
  send->get_style_context()->add_class("group-send");
  buttons->pack_start(*send, false, false);
  buttons->set_valign(Gtk::ALIGN_CENTER);
  r->pack_end(*buttons, false, false);
  col->pack_start(*r, false, false);
  col->pack_start(*membersRow(true), false, false);
  col->pack_start(*text("各自加菜,发起人一次性支付;起送价与满减按合计算。", 12, KvRole::secondary), false, false);
  return tinted(*col, KvRole::green, "group-code-card");
}

// The owner is told to pay or unlock. A member sees the head count, the cart's total and their own
// sum, which is why cardPrint() adds the two amounts for members.
Gtk::Widget* GroupCartPage::lockedCard() {
  const auto& s = *state_;
  auto* col = column(8);
  auto* head = row(6);
  head->pack_start(*make<KvIcon>("lock", 18, KvRole::amber), false, false);
  head->pack_start(*text("已锁单 · 不能再改菜", 15, KvRole::ink, 700, 1), false, false);
  col->pack_start(*head, false, false);
  const std::string says = s.isOwner()
                               ? "同伴都改不了菜了。去结算付款;有人漏点就先解锁。"
                               : group_cart_texts::companionLockedText(s.members().size(), s.totalCents(),
                                                                       GroupCartState::_sum(s._mine()));
  col->pack_start(*text(says, 13, KvRole::secondary), false, false);
  col->pack_start(*membersRow(false), false, false);
  return tinted(*col, KvRole::amber, "group-locked-card");
}

// Draws a chip for each member. The caller is recognized by uid and named as "you" whatever their
// stored name, and the owner's mark is independent of that, so an owner looking at their own cart
// gets both. The lock card leaves out the head count because its text may already carry it.
Gtk::Widget* GroupCartPage::membersRow(bool withCount) {
  const auto& s = *state_;
  const std::string self = s.me();
  const std::string owner = s.cart() ? cart_map::idText(*s.cart(), "owner_id") : "";
  auto* flow = make<Gtk::FlowBox>();
  flow->set_selection_mode(Gtk::SELECTION_NONE);
  flow->set_max_children_per_line(12);
  flow->set_column_spacing(10);
  flow->set_row_spacing(6);
  flow->set_homogeneous(false);
  flow->get_style_context()->add_class("group-members");
  const auto members = s.members();
  for (const auto& [uid, name] : members) {
    const bool mine = uid == self, isOwner = uid == owner;
    auto* chip = row(6);
    auto* initial = text(mine ? "我" : brand::kvInitialOf(name), 11, isOwner ? KvRole::accent : KvRole::secondary, 700, 1);
    initial->set_halign(Gtk::ALIGN_CENTER);
    initial->set_size_request(24, 24);
    // Radius 12 is half of the 24 px asked for the initial, which makes the shape a circle at that
    // size.
    chip->pack_start(*make<Painted>(*initial, isOwner ? KvRole::accent : KvRole::ink, isOwner ? 0.16 : 0.07,
                                    std::nullopt, 12),
                     false, false);
    chip->pack_start(*text((mine ? "你" : name) + (isOwner ? "(发起人)" : ""), 12.5, KvRole::ink, 400, 1), false, false);
    flow->add(*chip);
  }
  if (withCount) flow->add(*text(std::to_string(members.size()) + " 人在车上", 12, KvRole::secondary, 400, 1));
  return flow;
}

// Adds headings and empty containers only; the rows come later from showPersonBlocks() and
// showDishRows(). A cart with no lines has no lines section and leaves blocksShown_ false.
void GroupCartPage::editableParts(std::vector<keyed::Parts::Part>& parts, bool locked) {
  const auto& s = *state_;
  const auto items = s._items();
  if (!items.empty()) {
    const int64_t sum = GroupCartState::_sum(items);
    const int64_t minimum = s.merchant().minOrderCents;
    parts.push_back({"lines-head", (Print{} << sum << minimum).str(), [sum, minimum] {
                       const std::string note = group_cart_texts::minimumNote(sum, minimum);
                       // With a minimum of 2000 cents, a note at a sum of 1800 is amber and one at
                       // 2000 is green, since reaching the minimum exactly counts. An empty note
                       // leaves the space free.
                       Gtk::Widget* trailing =
                           note.empty() ? nullptr
                                        : text(note, 12.5, sum < minimum ? KvRole::amber : KvRole::green, 400, 1);
                       return sectionHead("已点", money(yuanOf(sum), 14), trailing);
                     }});
    // The empty print keeps this box in place while lines change inside it. If the section
    // vanishes and comes back, the builder attaches personParts_ to the new box.
    parts.push_back({"lines", "", [this] {
                       auto* col = column(0);
                       personParts_.attach(*col);
                       return boxOf(*col);
                     }});
    blocksShown_ = true;
  }
  parts.push_back({"dishes-head", (Print{} << locked).str(), [locked] {
                     return sectionHead("加菜", text(locked ? "锁单了,解锁之后才能改" : "只列在售有库存的", 12,
                                                     KvRole::secondary, 400, 1));
                   }});
  parts.push_back({"dishes", "", [this] {
                     auto* list = column(0);
                     list->get_style_context()->add_class("group-dishes");
                     dishParts_.attach(*list);
                     return list;
                   }});
  dishesShown_ = true;
  // The hint explains tapping a dish, so it is left out when the cart is locked or there is no
  // dish to tap.
  if (!locked && !s.addable().empty()) {
    parts.push_back({"dishes-foot", "", [] {
                       auto* foot = text("点菜名可以选规格、写备注(比如「不要香菜」),下单时一起带给商家。", 12,
                                         KvRole::tertiary);
                       foot->set_margin_top(10);
                       return foot;
                     }});
  }
}

// Works in two passes: first a container for each person who has lines, then the rows inside it.
// The second pass relies on the first, whose builders attach the row trackers.
void GroupCartPage::showPersonBlocks(bool locked) {
  const auto& s = *state_;
  const std::string self = s.me();
  const auto groups = s._byPerson();
  std::vector<keyed::Parts::Part> blocks;
  for (const auto& g : groups)
    blocks.push_back({g.uid, "", [this, uid = g.uid] {
                        auto* col = column(0);
                        col->get_style_context()->add_class("group-person");
                        // Looks the tracker up by uid at build time. A reference kept from an
                        // earlier redraw would not do, because the map is replaced at the end of
                        // each pass.
                        personLines_[uid].attach(*col);
                        return col;
                      }});
  personParts_.show(std::move(blocks));
  // Trackers move into a fresh map for the people who still have lines. If A and B had lines and B
  // removes the last one, only A is moved, and B's tracker goes with the old map.
  std::map<std::string, keyed::Parts> kept;
  for (const auto& g : groups) {
    auto& lines = kept[g.uid] = std::move(personLines_[g.uid]);
    // Steppers appear just in the caller's own block; the owner too can't change another member's
    // lines here. Comparing addresses finds the first block because g refers into groups itself.
    lines.show(personRows(g, !locked && g.uid == self, &g == &groups.front()));
  }
  personLines_ = std::move(kept);
}

// A member's block: the head with the name and the sum, then a row a line, a hairline
// between any two (and above the head of any block but the first). Lines are kept by
// what they are (dish, choices, note): a changed quantity rebuilds that row alone.
std::vector<keyed::Parts::Part> GroupCartPage::personRows(const PersonGroup& g, bool editable, bool first) {
  std::vector<keyed::Parts::Part> rows;
  const std::string name = state_->_nameOf(g.uid);
  const int64_t sum = GroupCartState::_sum(g.lines);
  // first is part of the print because it decides the hairline: when the top block disappears, the
  // next one becomes first and its head has to be rebuilt without the line.
  rows.push_back({"head", (Print{} << name << sum << first).str(), [name, sum, first] {
                    auto* col = column(0);
                    stack(*col, {moneyRow(name, sum, true)}, !first);
                    return col;
                  }});
  std::set<std::string> seen;
  for (const Json* l : g.lines) {
    Print key;
    key << lenient::integerOr(*l, "dish_id") << cart_map::noteOf(*l);
    for (const auto& c : cart_map::choicesOf(*l)) key << c;
    // Two lines with the same dish, note and choices would share a key. The loop below keeps keys
    // distinct: the second such line gets one plus sign at its end, the third gets two.
    std::string k = key.str();
    while (!seen.insert(k).second) k += '+';
    // Built within show(), while the line it points at is the stored cart's.
    rows.push_back({std::move(k), (Print{} << l->dump() << editable).str(), [this, l, editable] {
                      auto* col = column(0);
                      stack(*col, {lineRow(*l, editable)}, true);
                      return col;
                    }});
  }
  return rows;
}

// Prints what dishRow() will draw, including the lock, so adding one dish rebuilds that dish's row
// and not the list.
void GroupCartPage::showDishRows(bool locked) {
  const auto& s = *state_;
  std::vector<keyed::Parts::Part> parts;
  for (const models::Dish* d : s.addable()) {
    Print p;
    p << d->name << d->effectivePriceCents() << d->hasOptions() << locked;
    if (d->hasOptions()) {
      p << s._myQtyOf(d->id);
    } else {
      // Has to be the same lookup as in dishRow(), or the print would follow a different line from
      // the one the stepper shows. No line counts as 0.
      const Json* line = s._myLine(d->id, {}, "");
      p << (line ? lenient::integerOr(*line, "quantity") : 0);
    }
    // The builder takes its own copy of the dish, so the row and its handlers don't depend on the
    // state's list.
    parts.push_back({std::to_string(d->id), p.str(), [this, dish = *d, locked] { return dishRow(dish, locked); }});
  }
  dishParts_.show(std::move(parts));
}

// A dish with options gets a button that opens the dish page, since a bare plus could not say
// which options are meant. A dish without them gets a stepper that works directly on the cart.
Gtk::Widget* GroupCartPage::dishRow(const models::Dish& d, bool locked) {
  const auto& s = *state_;
  auto* r = row(10);
  auto* info = column(2);
  info->pack_start(*text(d.name, 14, KvRole::ink, 500, 1), false, false);
  auto* price = row(0);
  price->pack_start(*money(yuanOf(d.effectivePriceCents()), 13, KvRole::ink), false, false);
  if (d.hasOptions()) price->pack_start(*text(" 起", 10.5, KvRole::secondary, 400, 1), false, false);
  info->pack_start(*price, false, false);
  r->pack_start(*info, true, true);
  Gtk::Widget* control;
  if (d.hasOptions()) {
    control = specButton(d);
  } else {
    const Json* line = s._myLine(d.id, {}, "");
    const int64_t q = line ? lenient::integerOr(*line, "quantity") : 0;
    const int64_t id = d.id;
    auto state = state_;
    // Line and dish are looked up again at each press, because the stored cart may have been
    // replaced since the row was built. The line can be missing when the quantity is 0, so the id
    // is passed separately.
    auto bump = [state, id](int delta) {
      state->_bump(state->_myLine(id, {}, ""), state->dishOf(id), delta, id);
    };
    control = make<KvStepper>(static_cast<int>(q), [bump] { bump(1); }, [bump] { bump(-1); });
    control->get_style_context()->add_class("group-dish-stepper");
  }
  control->set_valign(Gtk::ALIGN_CENTER);
  // The row opens the dish on a release that reaches it: a tap on the control ends here.
  control->signal_button_release_event().connect([](GdkEventButton*) { return true; });
  r->pack_end(*frozen(control, locked), false, false);
  padded(*r, 2, 10);
  models::Dish dish = d;
  // A locked row still receives taps, and the handler drops them.
  auto* tapArea = rowTap(*r, [this, dish, locked] {
    if (!locked) detach(openDish(dish));
  }, "group-dish-row");
  // Opacities multiply, so a frozen control at 0.4 inside this row ends at 0.4 × 0.55 = 0.22,
  // fainter than the name beside it.
  if (locked) tapArea->set_opacity(0.55);
  return tapArea;
}

// Shows how many of this dish the caller has as a badge on the button's corner, and gives the same
// number to the accessible name, as the badge is a separate widget.
Gtk::Widget* GroupCartPage::specButton(const models::Dish& d) {
  const int64_t mine = state_->_myQtyOf(d.id);
  auto* over = make<Gtk::Overlay>();
  auto* label = text("选规格", 12.5, KvRole::accent, 600, 1);
  auto* pill = make<Painted>(*padded(*label, 12, 5), std::nullopt, 0, KvRole::accent, 14);
  // Keeps 7 px free above and beside the pill, so the badge in the overlay's top corner sticks out
  // over the edge and covers less of the text.
  pill->set_margin_top(7);
  pill->set_margin_end(7);
  models::Dish dish = d;
  auto* button = tap(*pill, [this, dish] { detach(openDish(dish)); }, "group-spec");
  button->get_accessible()->set_name(group_cart_texts::specLabel(mine));
  over->add(*button);
  auto* slot = make<Gtk::Box>();
  slot->pack_start(*countBadge(mine), false, false);
  auto* badge = make<KvPopBadge>(mine > 0, *slot);
  badge->set_halign(Gtk::ALIGN_END);
  badge->set_valign(Gtk::ALIGN_START);
  over->add_overlay(*badge);
  // The badge lies over part of the button; without pass-through, a click there would not reach
  // it.
  over->set_overlay_pass_through(*badge, true);
  return over;
}

// Serves the steppers' block and the read-only lists. An editable row shows the quantity in its
// stepper; otherwise it is added to the name, so two of a dish read as the name with ×2.
Gtk::Widget* GroupCartPage::lineRow(const Json& line, bool editable) {
  const int64_t qty = lenient::integerOr(line, "quantity");
  auto* r = row(10);
  auto* left = column(2);
  const std::string name = lenient::textOr(line, "name");
  left->pack_start(*text(editable ? name : name + " ×" + std::to_string(qty), 13.5, KvRole::ink, 400, 1), false, false);
  const std::string note = cart_map::noteOf(line);
  if (!note.empty()) left->pack_start(*text("备注:" + note, 11.5, KvRole::secondary, 400, 1), false, false);
  left->set_valign(Gtk::ALIGN_CENTER);
  r->pack_start(*left, true, true);
  if (editable) {
    // The line's identity, not the pointer: a redraw replaces the stored cart.
    const int64_t dishId = lenient::integerOr(line, "dish_id");
    const auto choices = cart_map::choicesOf(line);
    auto state = state_;
    auto bump = [state, dishId, choices, note](int delta) {
      state->_bump(state->_myLine(dishId, choices, note), state->dishOf(dishId), delta, dishId);
    };
    // Packed from the end before the amount, so the stepper takes the right edge and the amount
    // stands to its left.
    auto* stepper = make<KvStepper>(static_cast<int>(qty), [bump] { bump(1); }, [bump] { bump(-1); });
    stepper->get_style_context()->add_class("group-line-stepper");
    stepper->set_valign(Gtk::ALIGN_CENTER);
    r->pack_end(*stepper, false, false);
  }
  // The price is per piece: 3 pieces at 1250 cents show 3750 cents.
  auto* amount = money(yuanOf(qty * lenient::integerOr(line, "price_cents")), 13.5);
  amount->set_valign(Gtk::ALIGN_CENTER);
  r->pack_end(*amount, false, false);
  padded(*r, 14, 9);
  r->get_style_context()->add_class("group-line");
  return r;
}

// The locked cart as a member sees it: their own lines, then a total for each person who ordered,
// then the discount if one applies. Nothing here can be edited.
Gtk::Widget* GroupCartPage::companionLocked() {
  const auto& s = *state_;
  auto* col = column(0);
  const auto mine = s._mine();
  col->pack_start(*sectionHead("你点的", nullptr, money(yuanOf(GroupCartState::_sum(mine)), 14)), false, false);
  if (mine.empty()) {
    col->pack_start(*text("你这车里没点菜", 13, KvRole::secondary), false, false);
  } else {
    std::vector<Gtk::Widget*> rows;
    for (const Json* l : mine) rows.push_back(lineRow(*l, false));
    col->pack_start(*box(rows), false, false);
  }
  const auto items = s._items();
  // This is the sum of the lines before any discount; the discount has its own row further down
  // and is not subtracted here.
  col->pack_start(*sectionHead("这一车", nullptr, money(yuanOf(GroupCartState::_sum(items)), 14)), false, false);
  std::vector<Gtk::Widget*> rows;
  const std::string self = s.me();
  const std::string owner = cart_map::idText(*s.cart(), "owner_id");
  for (const auto& g : s._byPerson()) {
    // The caller's label needs no owner mark, because redraw() shows this part only to members who
    // are not the owner.
    std::string label = g.uid == self ? "你" : s._nameOf(g.uid) + (g.uid == owner ? "(发起人)" : "");
    rows.push_back(moneyRow(label, GroupCartState::_sum(g.lines), false));
  }
  if (auto hit = s._promoHit()) {
    auto* r = row(8);
    r->pack_start(*text(group_cart_texts::promoText(*hit), 12.5, KvRole::ink, 400, 1), true, true);
    r->pack_end(*money("−" + yuanOf(hit->offCents), 13, KvRole::green), false, false);
    padded(*r, 14, 8);
    rows.push_back(make<Painted>(*r, KvRole::green, 0.08, std::nullopt, 0));
  }
  col->pack_start(*box(rows), false, false);
  auto* foot = text("你不用付钱,也不用等着操作。订单记在发起人名下、送到发起人填的地址,你的「我的订单」里不会有这一单;钱怎么分你们自己商量,平台不代收。",
                    12, KvRole::tertiary);
  foot->set_margin_top(12);
  col->pack_start(*foot, false, false);
  return col;
}

// A member gets one line of status text and no buttons. The owner gets the sum and the checkout
// button, whose label and enabled state depend on the lines, the minimum, the lock and whether a
// request is running.
Gtk::Widget* GroupCartPage::bottomBar() {
  const auto& s = *state_;
  const bool locked = s.locked();
  auto* r = row(10);
  padded(*r, 16, 10);
  if (!s.isOwner()) {
    auto* t = text(locked ? "发起人结算中…" : "点好了等发起人锁单结算就行", 13.5, KvRole::secondary, 400, 1);
    t->set_halign(Gtk::ALIGN_CENTER);
    r->pack_start(*t, true, true);
  } else {
    const auto items = s._items();
    const int64_t sum = GroupCartState::_sum(items);
    auto* left = column(2);
    left->pack_start(*money(yuanOf(sum), 18), false, false);
    left->pack_start(*text(locked ? "已锁单,同伴改不了菜" : "锁单后同伴不能再改菜", 11.5, KvRole::secondary, 400, 1), false,
                     false);
    r->pack_start(*left, true, true);
    const auto button = group_cart_texts::checkoutButton(!items.empty(), sum, s.merchant().minOrderCents, locked, s.busy());
    auto* go = kvButton(button.label, "filled", [this] { detach(checkout()); });
    go->set_sensitive(button.enabled);
    go->get_style_context()->add_class("group-checkout");
    go->set_valign(Gtk::ALIGN_CENTER);
    r->pack_end(*go, false, false);
    // Unlocking is offered only under a lock and is disabled while the state is busy. It is packed
    // from the end after the checkout button, so it stands to the left of it.
    if (locked) {
      auto* unlock = kvButton("解锁", "text", [state = state_] { detach(state->_unlock()); });
      unlock->set_sensitive(!s.busy());
      unlock->get_style_context()->add_class("group-unlock");
      unlock->set_valign(Gtk::ALIGN_CENTER);
      r->pack_end(*unlock, false, false);
    }
  }
  auto* bar = make<Painted>(*r, s.isOwner() ? KvRole::surface : KvRole::raised, 1, KvRole::hairline, 16);
  bar->get_style_context()->add_class("group-bottom-bar");
  // These margins lie outside the painted shape, so the rounded bar stands clear of the page's
  // sides and bottom edge.
  bar->set_margin_start(12);
  bar->set_margin_end(12);
  bar->set_margin_bottom(10);
  return bar;
}
