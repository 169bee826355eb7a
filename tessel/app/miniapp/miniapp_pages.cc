/*
 * Builds the mini-app catalogue, the detail page and the report sheet. Each of these screens holds
 * a shared state object: user input calls into it, its changed signal schedules an idle redraw,
 * and redraw() brings the widgets in line. The catalogue goes through a snapshot and keyed rows,
 * the detail page rebuilds its column, and the sheet updates its widgets in place. Coroutines
 * share ownership of the state, which is unmounted when its screen is destroyed, so they check
 * mounted() or a guard before touching the UI again.
 */
#include "app/miniapp/miniapp_pages.h"

#include "app/destinations.h"
#include "app/miniapp/miniapp_container.h"
#include "app/miniapp/miniapp_icon.h"
#include <set>

#include "runtime/clipboard.h"
#include "runtime/lazy_list.h"
#include "runtime/overlay.h"
#include "shared/kit/kit_bits.h"
#include "shared/kit/kv_field.h"
#include "shared/kit/kv_parts.h"
#include "shared/kit/kv_pull_refresh.h"
#include "shared/kit/kv_text_area.h"
#include "shared/kit/page_kit.h"
#include "shared/kit/wrap_box.h"

using page_kit::make;

namespace miniapp_view {

// The body of a page that reloads when pulled: the pull row over `list`.
Gtk::Box* pullable(lazy_list::LazyList& list, std::function<void()> reload) {
  auto* outer = page_kit::column();
  // The page's own loading state shows the progress.
  auto self = std::make_shared<KvPullRefresh*>(nullptr);
  // The callback needs the widget that is still being built, so it reaches it through a shared
  // cell, filled right after construction.
  auto* pull = make<KvPullRefresh>(list, [reload, self] {
    (*self)->setRefreshing(false);
    reload();
  });
  *self = pull;
  outer->pack_start(*pull, false, false);
  outer->pack_start(list, true, true);
  return outer;
}

// Serves as a row's version: equal text gives an equal number. std::hash promises this only within
// one run of the program, so the numbers must not be stored.
uint64_t versionOf(const std::string& s) { return std::hash<std::string>{}(s); }

KvLabel* line(const std::string& s, double size, KvInk color = KvRole::ink, int weight = 400, int lines = 0) {
  auto* l = kit_bits::text(s, size, color, weight, lines);
  l->set_xalign(0);
  return l;
}

}  // namespace miniapp_view

using miniapp_view::line;
using miniapp_view::versionOf;

// ---- row

MiniAppRow::MiniAppRow(const PageContext& ctx, const models::MiniAppCard& card) {
  get_style_context()->add_class("miniapp-row");
  auto* words = page_kit::column(2);
  words->set_valign(Gtk::ALIGN_CENTER);
  auto* top = page_kit::row(6);
  top->pack_start(*line(card.name, 14, KvRole::ink, 600, 1), false, false);
  if (card.curated) top->pack_start(*line("精选", 11, KvRole::accent), false, false);
  if (card.kind == "game") top->pack_start(*line("小游戏", 11, KvRole::tertiary), false, false);
  words->pack_start(*top, false, false);
  if (!card.tagline.empty()) words->pack_start(*line(card.tagline, 12, KvRole::secondary, 400, 1), false, false);
  words->pack_start(*line(card.developer.name + " · " + card.developer.label, 11, KvRole::tertiary, 400, 1), false, false);
  // Context and card are copied into the handlers, which run long after the constructor's
  // references may have ended.
  auto* open = kvButton("打开", "outlined", [ctx, card] { container::openMiniApp(ctx, card.appid, card); });
  open->get_style_context()->add_class("miniapp-row-open");
  open->set_valign(Gtk::ALIGN_CENTER);
  auto* r = page_kit::row(12);
  r->set_margin_start(16);
  r->set_margin_end(16);
  r->set_margin_top(10);
  r->set_margin_bottom(10);
  r->pack_start(*make<MiniAppIcon>(card, ctx.api(), 48), false, false);
  r->pack_start(*words, true, true);
  r->pack_end(*open, false, false);
  auto* tap = kit_bits::rowTap(*r, [ctx, card] { detach(ctx.push(make<MiniAppDetailPage>(ctx, card.appid, card))); },
                               "miniapp-row-tap");
  add(*tap);
  show_all();
}

