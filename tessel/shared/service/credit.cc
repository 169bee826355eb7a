/*
 * Shows how a party's credit score came about: as a chip on an order, a dialog explaining the
 * formula, and a page with the user's own record. The chip reads the order already at hand, and
 * tapping it opens the dialog, which makes its own request. On the page a reload changes state_,
 * whose signal leads to redraw() and, with a record, to showRecord(). That names one lazy-list row
 * per block, and block() later builds each from shown_ and blocks_, so both must be in place
 * before the list gets its keys. An appeal runs from a deduction's card through the reason dialog
 * to one of two requests, and success ends in another reload.
 */
#include "shared/service/credit.h"

#include <cstdio>

#include "runtime/lazy_list.h"
#include "runtime/navigator.h"
#include "runtime/num_format.h"
#include "runtime/overlay.h"
#include "runtime/weak_guard.h"
#include "shared/client/api_client.h"
#include "shared/client/api_errors.h"
#include "shared/kit/kit_bits.h"
#include "shared/kit/kv_pull_refresh.h"
#include "shared/kit/kv_text_area.h"
#include "shared/kit/page_kit.h"
#include "shared/kit/ui_bits.h"
#include "shared/models/iso_time.h"
#include "shared/models/lenient.h"
#include "shared/start/appeal_prompt.h"

using namespace page_kit;
using namespace kit_bits;
using Json = nlohmann::ordered_json;