// ---- catalogue

MiniAppCatalogPage::MiniAppCatalogPage(const PageContext& ctx)
    : KvPageScaffold(*page_kit::column(), [] {
        KvPageOpts o;
        o.appBar = page_kit::backBar("全部小程序");
        return o;
      }()),
      ctx_(ctx),
      state_(std::make_shared<miniapp::CatalogState>(ctx.api())),
      column_(static_cast<Gtk::Box&>(body())) {
  get_style_context()->add_class("miniapp-catalog");
  search_ = make<KvField>("搜索小程序");
  search_->set_icon_from_icon_name("edit-find-symbolic", Gtk::ENTRY_ICON_PRIMARY);
  search_->property_input_purpose() = Gtk::INPUT_PURPOSE_FREE_FORM;
  search_->signal_changed().connect([this] { state_->setSearch(search_->get_text()); });
  search_->signal_activate().connect([this] { detach(state_->load()); });
  auto* clear = kvButton("清除", "text", [this] {
    search_->set_text("");  // its change sets the state's text
    detach(state_->clearSearch());
  });
  clear->get_style_context()->add_class("miniapp-search-clear");
  clear_ = clear;
  searchRow_ = page_kit::row(8);
  searchRow_->set_margin_start(16);
  searchRow_->set_margin_end(16);
  searchRow_->set_margin_top(8);
  searchRow_->pack_start(*search_, true, true);
  searchRow_->pack_start(*clear, false, false);
  // Chips, body and the rule's foot are rows of a lazy list: of a long catalogue only the
  // rows in view are built, and a redraw keeps the rows whose card did not change.
  list_ = make<lazy_list::LazyList>(0, [this](size_t i) { return row(i); }, 68);
  list_->get_style_context()->add_class("miniapp-catalog-list");
  column_.pack_start(*searchRow_, false, false);
  column_.pack_start(*miniapp_view::pullable(*list_, [st = state_] { detach(st->load()); }), true, true);
  state_->changed.connect([this] { redraw_.schedule(); });
  show_all();
  // show_all() also reveals the clear button, so it is hidden afterwards; from then on redraw()
  // shows it only while there is search text.
  clear_->hide();
}

MiniAppCatalogPage::~MiniAppCatalogPage() { state_->unmount(); }

void MiniAppCatalogPage::on_realize() {
  KvPageScaffold::on_realize();
  // GTK can realise a widget again after unrealising it; the flag keeps the first draw and load
  // from running twice. redraw() precedes load() so that the rows exist before a reply arrives.
  if (started_) return;
  started_ = true;
  redraw();
  detach(state_->load());
}

Gtk::Widget* MiniAppCatalogPage::chipRow() {
  auto* chips = page_kit::row(8);
  // Chips come from the snapshot, not the live state, so they match the version redraw() gave this
  // row. A chip without a key is selected when no filter is set, as two empty optionals compare
  // equal.
  for (const auto& [key, label] : shown_->chips) {
    KvChipOpts o;
    o.selected = key == shown_->filter;
    o.onTap = [st = state_, key] { detach(st->choose(key)); };
    auto* chip = make<KvChip>(label, o);
    chip->get_style_context()->add_class("miniapp-chip");
    chips->pack_start(*chip, false, false);
  }
  auto* chipScroll = make<Gtk::ScrolledWindow>();
  chipScroll->set_policy(Gtk::POLICY_AUTOMATIC, Gtk::POLICY_NEVER);
  chipScroll->add(*chips);
  chipScroll->set_margin_start(16);
  chipScroll->set_margin_end(16);
  chipScroll->set_margin_top(8);
  chipScroll->set_margin_bottom(4);
  return chipScroll;
}