namespace credit {

namespace {

// Null means the role key is unknown, while a pointer to an empty optional means the order carries
// no credit for that party; callers have to test both. The pointer leads into `o` and is good only
// as long as the order is.
const std::optional<models::CreditBrief>* recordOf(const models::Order& o, const std::string& role) {
  if (role == "customer") return &o.customerCredit;
  if (role == "merchant") return &o.merchantCredit;
  if (role == "rider") return &o.riderCredit;
  return nullptr;
}

// Ends the explanation and also the text shown when the request failed, so the reader learns where
// the formula stands either way.
const char* const kClosing = "完整的公式在Corvane透明中心「信用分怎么算」。";

}  // namespace

std::string roleLabel(const std::string& role) {
  if (role == "customer") return "顾客";
  if (role == "merchant") return "商家";
  if (role == "rider") return "骑手";
  return "";
}

// Needs a known role with a record, an order in the right stretch of its life, and a party that
// takes part in it: an errand shows no merchant credit, and a rider's shows only once a rider is
// assigned.
bool creditVisible(const models::Order& o, const std::string& role) {
  const auto* record = recordOf(o, role);
  if (record == nullptr || !record->has_value()) return false;
  using S = models::OrderStatus;
  // Compares by the order of the enumerators, both ends included, so a status inserted between
  // accepted and completed would show credit too.
  if (o.status < S::accepted || o.status > S::completed) return false;
  if (role == "merchant") return !o.isErrand();
  if (role == "rider") return o.riderId.has_value();
  return true;
}

bool merchantCreditVisible(const models::Order& o) { return creditVisible(o, "merchant"); }
bool riderCreditVisible(const models::Order& o) { return creditVisible(o, "rider"); }

std::string chipLabel(const models::Order& o, const std::string& role) {
  if (!creditVisible(o, role)) return "";
  // The double dereference relies on the check above, which has already turned away the null
  // pointer and the empty optional.
  const models::CreditBrief& c = **recordOf(o, role);
  return roleLabel(role) + "信用 " + std::to_string(c.score) + " · " + c.levelLabel;
}

Explanation Explanation::of(const Json& reply) {
  Explanation e;
  for (const Json& v : lenient::list(reply, "visibility")) {
    // A missing `who` is an empty optional and simply does not match. The first match wins, as the
    // loop breaks there.
    if (lenient::text(v, "who") != std::optional<std::string>("顾客")) continue;
    e.opening = lenient::textOr(v, "what");
    break;
  }
  e.formula = lenient::textOr(reply, "formula");
  // Kept optional so that the dialog can leave the paragraph out; the formula gets its paragraph
  // even when empty.
  e.levelRule = lenient::text(reply, "level_rule");
  for (const Json& n : lenient::list(reply, "never_used_for"))
    if (n.is_string()) e.neverUsedFor.push_back(n.get<std::string>());
  return e;
}

namespace {

// Wrapped text inside a dialog is measured at the wrong width unless given one.
void fitWidth(KvLabel& l) {
  l.set_line_wrap(true);
  l.set_line_wrap_mode(Pango::WRAP_WORD_CHAR);
  l.set_size_request(240, -1);
}

// The dialog's body: a reply arriving after the dialog closed is dropped.
class ExplainBody : public Gtk::Box {
 public:
  ExplainBody() : Gtk::Box(Gtk::ORIENTATION_VERTICAL) {}
  // The loader takes a guard from this token and tests it after its wait, before touching the
  // dialog's widgets.
  LifeToken life;
};

// Stacks the paragraphs from top to bottom. Gaps are top margins of the paragraphs themselves, so
// one that is left out takes its gap with it.
Gtk::Widget* explanationBody(const Explanation& e) {
  auto* col = column(0);
  auto add = [col](Gtk::Widget* w, int gap) {
    w->set_margin_top(gap);
    col->pack_start(*w, false, false);
  };
  auto para = [](const std::string& s, double size, KvInk ink) {
    KvLabel* l = text(s, size, ink);
    l->set_xalign(0);
    fitWidth(*l);
    return l;
  };
  if (!e.opening.empty()) add(para(e.opening, 13, KvRole::ink), 0);
  // The 8 px stand above the formula with or without an opening paragraph.
  add(para(e.formula, 12, KvRole::secondary), 8);
  if (e.levelRule) add(para(*e.levelRule, 12, KvRole::secondary), 4);
  // Only the first bullet gets the 10 px that set the group apart; the others follow without a
  // gap.
  for (size_t i = 0; i < e.neverUsedFor.size(); ++i)
    add(para("· " + e.neverUsedFor[i], 12, KvRole::secondary), i == 0 ? 10 : 0);
  add(para(kClosing, 12, KvRole::secondary), 6);
  return col;
}

}  // namespace

// Puts the dialog up with a spinner and lets a detached loader swap in the text. Without an
// overlay host it ends before any request is made.
Task<void> showCreditExplain(Gtk::Widget& context, ApiClient& api, std::string role) {
  overlay::Host* host = overlay::of(context);
  if (host == nullptr) co_return;
  // The one request both title and body wait on, started before anything shows.
  Task<Json> spec = api.creditSpec(role);
  auto* title = text(roleLabel(role) + "信用分", 17, KvRole::ink, 600);
  auto* body = make<ExplainBody>();
  auto* box = make<Gtk::Box>(Gtk::ORIENTATION_VERTICAL);
  box->set_size_request(-1, 48);
  auto* spin = make<Gtk::Spinner>();
  spin->start();
  spin->set_halign(Gtk::ALIGN_CENTER);
  spin->set_valign(Gtk::ALIGN_CENTER);
  box->pack_start(*spin, true, true);
  body->pack_start(*box, false, false);
  Returns<bool> closed;
  // The lambda holds its own copy of `closed`, the same one handed to showDialog() below, so a tap
  // on the button ends the wait there.
  auto* ok = kvButton("知道了", "text", [closed] { closed.close(true); });
  auto* dialog = make<KvDialog>(title, *body, std::vector<Gtk::Widget*>{ok}, true);
  dialog->get_style_context()->add_class("credit-explain");
  dialog->show_all();
  // The loader gets everything as parameters because a coroutine's frame keeps those. Captures
  // would live in the lambda object, a temporary that is gone after this statement, while the
  // coroutine still waits.
  detach([](Task<Json> call, Gtk::Box* body, KvLabel* title, WeakGuard alive) -> Task<void> {
    std::optional<Json> reply;
    try {
      // A failure of any kind leaves `reply` empty and turns into the text below; a detached task
      // has no caller to pass an exception to.
      reply = co_await call;
    } catch (...) {
    }
    // `body` and `title` are plain pointers into the dialog, so this test has to come before their
    // first use.
    if (!alive) co_return;
    Gtk::Widget* shown;
    if (!reply) {
      KvLabel* l = text("说明没加载出来。" + std::string(kClosing), 13, KvRole::ink);
      fitWidth(*l);
      l->set_xalign(0);
      shown = l;
    } else {
      // The role's own title, shown from the start, stays when the reply has none.
      if (auto t = lenient::text(*reply, "title")) title->set_text(*t);
      shown = explanationBody(Explanation::of(*reply));
    }
    replace(*body, shown, false);
    // The dialog's show_all() ran before these widgets existed, so they need one of their own.
    body->show_all();
  }(std::move(spec), body, title, body->life.guard()));
  const overlay::DialogOptions o;
  Task<std::optional<bool>> shownDialog = host->showDialog(dialog, closed, o);
  // Waits for the closing, not for the reply: this task may end while the loader is still running.
  co_await shownDialog;
}

}  // namespace credit

// With nothing to show, the box stays without a child and hidden; otherwise it builds the chip and
// shows itself.
CreditChip::CreditChip(const models::Order& order, ApiClient& api, std::string role)
    : Gtk::Box(Gtk::ORIENTATION_HORIZONTAL), api_(api), role_(std::move(role)) {
  const std::string label = credit::chipLabel(order, role_);
  // Keeps a parent's show_all() from bringing the empty box back with its spacing.
  set_no_show_all(label.empty());
  if (label.empty()) return;
  KvChipOpts o;
  o.dense = true;
  o.textColor = KvRole::secondary;
  // The dialog's task takes the role by value but the client by reference, so the client has to
  // outlive an open dialog.
  o.onTap = [this] { detach(credit::showCreditExplain(*this, api_, role_)); };
  auto* chip = make<KvChip>(label, o);
  chip->get_style_context()->add_class("credit-chip");
  chip->get_accessible()->set_name(label + ",点开看这个分怎么来的");
  pack_start(*chip, false, false);
  show_all();
}

// ---------------------------------------------------------------- the credit page

namespace {

using PJson = CreditPage::Json;

// A lookup that does not throw: a missing key, or an `obj` that is no object, gives a shared null.
// Calls can therefore be nested, as in key(key(rules, "appeal"), "once"). The result refers into
// `obj`, so `obj` must not be a temporary that ends before it.
const PJson& key(const PJson& obj, const char* k) {
  static const PJson none;
  if (!obj.is_object()) return none;
  auto it = obj.find(k);
  return it == obj.end() ? none : *it;
}

// A missing key, a null and an empty text all come out as "", so one empty() test covers the
// three.
std::string str(const PJson& obj, const char* k) { return CreditPage::printed(key(obj, k)); }

// Anything but an array counts as an empty one, which lets callers loop over the result or ask its
// size without a check.
const PJson& listOf(const PJson& obj, const char* k) {
  static const PJson empty = PJson::array();
  const PJson& v = key(obj, k);
  return v.is_array() ? v : empty;
}

KvLabel* line(const std::string& s, double size, KvInk ink, std::optional<double> height = {}, int weight = 400) {
  auto* l = make<KvLabel>(s, brand::kvSans(size, {ink, weight, height}));
  l->set_xalign(0);
  l->set_line_wrap(true);
  // WORD_CHAR breaks inside a word when it is wider than the line, so a long unbroken text cannot
  // push the card wider.
  l->set_line_wrap_mode(Pango::WRAP_WORD_CHAR);
  return l;
}

Gtk::Widget* card(Gtk::Widget& child) { return make<KvCard>(child); }

}  // namespace

// Texts are taken out before dump(), which would put quotes around them. Integers, booleans and
// whole objects do end in dump(): 92 gives "92", true gives "true".
std::string CreditPage::printed(const Json& v) {
  if (v.is_null()) return "";
  if (v.is_string()) return v.get<std::string>();
  if (v.is_number_float()) return num_format::shortest(v.get<double>());
  return v.dump();
}

std::string CreditPage::_day(const Json& v) {
  const auto t = iso_time::parse(printed(v));
  if (!t) return "";
  // The day is the reader's own: 18:00 UTC is already 02:00 of the next day at UTC+8, and that
  // next day is printed.
  const auto l = iso_time::local(*t);
  char buf[32];
  std::snprintf(buf, sizeof buf, "%d-%02d-%02d", l.year, l.month, l.day);
  return buf;
}

std::string CreditPage::_tail(const Json& v) {
  const std::string s = printed(v);
  // Characters, not bytes: the start of each UTF-8 sequence.
  std::vector<size_t> starts;
  // Bytes of the form 10xxxxxx continue a character and are skipped, so `starts` holds one offset
  // per character and the cut below cannot split one.
  for (size_t i = 0; i < s.size(); ++i)
    if ((static_cast<unsigned char>(s[i]) & 0xC0) != 0x80) starts.push_back(i);
  if (starts.size() < 7) return s;
  // With 10 characters this is starts[4], leaving characters 5 to 10; with 6 or fewer the text was
  // returned whole above.
  return s.substr(starts[starts.size() - 6]);
}

// Needs the levels from highest to lowest, since each upper bound is taken from the level before.
// Minimums 90, 75 and 60 give "≥ 90", "75–89" and "60–74".
std::string CreditPage::levelsLine(const Json& levels) {
  std::string out;
  if (!levels.is_array()) return out;
  const Json* previous = nullptr;
  for (const Json& level : levels) {
    if (!out.empty()) out += " · ";
    out += str(level, "label") + " ";
    if (previous == nullptr) {
      out += "≥ " + str(level, "min");
    } else {
      // One below the previous minimum, so that neighbouring ranges do not overlap: 90 gives 89.
      // The cast drops any fraction.
      const double upper = lenient::numberOr(*previous, "min") - 1;
      out += str(level, "min") + "–" + std::to_string(static_cast<int64_t>(upper));
    }
    previous = &level;
  }
  return out;
}