// Maps a list index to its widget: 0 is the chips, the last index the foot, and the body lies
// between. Three cards make five rows, so index 1 shows card 0, index 3 shows card 2 and index 4
// the foot. A spinner, error or empty body takes the single row 1.
Gtk::Widget* MiniAppCatalogPage::row(size_t i) {
  const Shown& s = *shown_;
  Gtk::Widget* out = nullptr;
  if (i == 0) {
    out = chipRow();
  } else if (i == list_->rowCount() - 1) {
    auto* foot = page_kit::column(4);
    foot->set_margin_start(16);
    foot->set_margin_end(16);
    foot->set_margin_top(16);
    foot->set_margin_bottom(16);
    foot->pack_start(*line(s.sortRule, 11, KvRole::tertiary), false, false);
    foot->pack_start(*line("规则全文见官网「开发者 → 运营规范」;每次精选变动的理由在透明中心公示。", 11, KvRole::tertiary),
                     false, false);
    out = foot;
  } else {
    using Body = miniapp::CatalogState::Body;
    switch (s.body) {
      case Body::rows:
        out = make<MiniAppRow>(ctx_, s.cards.at(i - 1));
        break;
      case Body::spinner:
        out = page_kit::spinner();
        break;
      case Body::error:
      case Body::empty: {
        auto* l = line(s.text, 14, KvRole::secondary);
        l->set_xalign(0.5);
        l->set_margin_top(48);
        l->get_style_context()->add_class(s.body == Body::error ? "miniapp-catalog-error" : "miniapp-catalog-empty");
        out = l;
        break;
      }
    }
  }
  out->show_all();
  return out;
}

// Takes a snapshot and gives each row a key, which says which row it is, and a version, which says
// whether its content changed. Whatever a row displays from the state must go into its version, or
// a kept row would show old content.
void MiniAppCatalogPage::redraw() {
  const auto& s = *state_;
  clear_->set_visible(!s.search().empty());
  // What this redraw shows; the rows read it whenever they are built.
  auto shown = std::make_shared<Shown>();
  shown->chips = s.chips();
  shown->filter = s.filter();
  shown->body = s.body();
  shown->sortRule = s.catalog() ? s.catalog()->sortRule : "";
  std::vector<lazy_list::RowKey> keys;
  // The filter belongs to the version because it decides which chip is selected. \x1e stands for
  // an absent key and \x1f separates the parts, so no filter differs from an empty one: no filter
  // and one keyless chip "A" give \x1e\x1f\x1e\x1fA.
  std::string chipsKey = s.filter().value_or("\x1e");
  for (const auto& [key, label] : shown->chips) {
    chipsKey += "\x1f";
    chipsKey += key.value_or("\x1e");
    chipsKey += "\x1f";
    chipsKey += label;
  }
  keys.push_back({"chips", versionOf(chipsKey)});
  using Body = miniapp::CatalogState::Body;
  switch (shown->body) {
    case Body::rows: {
      shown->cards = s.catalog()->items;
      std::set<std::string> seen;
      for (size_t i = 0; i < shown->cards.size(); ++i) {
        const models::MiniAppCard& c = shown->cards[i];
        std::string key = "app " + c.appid;
        // A repeated id falls back to its position to keep the keys distinct: ids a, b, a give
        // "app a", "app b" and "#2". The "#" form cannot collide with an "app " key.
        if (!seen.insert(key).second) key = "#" + std::to_string(i);
        keys.push_back({std::move(key), versionOf(c.toJson().dump())});
      }
      break;
    }
    case Body::spinner:
      keys.push_back({"spinner", 0});
      break;
    case Body::error:
      shown->text = *s.error();
      keys.push_back({"error", versionOf(shown->text)});
      break;
    case Body::empty:
      shown->text = s.emptyText();
      keys.push_back({"empty", versionOf(shown->text)});
      break;
  }
  keys.push_back({"foot", versionOf(shown->sortRule)});
  // The snapshot must be in place before the keys are set, because row() reads shown_ whenever the
  // list builds a row.
  shown_ = std::move(shown);
  list_->setKeyedRows(std::move(keys));
}