// Joins order, day and expiry, leaving out what is missing: with no order number the line starts
// with the day, and an unreadable time leaves no stray separator.
std::string CreditPage::metaLine(const Json& d) {
  std::vector<std::string> parts;
  if (!str(d, "order_no").empty()) parts.push_back("订单尾号 " + _tail(key(d, "order_no")));
  parts.push_back(_day(key(d, "at")));
  const std::string until = _day(key(d, "expires_at"));
  if (!until.empty()) parts.push_back(until + " 起不再计分");
  std::string out;
  for (const auto& p : parts) {
    if (p.empty()) continue;
    if (!out.empty()) out += " · ";
    out += p;
  }
  return out;
}

std::string CreditPage::hintFor(const std::string& role) {
  if (role == "merchant") return "例如:出餐前拍过照,餐盒封好是完整的";
  if (role == "rider") return "例如:取餐时餐盒已经裂了,我当场拍了照";
  // Also the answer for an unknown role key.
  return "例如:那天我一直在家,手机没有未接来电";
}

// Connects to the state before asking for the record, so that no change is missed. The direct
// redraw() puts up the skeleton, as there is neither data nor an error yet.
CreditPage::CreditPage(const PageContext& ctx)
    : KvPageScaffold(*column(), KvPageOpts{.appBar = backBar("我的信用分")}), ctx_(ctx) {
  get_style_context()->add_class("credit-page");
  state_->changed.connect([this] { redraw_.schedule(); });
  redraw();
  detach(_reload());
}

// A running _reload() holds the state too, so it can outlive the page and has to be told that the
// page is gone.
CreditPage::~CreditPage() { state_->unmount(); }

Task<void> CreditPage::_reload() {
  // The copy keeps the state alive through the wait even if the page closes; nothing after the
  // wait reads a member of the page.
  auto s = state_;
  Task<bool> loading = s->record.load(*s, s->newGeneration(), ctx_.api().myCredit());
  co_await std::move(loading);
}

// Reloads for the pull gesture and then takes the refreshing sign away.
void CreditPage::pulled() {
  detach([](CreditPage* page, WeakGuard alive) -> Task<void> {
    co_await page->_reload();
    // pull_ is read only now, because a redraw during the reload may have put another pull row in
    // place of the one that was pulled.
    if (alive) page->pull_->setRefreshing(false);
  }(this, life_.guard()));
}

// Swaps the page's whole body. The pull row is a sibling above the scrolling content, and pull_
// follows it so that pulled() addresses the row on screen.
void CreditPage::place(KvPullRefresh* pull, Gtk::Widget* content) {
  auto& box = static_cast<Gtk::Box&>(body());
  kvClear(box);
  pull_ = pull;
  box.pack_start(*pull, false, false);
  box.pack_start(*content, true, true);
  box.show_all();
}

// Chooses between record, error view and skeleton.
void CreditPage::redraw() {
  const auto& rec = state_->record;
  // While a new request runs, what was shown (record or error view) stays.
  if (rec.loading() && showsOutcome_) return;
  // Stays false until a first result, so the first request shows the skeleton, and later ones keep
  // the old view until they end.
  showsOutcome_ = rec.error() || rec.data();
  // An error wins over data: after a failed reload the error view shows even if an earlier record
  // is still held.
  if (!rec.error() && rec.data()) {
    // Rows are built later, as they come into view, so they read a copy of their own that a
    // further reload does not change under them.
    showRecord(std::make_shared<const Json>(*rec.data()));
    return;
  }
  // place() below clears the list out of the body. A pointer left here would make the next
  // showRecord() fill a list that is gone.
  list_ = nullptr;
  Gtk::Widget* shown;
  if (rec.error()) {
    shown = make<KvError>(rec.error()->message, [this] { detach(_reload()); });
  } else {
    shown = make<SkeletonList>(6);
  }
  auto* holder = column(0);
  holder->pack_start(*shown, true, true);
  auto* scroll = scroller(*holder);
  place(make<KvPullRefresh>(*scroll, [this] { pulled(); }), scroll);
}