// ---- detail

MiniAppDetailPage::MiniAppDetailPage(const PageContext& ctx, std::string appid, models::MiniAppCard card)
    : KvPageScaffold(*page_kit::column(), [&card] {
        // The lambda borrows the card by reference. This works because the base class is
        // initialised before the members, so the name is read before state_ takes the card by
        // move.
        KvPageOpts o;
        o.appBar = page_kit::backBar(card.name);
        return o;
      }()),
      ctx_(ctx),
      state_(std::make_shared<miniapp::DetailState>(ctx.api(), std::move(appid), std::move(card))),
      column_(static_cast<Gtk::Box&>(body())) {
  get_style_context()->add_class("miniapp-detail");
  state_->changed.connect([this] { redraw_.schedule(); });
}

MiniAppDetailPage::~MiniAppDetailPage() { state_->unmount(); }

void MiniAppDetailPage::on_realize() {
  KvPageScaffold::on_realize();
  if (started_) return;
  started_ = true;
  // Draws from the card the caller passed, so the page has content before load() brings the
  // detail.
  redraw();
  detach(state_->load());
}

void MiniAppDetailPage::copyLink() {
  // Without a link nothing is copied: the user's clipboard stays as it was.
  const auto link = state_->linkToCopy();
  if (!link) return;
  clipboard::setText(*link);
  ctx_.snack("链接已复制");
}

void MiniAppDetailPage::redraw() {
  const auto& s = *state_;
  if (auto* title = page_kit::titleOf(*this)) title->set_text(s.card().name);
  // The old children go on each redraw, so no pointer to a widget in this column may be kept from
  // one redraw to the next.
  kvClear(column_);
  if (s.onlyError()) {
    auto* l = line(*s.error(), 14, KvRole::secondary);
    l->set_xalign(0.5);
    l->set_valign(Gtk::ALIGN_CENTER);
    l->get_style_context()->add_class("miniapp-detail-error");
    column_.pack_start(*l, true, true);
    column_.show_all();
    return;
  }
  const models::MiniAppCard& card = s.card();
  auto* inner = page_kit::column(12);
  inner->set_margin_start(16);
  inner->set_margin_end(16);
  inner->set_margin_top(16);
  inner->set_margin_bottom(24);

  auto* head = page_kit::row(14);
  head->pack_start(*make<MiniAppIcon>(card, ctx_.api(), 64), false, false);
  auto* words = page_kit::column(4);
  words->set_valign(Gtk::ALIGN_CENTER);
  auto* name = make<KvLabel>(card.name, brand::kvDisplay(18, KvRole::ink));
  name->set_xalign(0);
  words->pack_start(*name, false, false);
  if (!card.tagline.empty()) words->pack_start(*line(card.tagline, 13, KvRole::secondary), false, false);
  words->pack_start(*line(card.developer.name + " · " + card.developer.label, 12, KvRole::tertiary), false, false);
  head->pack_start(*words, true, true);
  inner->pack_start(*head, false, false);

  if (const auto off = s.unavailableLine()) {
    auto* l = line(*off, 13, KvRole::red);
    l->get_style_context()->add_class("miniapp-unavailable");
    inner->pack_start(*l, false, false);
  }

  auto* buttons = page_kit::row(10);
  // The handler reads the card at the time of the click, so a card replaced since this redraw is
  // the one opened.
  auto* open = kvButton("打开", "filled", [ctx = ctx_, st = state_] {
    container::openMiniApp(ctx, st->card().appid, st->card());
  });
  open->get_style_context()->add_class("miniapp-open");
  open->set_sensitive(s.canOpen());
  const bool starred = s.starred();
  // The flag is captured as drawn, so a click asks for the opposite of the label seen: with "★
  // 已添加" shown, the coroutine gets false.
  auto* star = kvButton(starred ? "★ 已添加" : "☆ 添加到我的", "outlined", [this, starred] {
    auto signIn = [ctx = ctx_]() { return ctx.dest().account.ensureSignedIn(ctx); };
    // This coroutine lambda has no captures: its parameters are copied into the coroutine's frame,
    // while captures would die with the temporary lambda. The shared pointer keeps the state alive
    // if the page goes, and mounted() decides whether a failure is still shown.
    detach([](std::shared_ptr<miniapp::DetailState> st, PageContext ctx, bool on,
              std::function<Task<bool>()> in) -> Task<void> {
      const auto failed = co_await st->star(on, in);
      if (failed && st->mounted()) ctx.snack(*failed);
    }(state_, ctx_, !starred, signIn));
  });
  star->get_style_context()->add_class("miniapp-star");
  star->set_sensitive(s.detail().has_value());
  buttons->pack_start(*open, true, true);
  buttons->pack_start(*star, false, false);
  inner->pack_start(*buttons, false, false);

  auto* actions = page_kit::row(10);
  auto* copy = kvButton("复制链接", "text", [this] { copyLink(); });
  copy->get_style_context()->add_class("miniapp-copy-link");
  copy->set_sensitive(s.linkToCopy().has_value());  // an empty link would copy nothing
  auto* report = kvButton("投诉", "text", [this] {
    detach(pages::showMiniAppReportSheet(ctx_, *this, life_.guard(), state_->card()));
  });
  report->get_style_context()->add_class("miniapp-report");
  actions->pack_start(*copy, false, false);
  actions->pack_start(*report, false, false);
  inner->pack_start(*actions, false, false);

  for (const auto& section : s.sections()) {
    auto* box = page_kit::column(4);
    box->get_style_context()->add_class("miniapp-section");
    box->pack_start(*line(section.title, 14, KvRole::ink, 600), false, false);
    for (const auto& text : section.lines) {
      // The digest line is recognised by section title and prefix, so both must match what
      // sections() produces. A digest has no spaces to break at, hence the wrapping by character.
      if (section.title == "版本" && text.rfind("SHA-256 ", 0) == 0) {
        auto* sha = line(text, 11, KvRole::tertiary);
        sha->get_style_context()->add_class("kv-mono");
        sha->set_selectable(true);
        sha->set_line_wrap_mode(Pango::WRAP_CHAR);
        box->pack_start(*sha, false, false);
      } else {
        box->pack_start(*line(text, 13, KvRole::secondary), false, false);
      }
    }
    inner->pack_start(*box, false, false);
  }
  column_.pack_start(*page_kit::scroller(*inner), true, true);
  column_.show_all();
}

// ---- report