// The record's blocks are rows of a lazy list: of 200 deductions only those in view are
// built, and a reload rebuilds only the blocks whose part of the reply changed.
void CreditPage::showRecord(std::shared_ptr<const Json> record) {
  const Json& r = *record;
  const Json& deductions = listOf(r, "deductions");
  // Equal parts give equal text and so an equal hash. The number only serves to compare with the
  // version of the previous reply.
  auto versionOf = [](const Json& part) { return uint64_t(std::hash<std::string>{}(part.dump())); };
  const std::string role = key(r, "role").is_null() ? "customer" : str(r, "role");
  std::vector<Block> blocks;
  std::vector<lazy_list::RowKey> keys;
  // Adds to both vectors at once, so that row i of the list is described by blocks[i].
  auto add = [&](Block::Kind kind, size_t index, std::string name, const Json& inputs) {
    blocks.push_back({kind, index});
    keys.push_back({std::move(name), versionOf(inputs)});
  };
  // A version must cover each field the block's builder reads. A field used in _header() but not
  // listed here could change while the old row stays on screen.
  add(Block::header, 0, "header",
      Json{key(r, "score"), key(r, "level_label"), key(r, "formula_line"), key(r, "window_days"), key(r, "seen_by")});
  add(Block::plus, 0, "plus", key(r, "orders"));
  // Takes in only whether there are deductions, which decides on the empty card; a change inside
  // one of them leaves the heading alone.
  add(Block::minus, 0, "minus", Json{key(r, "minus"), key(r, "window_days"), deductions.empty()});
  // Deductions are named by position, so a row counts as changed when another deduction moves into
  // its place.
  for (size_t i = 0; i < deductions.size(); ++i)
    add(Block::deduction, i, "deduction " + std::to_string(i), Json{role, deductions[i]});
  if (!listOf(r, "excluded").empty()) add(Block::excluded, 0, "excluded", key(r, "excluded"));
  add(Block::rules, 0, "rules", key(r, "rules"));

  // `r` and `deductions` stay valid, since shown_ now owns the same object. Both members are set
  // before setKeyedRows(), whose rows read them.
  shown_ = std::move(record);
  blocks_ = std::move(blocks);
  // Made the first time and again after an error view; a reload that succeeds straight after a
  // shown record keeps the same list.
  if (list_ == nullptr) {
    list_ = make<lazy_list::LazyList>(0, [this](size_t i) { return block(i); }, 120);
    list_->get_style_context()->add_class("credit-sections");
    place(make<KvPullRefresh>(*list_, [this] { pulled(); }), list_);
  }
  list_->setKeyedRows(std::move(keys));
}

// The list's builder for one row. Margins are set here, not in the cards, so the spacing between
// blocks is decided in one place: 16 px before a group, 8 px between deductions.
Gtk::Widget* CreditPage::block(size_t i) {
  const Json& r = *shown_;
  const Block& b = blocks_.at(i);
  Gtk::Widget* w = nullptr;
  int top = 0, bottom = 0;
  switch (b.kind) {
    case Block::header:
      w = _header(r);
      top = 12;
      break;
    case Block::plus:
      w = _plusCard(r);
      top = 16;
      break;
    case Block::minus:
      w = _minusCard(r);
      top = 16;
      break;
    case Block::deduction:
      // The index fits because blocks_ was made from this same record. The default role has to
      // match the one in showRecord().
      w = _deductionCard(key(r, "role").is_null() ? "customer" : str(r, "role"), listOf(r, "deductions")[b.index]);
      top = 8;
      break;
    case Block::excluded:
      // No top margin, as _excluded() starts with a gap of its own.
      w = _excluded(r);
      break;
    case Block::rules:
      // Rules that are missing or no object become an empty one, and the fixed headings still
      // show.
      w = _rules(key(r, "rules").is_object() ? key(r, "rules") : Json::object());
      top = 16;
      bottom = 12;
      break;
  }
  w->set_margin_start(16);
  w->set_margin_end(16);
  w->set_margin_top(top);
  w->set_margin_bottom(bottom);
  w->show_all();
  return w;
}

Gtk::Widget* CreditPage::_header(const Json& r) {
  auto* col = column(6);
  auto* top = row(10);
  auto* score = make<KvLabel>(str(r, "score"), brand::kvMoney(38, {KvRole::ink, {}, 1.05}));
  score->get_style_context()->add_class("credit-score");
  score->set_valign(Gtk::ALIGN_END);
  top->pack_start(*score, false, false);
  KvChipOpts o;
  o.dense = true;
  auto* chip = make<KvChip>(str(r, "level_label"), o);
  chip->set_valign(Gtk::ALIGN_END);
  top->pack_start(*chip, false, false);
  col->pack_start(*top, false, false);
  col->pack_start(*line(str(r, "formula_line") + " · 只看最近 " + str(r, "window_days") + " 天", 12, KvRole::secondary),
                  false, false);
  std::string seen = str(r, "seen_by");
  // Stands in when the reply does not say who sees what.
  if (seen.empty()) seen = "接了你单的商家、接到你单的骑手只看得到分数和等级,看不到下面这些明细。";
  col->pack_start(*line(seen, 12, KvRole::secondary, 1.45), false, false);
  return card(*col);
}

Gtk::Widget* CreditPage::_plusCard(const Json& r) {
  // May be the shared null; then count and points print as "0" and there is no recent list.
  const Json& orders = key(r, "orders");
  auto* out = column(8);
  out->pack_start(*make<KvSectionTitle>("加分"), false, false);
  auto* col = column(4);
  auto* top = row(8);
  const std::string count = key(orders, "count").is_null() ? "0" : str(orders, "count");
  const std::string points = key(orders, "points").is_null() ? "0" : str(orders, "points");
  top->pack_start(*line("完成订单 " + count + " 单", 14, KvRole::ink), true, true);
  // The plus sign is added here, so the points have to arrive without one.
  top->pack_start(*make<KvLabel>("+" + points, brand::kvFigure(16, {KvRole::green, 600, {}})), false, false);
  col->pack_start(*top, false, false);
  col->pack_start(*line("每单加分,最多 +" + str(orders, "cap"), 12, KvRole::secondary), false, false);
  const Json& recent = listOf(orders, "recent");
  if (!recent.empty()) {
    col->pack_start(*kvGap(8), false, false);
    for (const Json& o : recent)
      col->pack_start(*line("订单尾号 " + _tail(key(o, "order_no")) + " · " + _day(key(o, "at")) + " 完成", 12,
                            KvRole::secondary),
                      false, false);
  }
  out->pack_start(*card(*col), false, false);
  return out;
}

Gtk::Widget* CreditPage::_minusCard(const Json& r) {
  auto* out = column(8);
  const std::string minus = key(r, "minus").is_null() ? "0" : str(r, "minus");
  // The total stands in the heading even when there are no deductions, where it reads 0 if the
  // reply leaves it out.
  out->pack_start(*make<KvSectionTitle>("扣分 · 共 " + minus), false, false);
  // The deductions follow as rows of their own.
  if (listOf(r, "deductions").empty())
    out->pack_start(*card(*line("最近 " + str(r, "window_days") + " 天没有扣分的记录", 13, KvRole::secondary)), false,
                    false);
  return out;
}

// One deduction with its reason, its order and day, any notes, and a bottom row that either offers
// an appeal or tells how it stands.
Gtk::Widget* CreditPage::_deductionCard(const std::string& role, const Json& d) {
  // A copy, so that a missing appeal can be an empty object; the reads below then give empty
  // texts.
  const Json appeal = key(d, "appeal").is_object() ? key(d, "appeal") : Json::object();
  auto* col = column(4);
  auto* top = row(8);
  top->pack_start(*line(str(d, "title"), 13, KvRole::ink), true, true);
  // Printed as received with no sign added, unlike the points of the plus card.
  top->pack_start(*make<KvLabel>(str(d, "points"), brand::kvFigure(16, {KvRole::amber, 600, {}})), false, false);
  col->pack_start(*top, false, false);
  col->pack_start(*line(metaLine(d), 12, KvRole::secondary), false, false);
  if (!str(d, "note").empty()) col->pack_start(*line("平台的说明:" + str(d, "note"), 12, KvRole::secondary), false, false);
  if (!str(appeal, "note").empty())
    col->pack_start(*line("复核结论:" + str(appeal, "note"), 12, KvRole::secondary), false, false);
  auto* bottom = row(8);
  bottom->pack_start(*line(str(appeal, "after"), 11, KvRole::tertiary), true, true);
  // Names the way an appeal takes. Empty means none can be made, and the label stands where the
  // button would.
  const std::string via = str(appeal, "via");
  if (!via.empty()) {
    // `role` and `d` are captured by value: a reload replaces shown_, which `d` refers into, while
    // an unchanged card and its button stay on screen.
    auto* b = kvButton(via == "appeal" ? "申诉" : "申诉(客服工单)", "text",
                       [this, role, d] { detach(_appeal(role, d)); });
    b->get_style_context()->add_class("credit-appeal");
    bottom->pack_start(*b, false, false);
  } else {
    bottom->pack_start(*line(str(appeal, "label"), 12, KvRole::secondary), false, false);
  }
  col->pack_start(*bottom, false, false);
  // With a button the label has lost its place in the bottom row, so an appeal that has a state
  // gets it on a line of its own.
  if (!via.empty() && !str(appeal, "state").empty())
    col->pack_start(*line(str(appeal, "label"), 12, KvRole::secondary), false, false);
  auto* c = card(*col);
  c->get_style_context()->add_class("credit-deduction");
  return c;
}