namespace {

// Holds the report form. Input goes to the state, and the sheet closes itself only through
// result_, from send().
class ReportSheet : public Gtk::Box {
 public:
  ReportSheet(ApiClient& client, const models::MiniAppCard& card, Returns<bool> result)
      : Gtk::Box(Gtk::ORIENTATION_VERTICAL, 10),
        state_(std::make_shared<miniapp::ReportState>(client, card.appid)),
        result_(result) {
    get_style_context()->add_class("miniapp-report-sheet");
    set_margin_start(20);
    set_margin_end(20);
    set_margin_top(20);
    set_margin_bottom(20);
    pack_start(*line("投诉「" + card.name + "」", 16, KvRole::ink, 600), false, false);
    pack_start(*line("直达平台,开发者看得到原因和处理结果,看不到是谁投诉的。", 12, KvRole::secondary), false, false);
    std::vector<Gtk::Widget*> chips;
    for (const auto& r : pages::reportReasons()) {
      KvChipOpts o;
      o.onTap = [st = state_, code = std::string(r.code)] { st->choose(code); };
      auto* chip = make<KvChip>(r.label, o);
      chip->get_style_context()->add_class("miniapp-reason");
      // chips_ keeps the order of reportReasons(), because redraw() pairs the two by index.
      chips_.push_back(chip);
      chips.push_back(chip);
    }
    pack_start(*kv_wrap::flow(chips, 8), false, false);
    KvTextAreaOpts ao;
    ao.lines = 3;
    ao.maxChars = pages::kReportDetailMax;
    ao.counter = true;
    area_ = make<KvTextArea>(state_->hint(), ao);
    area_->changed.connect([st = state_](const std::string& t) { st->setDetail(t); });
    pack_start(*area_, false, false);
    error_ = line("", 12, KvRole::red);
    error_->get_style_context()->add_class("miniapp-report-error");
    pack_start(*error_, false, false);
    send_ = kvButton("提交投诉", "filled", [this] { send(); });
    send_->get_style_context()->add_class("miniapp-report-send");
    pack_start(*send_, false, false);
    state_->changed.connect([this] { redraw_.schedule(); });
    show_all();
    // show_all() has also revealed the empty error label; this first redraw hides it when there is
    // no error and sets the send button from canSend().
    redraw();
  }
  ~ReportSheet() override { state_->unmount(); }
  miniapp::ReportState& state() { return *state_; }

 private:
  void send() {
    detach([](std::shared_ptr<miniapp::ReportState> st, Returns<bool> result) -> Task<void> {
      // Only a successful send closes the sheet, with true as its result. After a failure it stays
      // open with what was entered, and redraw() shows the state's error if there is one.
      const bool sent = co_await st->send();
      if (sent && st->mounted()) result.close(true);
    }(state_, result_));
  }
  void redraw() {
    const auto& s = *state_;
    const auto& reasons = pages::reportReasons();
    for (size_t i = 0; i < reasons.size(); ++i) chips_[i]->setSelected(s.reason() == std::string(reasons[i].code));
    area_->setHint(s.hint());
    error_->set_text(s.error().value_or(""));
    error_->set_visible(s.error().has_value());
    if (auto* l = dynamic_cast<Gtk::Label*>(send_->get_child())) l->set_text(s.sending() ? "提交中…" : "提交投诉");
    send_->set_sensitive(s.canSend());
  }

  std::shared_ptr<miniapp::ReportState> state_;
  Returns<bool> result_;
  std::vector<KvChip*> chips_;
  KvTextArea* area_ = nullptr;
  KvLabel* error_ = nullptr;
  Gtk::Button* send_ = nullptr;
  IdleRedraw redraw_{[this] { redraw(); }};
};

}  // namespace

namespace pages {

// Asks for sign-in first, then shows the sheet. Context and card are taken by value because the
// coroutine outlives the call; screen is only a reference, so the guard is checked after the
// sign-in wait before it is used.
Task<void> showMiniAppReportSheet(PageContext ctx, Gtk::Widget& screen, WeakGuard shown, models::MiniAppCard card) {
  Task<bool> signIn = ctx.dest().account.ensureSignedIn(ctx);
  const bool in = co_await signIn;
  if (!in || !shown) co_return;
  Returns<bool> result;
  ApiClient* client = &ctx.api();
  auto sheet = responsive::kvShowSheet<bool>(screen, result, [client, card, result] {
    return static_cast<Gtk::Widget*>(make<ReportSheet>(*client, card, result));
  });
  const std::optional<bool> sent = co_await sheet;
  // An empty optional does not equal true, so a sheet dismissed without a report brings no thanks.
  if (sent == true && shown) ctx.snack("收到了。审核结果会写进这个小程序的处理记录;你的身份不会给开发者");
}

}  // namespace pages