Gtk::Widget* CreditPage::_excluded(const Json& r) {
  auto* out = column(8);
  out->pack_start(*kvGap(8), false, false);
  out->pack_start(*make<KvSectionTitle>("申诉成立,不再计分"), false, false);
  auto* col = column(6);
  for (const Json& e : listOf(r, "excluded")) {
    // The bracket opened here is closed after the order's tail, if there is one, so day and order
    // share a single pair.
    std::string s = str(e, "title") + "(" + _day(key(e, "at"));
    if (!str(e, "order_no").empty()) s += ",订单尾号 " + _tail(key(e, "order_no"));
    s += ") —— " + str(e, "why");
    col->pack_start(*line(s, 12, KvRole::secondary, 1.45), false, false);
  }
  out->pack_start(*card(*col), false, false);
  return out;
}

// Lays out the rules from the reply in one card. The sections on what costs nothing, who can see
// the score and what it is not used for keep their headings even with an empty list.
Gtk::Widget* CreditPage::_rules(const Json& rules) {
  auto* out = column(8);
  out->pack_start(*make<KvSectionTitle>("这个分怎么算"), false, false);
  auto* col = column(0);
  col->get_style_context()->add_class("credit-rules");
  auto heading = [col](const std::string& s) { col->pack_start(*line(s, 13, KvRole::ink, 1.5), false, false); };
  auto bullet = [col](const std::string& s) {
    auto* l = line("· " + s, 12, KvRole::secondary, 1.5);
    l->set_margin_top(4);
    col->pack_start(*l, false, false);
  };
  auto gap = [col] { col->pack_start(*kvGap(8), false, false); };
  // Tests for missing or null only; an empty text still gets its bullet.
  auto has = [&rules](const char* k) { return !key(rules, k).is_null(); };
  col->pack_start(*line(str(rules, "formula"), 13, KvRole::ink, 1.5), false, false);
  // The level rule is part of this bullet, so it shows only together with the levels.
  if (!listOf(rules, "levels").empty()) bullet("等级:" + levelsLine(listOf(rules, "levels")) + "。" + str(rules, "level_rule"));
  if (has("count_from_why")) bullet(str(rules, "count_from_why"));
  if (has("base_why")) bullet(str(rules, "base_why"));
  gap();
  for (const Json& p : listOf(rules, "plus")) {
    heading("加分:" + str(p, "label"));
    bullet(str(p, "counts"));
    // The exclusions under a plus rule are plain values, whereas the top-level not_counted below
    // holds objects with `what` and `why`.
    for (const Json& n : listOf(p, "not_counted")) bullet("不算:" + printed(n));
  }
  gap();
  for (const Json& m : listOf(rules, "minus")) {
    heading("扣分:" + str(m, "label"));
    bullet(str(m, "counts"));
    if (!key(m, "appeal").is_null()) bullet("申诉:" + str(m, "appeal"));
  }
  if (has("minus_cap")) bullet(str(rules, "minus_cap"));
  gap();
  heading("不扣分的事");
  for (const Json& n : listOf(rules, "not_counted")) bullet(str(n, "what") + ":" + str(n, "why"));
  gap();
  heading("谁能看到");
  for (const Json& v : listOf(rules, "visibility")) bullet(str(v, "who") + ":" + str(v, "what"));
  gap();
  heading("不用来做的事");
  for (const Json& n : listOf(rules, "never_used_for")) bullet(printed(n));
  gap();
  if (key(rules, "appeal").is_object()) {
    heading("怎么申诉");
    bullet(str(key(rules, "appeal"), "summary"));
    if (!key(key(rules, "appeal"), "once").is_null()) bullet(str(key(rules, "appeal"), "once"));
  }
  if (has("refresh")) bullet(str(rules, "refresh"));
  out->pack_start(*card(*col), false, false);
  return out;
}

// Gives the typed text on a confirmed dialog, which may be empty, and nothing on any other way
// out. Arguments come by value, since they are needed across the wait.
Task<std::optional<std::string>> CreditPage::_askReason(std::string role, Json appeal, std::string typed) {
  const std::string via = str(appeal, "via");
  // The reply's own wording goes first; the built-in text depends on whether the appeal is
  // reviewed directly or passed to customer service.
  std::string explain = str(appeal, "confirm");
  if (explain.empty())
    explain = via == "appeal" ? "平台会重新复核这次判定。改判的话,这一条不再计分。"
                              : "会转给平台客服,回复在「联系平台客服」里看得到。" + str(appeal, "after");
  auto* content = column(0);
  auto* l = line(explain, 13, KvRole::ink);
  l->set_size_request(280, -1);
  content->pack_start(*l, false, false);
  content->pack_start(*kvGap(12), false, false);
  KvTextAreaOpts o;
  o.lines = 3;
  o.maxChars = 400;
  auto* field = make<KvTextArea>(hintFor(role), o);
  field->setText(typed);
  field->get_style_context()->add_class("credit-reason");
  content->pack_start(*field, false, false);
  Returns<bool> closed;
  auto* no = kvButton("再想想", "text", [closed] { closed.close(false); });
  auto* yes = kvButton("提交申诉", "filled", [closed] { closed.close(true); });
  no->get_style_context()->add_class("credit-reason-cancel");
  yes->get_style_context()->add_class("credit-reason-submit");
  auto* dialog = make<KvDialog>(text("申诉这一条扣分", 17, KvRole::ink, 600), *content, std::vector<Gtk::Widget*>{no, yes});
  dialog->get_style_context()->add_class("credit-reason-dialog");
  dialog->show_all();
  // The typed text is read when the dialog closes, before its widgets go.
  auto text = std::make_shared<std::string>(typed);
  // The shared string started as the draft, so confirming without an edit returns the draft
  // unchanged.
  field->changed.connect([text](const std::string& t) { *text = t; });
  Task<std::optional<bool>> shown = ctx_.overlay().showDialog(dialog, closed, overlay::DialogOptions{});
  const std::optional<bool> confirmed = co_await std::move(shown);
  // Closing the dialog without a button gives no value and counts as a refusal, like the cancel
  // button.
  if (!confirmed.value_or(false)) co_return std::nullopt;
  co_return std::optional<std::string>(*text);
}

// Asks for a reason, keeps it as a draft, sends it and reloads. The page may close during each
// wait, so members are touched only after `alive` has been tested.
Task<void> CreditPage::_appeal(std::string role, Json d) {
  const Json appeal = key(d, "appeal").is_object() ? key(d, "appeal") : Json::object();
  const std::string via = str(appeal, "via");
  if (via.empty()) co_return;
  WeakGuard alive = life_.guard();
  // A copy, so that the request and the messages do not go through the page's member.
  PageContext ctx = ctx_;
  // Made of the way, kind, record and target, so two deductions do not share a draft:
  // "appeal:late:12:34" for record 12 and target 34.
  const std::string draftKey = via + ":" + str(d, "kind") + ":" + std::to_string(lenient::integerOr(d, "record_id")) +
                               ":" + std::to_string(lenient::integerOr(appeal, "target_id"));
  // The first visit creates an empty draft. A cancelled dialog leaves the stored one as it was,
  // without the new edits.
  Task<std::optional<std::string>> asking = _askReason(role, appeal, reasons_[draftKey]);
  const std::optional<std::string> typed = co_await std::move(asking);
  if (!typed || !alive) co_return;
  reasons_[draftKey] = *typed;  // until it has gone out
  // Checked after the draft was stored, so a reason that is too short is there to be extended when
  // the dialog opens again.
  const std::optional<std::string> reason = appeal_prompt::acceptedReason(*typed);
  if (!reason) {
    ctx.snack("理由至少写 5 个字,复核的人要有东西可看", 4000);
    co_return;
  }
  // The failure is kept and handled after the block, so that a single test of `alive` stands
  // before both outcomes.
  std::exception_ptr failure;
  try {
    // A direct appeal is addressed by target id and type, one through customer service by the
    // deduction's kind and record id.
    if (via == "appeal") {
      Task<Json> sent =
          ctx.api().submitAppeal(*reason, lenient::integerOr(appeal, "target_id"), str(appeal, "target_type"));
      co_await std::move(sent);
    } else {
      Task<Json> sent = ctx.api().submitCreditAppeal(str(d, "kind"), lenient::integerOr(d, "record_id"), *reason);
      co_await std::move(sent);
    }
  } catch (const Cancelled&) {
    // A cancelled request ends without a message, and the draft stays.
    co_return;
  } catch (...) {
    failure = std::current_exception();
  }
  if (!alive) co_return;
  if (failure) {
    ctx.snack(api_errors::messageOf(failure, "申诉没有发出去,请稍后再试"), 4000);
    co_return;
  }
  // Reached only after a successful send; on a failure the draft remains for the next try.
  reasons_.erase(draftKey);
  ctx.snack(via == "appeal" ? "申诉已提交,平台复核后通知你" : "已转给平台客服,回复在「联系平台客服」里看得到", 4000);
  // Fetches the record again so that the card shows the appeal's new state.
  co_await _reload();
}

namespace credit {
Task<void> openCreditPage(const PageContext& ctx) { return ctx.push(make<CreditPage>(ctx)); }
}  // namespace credit
